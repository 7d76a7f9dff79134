// Steam's key-value texts: the library list and an app manifest, as files.
#include "comum.hpp"
#include "backend/lojas.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    auto& a = fuzz::ambiente();
    a.ambiente.conteudo = fuzz::texto(dados, tamanho);
    // The keys are looked up straight in the input here; the calls below go through the functions
    // that take a folder or a manifest path.
    for (const auto& chave : {"path", "1", "appid"}) (void)backend::_vdf_valores(a.ambiente.conteudo, chave);
    (void)backend::_steam_bibliotecas("C:\\Program Files (x86)\\Steam");
    // Both validators run only on fields of a manifest that was parsed.
    if (const auto m = backend::_ler_manifesto_steam(a.pasta / "appmanifest_1.acf")) {
        (void)backend::_appid_valido(m->appid);
        (void)backend::_installdir_valido(m->installdir);
    }
    return 0;
}
