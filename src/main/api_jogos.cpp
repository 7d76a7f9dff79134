// Bridge methods of the game library and game mode.
#include "backend/aparar.hpp"
#include "backend/capas.hpp"
#include "backend/config.hpp"
#include "backend/jogos.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/verdade.hpp"
#include "main/api.hpp"
#include "main/imagens.hpp"
#include "plataforma/plataforma.hpp"
#include "turbo/lancar.hpp"

namespace korvana {

// A main window not yet recorded, a dialog without a choice and an empty path all come back as
// nullopt, so callers need one test before using the path.
std::optional<std::string> Api::_escolher(const std::vector<std::string>& filtros) {
    const auto janela = _janela.ler();
    if (!janela) return std::nullopt;
    auto escolhido = plataforma::atual().janelas->escolher_arquivo(*janela, filtros);
    if (!escolhido || escolhido->empty()) return std::nullopt;
    return escolhido;
}

// Each step edits the same list in place, web covers last. regioes_capas also calls this and reads
// each game's `capa` from the result.
Json Api::jogos() {
    Json lista = backend::listar_jogos();
    backend::completar_capas(lista);
    jogos_para_pagina(lista);
    capas_da_web_para_pagina(lista);
    return lista;
}

Json Api::adicionar_jogo() {
    const auto caminho = _escolher({"Programas (*.exe;*.lnk;*.url)", "Todos os arquivos (*.*)"});
    if (!caminho) return nullptr;
    return backend::adicionar_jogo(*caminho);
}

Json Api::escolher_exe() {
    const auto caminho = _escolher({"Programas (*.exe)"});
    // Both arms are wrapped in Json because a string and nullptr share no type for the
    // conditional.
    return caminho ? Json(*caminho) : Json(nullptr);
}

bool Api::remover_jogo(const std::string& jogo_id) { return backend::remover_jogo(jogo_id); }

Json Api::abrir_jogo(const Json& jogo) { return turbo::abrir_com_perfil(jogo); }

Json Api::modo_jogo_config() {
    const Json cfg = backend::ler_config();
    const Json desde = backend::modo_jogo(cfg).value("desde", Json(nullptr));
    return {{"ativo", backend::modo_jogo_ativo(cfg)},
            {"desde", desde.is_number() ? desde : Json(nullptr)},
            {"opcoes", backend::opcoes_jogo(cfg)},
            {"fechar", backend::fechar_no_jogo(cfg)},
            {"jogo_com_modo", backend::jogo_com_modo(cfg)}};
}

bool Api::modo_jogo_salvar(const Json& opcoes, const std::vector<std::string>& fechar, const Json& jogo_com_modo) {
    Json lista = Json::array();
    // A name that aparar leaves empty is dropped, so {"a.exe", ""} is stored as ["a.exe"].
    for (const auto& nome : fechar)
        if (auto limpo = backend::aparar(nome); !limpo.empty()) lista.push_back(std::move(limpo));
    const bool com_modo = backend::verdade(jogo_com_modo);
    // Only these three keys are assigned; the other settings in `cfg` stay as they were.
    backend::atualizar_config([&](Json& cfg) {
        cfg["opcoes_jogo"] = opcoes;
        cfg["fechar_no_jogo"] = lista;
        cfg["jogo_com_modo"] = com_modo;
    });
    return true;
}

Json Api::modo_jogo(const Json& ligar) {
    // Switching off needs no settings. Switching on uses the saved options and list, so new
    // choices count only after modo_jogo_salvar.
    if (!backend::verdade(ligar)) return backend::modo_jogo_desativar();
    const Json cfg = backend::ler_config();
    return backend::modo_jogo_ativar(backend::opcoes_jogo(cfg), backend::fechar_no_jogo(cfg));
}

}  // namespace korvana
