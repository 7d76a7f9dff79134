// Bridge methods of the tweak catalogue, the boost, the preinstalled apps and
// the game profiles: each forwards to its service and returns what it gives.
#include "main/api.hpp"
#include "turbo/ajustes.hpp"
#include "turbo/debloat.hpp"

namespace korvana {

Json Api::ajustes_lista(const std::optional<std::string>& categoria) { return turbo::ajustes_lista(categoria); }

Json Api::ajuste_turbo(const std::string& chave, bool ligar) { return turbo::ajuste(chave, ligar); }

Json Api::ajustes_recomendados(const std::optional<std::string>& categoria) {
    return turbo::aplicar_recomendados(categoria);
}

Json Api::debloat_lista() { return turbo::debloat_lista(); }

Json Api::debloat_remover(const std::vector<std::string>& pacotes) { return turbo::debloat_remover(pacotes); }

}  // namespace korvana
