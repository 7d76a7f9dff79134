#include "turbo/medidor_fps.hpp"

#include <exception>

#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace turbo {

void MedidorFPS::parar() {
    std::optional<std::uint32_t> processo;
    {
        std::lock_guard trava(_trava);
        processo.swap(_processo);
    }
    if (!processo) return;
    try {
        plataforma::atual().sistema->sinalizar(*processo, plataforma::Sinal::terminar);
    } catch (const std::exception&) {
        // The tool may already be gone; either way it is forgotten.
    }
}

bool MedidorFPS::rodando() const {
    std::lock_guard trava(_trava);
    return _processo.has_value();
}

}  // namespace turbo
