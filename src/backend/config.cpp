#include "backend/config.hpp"

#include <mutex>
#include <stdexcept>

#include "backend/gravar.hpp"
#include "backend/membros.hpp"
#include "backend/modulo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

// Held from the read to the save of every change, and by every save, so that
// no change of this process is lost.
std::recursive_mutex& guarda() {
    static std::recursive_mutex m;
    return m;
}

Json padrao_opcoes() {
    return Json{{"energia", true}, {"fechar_apps", true}, {"game_mode", true},
                {"desligar_gravacao", true}, {"dns", true}, {"liberar_ram", true}};
}

void acrescentar_padroes(Json& cfg) {
    if (!cfg.contains("jogos")) cfg["jogos"] = Json::array();
    if (!cfg.contains("fechar_no_jogo")) cfg["fechar_no_jogo"] = FECHAR_NO_JOGO_PADRAO;
    if (!cfg.contains("modo_jogo")) cfg["modo_jogo"] = Json{{"ativo", false}};
    if (!cfg.contains("opcoes_jogo")) cfg["opcoes_jogo"] = padrao_opcoes();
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
        Json lido = plataforma::ler_json_externo(*texto);
        // A file that is unusable (not JSON, not UTF-8, nested too deep, not an
        // object) reads as empty.
        if (!lido.is_discarded() && lido.is_object()) cfg = std::move(lido);
    }
    acrescentar_padroes(cfg);
    return cfg;
}

void salvar_sem_guarda(const Json& cfg) {
    const std::string texto = formatar_config(cfg);  // fails before any file is touched
    // A file that would read back as unusable would lose every setting at the next change.
    if (plataforma::ler_json_externo(texto).is_discarded())
        throw std::runtime_error("As configurações não foram salvas: há valores aninhados fundo demais.");
    std::filesystem::create_directories(PASTA_DADOS());
    // A temporary file of its own: another running copy may be saving too.
    gravar_arquivo(ARQ_CONFIG(), texto);
}

}  // namespace detalhe

Json ler_config() { return detalhe::ler_sem_guarda(); }

Json opcoes_jogo(const Json& cfg) {
    const Json& v = membro(cfg, "opcoes_jogo");
    return v.is_object() ? v : padrao_opcoes();
}

Json fechar_no_jogo(const Json& cfg) {
    const Json& v = membro(cfg, "fechar_no_jogo");
    if (!v.is_array()) return FECHAR_NO_JOGO_PADRAO;
    Json nomes = Json::array();
    for (const auto& n : v)
        if (n.is_string()) nomes.push_back(n);
    return nomes;
}

bool jogo_com_modo(const Json& cfg) {
    const Json& v = membro(cfg, "jogo_com_modo");
    return v.is_boolean() ? v.get<bool>() : true;
}

Json modo_jogo(const Json& cfg) {
    const Json& v = membro(cfg, "modo_jogo");
    return v.is_object() ? v : Json{{"ativo", false}};
}

bool modo_jogo_ativo(const Json& cfg) {
    return membro(membro(cfg, "modo_jogo"), "ativo") == true;
}

const Json& objeto_config(const Json& cfg, const char* chave) {
    static const Json vazio = Json::object();
    const Json& v = membro(cfg, chave);
    return v.is_object() ? v : vazio;
}

const Json& lista_config(const Json& cfg, const char* chave) {
    static const Json vazia = Json::array();
    const Json& v = membro(cfg, chave);
    return v.is_array() ? v : vazia;
}

void salvar_config(const Json& cfg) {
    std::lock_guard trava(guarda());
    detalhe::salvar_sem_guarda(cfg);
}

}  // namespace backend
