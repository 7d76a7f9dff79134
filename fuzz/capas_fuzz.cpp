// The cover services' JSON answers: the Steam store search, Wikipedia's page
// images and SteamGridDB's search and grids, each given the input as its body.
#include <stdexcept>

#include "comum.hpp"
#include "backend/capas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    fuzz::ambiente().http.corpo = fuzz::texto(dados, tamanho);
    // A body of an unexpected shape fails the one request with a runtime_error,
    // which the callers take as that service having nothing.
    const auto tentar = [](auto&& f) {
        try {
            f();
        } catch (const std::runtime_error&) {
        }
    };
    tentar([] { (void)backend::capa_na_steam("Counter-Strike 2"); });
    tentar([] { (void)backend::_capas_steam("Counter-Strike 2"); });
    tentar([] { (void)backend::_capas_wikipedia("Counter-Strike 2"); });
    tentar([] { (void)backend::_capas_sgdb("Counter-Strike 2", "chave", 8); });
    return 0;
}
