#include "backend/config.hpp"

#include <mutex>

#include "backend/modulo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

// Held from the read to the save of every change, and by every save, so that
// no change is lost and no two savers share the temporary file.
std::recursive_mutex& guarda() {
    static std::recursive_mutex m;
    return m;
}

void acrescentar_padroes(Json& cfg) {
    if (!cfg.contains("jogos")) cfg["jogos"] = Json::array();
    if (!cfg.contains("fechar_no_jogo")) cfg["fechar_no_jogo"] = FECHAR_NO_JOGO_PADRAO;
    if (!cfg.contains("modo_jogo")) cfg["modo_jogo"] = Json{{"ativo", false}};
    if (!cfg.contains("opcoes_jogo"))
        cfg["opcoes_jogo"] = Json{{"energia", true}, {"fechar_apps", true},       {"game_mode", true},
                                  {"desligar_gravacao", true}, {"dns", true}, {"liberar_ram", true}};
    if (!cfg.contains("jogo_com_modo")) cfg["jogo_com_modo"] = true;
}

}  // namespace

std::string formatar_config(const Json& cfg) {
    // Two-space indentation, non-ASCII kept as it is; the only raw line ends in
    // the dump are the ones between members, so they all become CR LF.
    const std::string texto = cfg.dump(2, ' ', false, Json::error_handler_t::strict);
    std::string r;
    r.reserve(texto.size() + texto.size() / 16);
    for (char c : texto) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

namespace detalhe {

void com_guarda(const std::function<void()>& acao) {
    std::lock_guard trava(guarda());
    acao();
}

Json ler_sem_guarda() {
    Json cfg = Json::object();
    if (const auto texto = plataforma::atual().ambiente->ler_arquivo(ARQ_CONFIG())) {
        Json lido = Json::parse(*texto, nullptr, false);
        // A file that is unusable (not JSON, not UTF-8, not an object) reads as empty.
        if (!lido.is_discarded() && lido.is_object()) cfg = std::move(lido);
    }
    acrescentar_padroes(cfg);
    return cfg;
}

void salvar_sem_guarda(const Json& cfg) {
    const std::string texto = formatar_config(cfg);  // fails before any file is touched
    std::filesystem::create_directories(PASTA_DADOS());
    std::filesystem::path temporario = ARQ_CONFIG();
    temporario += ".tmp";
    plataforma::atual().ambiente->substituir_arquivo(ARQ_CONFIG(), temporario, texto);
}

}  // namespace detalhe

Json ler_config() { return detalhe::ler_sem_guarda(); }

void salvar_config(const Json& cfg) {
    std::lock_guard trava(guarda());
    detalhe::salvar_sem_guarda(cfg);
}

}  // namespace backend
