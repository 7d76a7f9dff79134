// The settings file, read by the store and by the bridge methods that only
// read it.
#include <stdexcept>

#include "comum.hpp"
#include "backend/config.hpp"
#include "main/api.hpp"

namespace {

korvana::Api& api() {
    static auto* a = new korvana::Api;
    return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    auto& a = fuzz::ambiente();
    a.ambiente.conteudo = fuzz::texto(dados, tamanho);
    (void)backend::ler_config();
    // What these throw reaches the page as the call's error message.
    for (const auto& [metodo, argumentos] : {std::pair{"modo_jogo_config", "[]"},
                                             {"lag_alvos", "[]"},
                                             {"ajustes_status", "[]"},
                                             {"ajustes_lista", "[null]"},
                                             {"perfil_ler", R"([{"id": "steam-730", "nome": "Counter-Strike 2"}])"}}) {
        try {
            (void)api().chamar(metodo, argumentos);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
