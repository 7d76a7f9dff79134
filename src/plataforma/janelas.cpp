#include "plataforma/janelas.hpp"

#include <stdexcept>

namespace plataforma {

// Hosts that cannot do these say so; the calling page gets the message.
void HospedeJanelas::redimensionar(IdJanela, int, int) {
    throw std::logic_error("este anfitrião de janelas não redimensiona janelas");
}

std::optional<std::string> HospedeJanelas::escolher_arquivo(IdJanela, const std::vector<std::string>&) {
    throw std::logic_error("este anfitrião de janelas não abre o diálogo de arquivos");
}

}  // namespace plataforma
