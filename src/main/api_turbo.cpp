// Bridge methods of the tweak catalogue, the boost, the preinstalled apps and
// the game profiles: each forwards to its service and returns what it gives.
#include "main/api.hpp"
#include "turbo/ajustes.hpp"
#include "turbo/boost.hpp"
#include "turbo/debloat.hpp"
#include "turbo/perfis.hpp"

namespace korvana {

Json Api::ajustes_lista(const std::optional<std::string>& categoria) { return turbo::ajustes_lista(categoria); }

Json Api::ajuste_turbo(const std::string& chave, bool ligar) { return turbo::ajuste(chave, ligar); }

Json Api::ajustes_recomendados(const std::optional<std::string>& categoria) {
    return turbo::aplicar_recomendados(categoria);
}

Json Api::debloat_lista() { return turbo::debloat_lista(); }

Json Api::debloat_remover(const std::vector<std::string>& pacotes) { return turbo::debloat_remover(pacotes); }

Json Api::boost() { return turbo::boost(); }

Json Api::perfil_ler(const Json& jogo) { return turbo::perfil_ler(jogo); }

Json Api::perfil_salvar(const std::string& jogo_id, const Json& perfil) { return turbo::perfil_salvar(jogo_id, perfil); }

}  // namespace korvana
