// The SteamGridDB key in the settings: protected for the current user under
// "steamgriddb_chave_protegida"; the plain "steamgriddb_chave" of earlier
// versions is still read and moved to the protected form.
#include "backend/aparar.hpp"
#include "backend/capas.hpp"
#include "backend/capas_interno.hpp"
#include "backend/codificacao.hpp"
#include "backend/config.hpp"
#include "backend/membros.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/cofre.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace capas {

std::string proteger_chave(const std::string& chave) {
    return base64(plataforma::atual().cofre->proteger(chave, PASTA_DADOS()));
}

bool chave_aceitavel(std::string_view chave) {
    // It goes into a header line: no line breaks or other control characters.
    for (unsigned char c : chave)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace capas

namespace {

std::string ler_protegida(const std::string& protegida) {
    const auto bytes = de_base64(protegida);
    if (!bytes) return "";
    const auto chave = plataforma::atual().cofre->desproteger(*bytes, PASTA_DADOS());
    if (!chave || !codigos_utf8(*chave)) return "";
    return aparar(*chave);
}

}  // namespace

std::string chave_sgdb() {
    const Json cfg = ler_config();
    if (const std::string protegida = texto(cfg, "steamgriddb_chave_protegida"); !protegida.empty())
        return ler_protegida(protegida);
    const std::string chave = aparar(texto(cfg, "steamgriddb_chave"));
    if (chave.empty()) return "";
    // A key kept in the clear by an earlier version: protect it now.
    try {
        atualizar_config([&](Json& atual) {
            if (!texto(atual, "steamgriddb_chave_protegida").empty()) return;
            if (aparar(texto(atual, "steamgriddb_chave")) != chave) return;
            atual["steamgriddb_chave_protegida"] = capas::proteger_chave(chave);
            atual.erase("steamgriddb_chave");
        });
    } catch (...) {
        // Left in the clear for now; the key still works and the next read tries again.
    }
    return chave;
}

}  // namespace backend
