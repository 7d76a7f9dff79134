// The bridge methods of the game library and game mode, called as a page calls them.
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "main/api.hpp"

namespace {

using korvana::Api;

class ApiJogos : public testing::Test {
protected:
    // Goes through the text entry point, so argument parsing and JSON output are tested along with
    // the method itself.
    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }

    apoio::ComFakes f{false, false};  // the Linux path: no power scheme nor registry step
    Api api;
};

TEST_F(ApiJogos, ConfigDoModoJogoNumArquivoNovoEDepoisDeLigar) {
    EXPECT_EQ(chamar("modo_jogo_config"), Json::parse(R"({"ativo": false, "desde": null,
        "opcoes": {"energia": true, "fechar_apps": true, "game_mode": true, "desligar_gravacao": true, "dns": true, "liberar_ram": true},
        "fechar": ["OneDrive.exe", "Teams.exe", "ms-teams.exe", "PhoneExperienceHost.exe", "Widgets.exe", "Copilot.exe", "YourPhone.exe"],
        "jogo_com_modo": true})"));
    // Switching on goes by truthiness: 1, a non-empty text and true all count. Each round starts
    // with [0], because a call made while the mode is already on would prove nothing about the
    // value passed.
    for (const char* ligar : {"[1]", "[\"sim\"]", "[true]"}) {
        chamar("modo_jogo", "[0]");
        chamar("modo_jogo", ligar);
        const Json v = chamar("modo_jogo_config");
        EXPECT_EQ(v["ativo"], true) << ligar;
        EXPECT_EQ(v["desde"], 1'750'000'000) << ligar;
        // A second switch-on reports only that the mode was on already.
        EXPECT_EQ(chamar("modo_jogo", "[true]")["feito"], Json::array({"O Modo Jogo já estava ligado."}));
    }
    // The falsy side of the same rule: 0, false, null and the empty text each switch off, and
    // `desde` goes back to null instead of keeping the old start time.
    for (const char* desligar : {"[0]", "[false]", "[null]", "[\"\"]"}) {
        chamar("modo_jogo", "[true]");
        EXPECT_EQ(chamar("modo_jogo", desligar)["feito"], Json::array({"Apps fechados voltam quando o senhor abrir de novo"}));
        const Json v = chamar("modo_jogo_config");
        EXPECT_EQ(v["ativo"], false) << desligar;
        EXPECT_EQ(v["desde"], nullptr) << desligar;
    }
}

// Names are trimmed and blank ones dropped, but repeats stay: five entries become three, with
// "Steam.exe" twice. The options are stored as sent, without the absent ones being filled in, and
// the 1 is stored as true.
TEST_F(ApiJogos, SalvarLimpaAListaEGuardaAVerdade) {
    EXPECT_EQ(chamar("modo_jogo_salvar", R"([{"energia": false, "fechar_apps": true}, ["  Discord.exe ", "", "   ", "Steam.exe", "Steam.exe"], 1])"),
              true);
    const Json cfg = backend::ler_config();
    EXPECT_EQ(cfg["opcoes_jogo"], Json::parse(R"({"energia": false, "fechar_apps": true})"));
    EXPECT_EQ(cfg["fechar_no_jogo"], Json::parse(R"(["Discord.exe", "Steam.exe", "Steam.exe"])"));
    EXPECT_EQ(cfg["jogo_com_modo"], true);
    for (const char* falso : {"0", "false", "null", "\"\""}) {
        // Empty options and an empty list replace what was saved before; nothing is merged with
        // the earlier values.
        chamar("modo_jogo_salvar", std::string(R"([{}, [], )") + falso + "]");
        EXPECT_EQ(backend::ler_config()["jogo_com_modo"], false) << falso;
        EXPECT_EQ(backend::ler_config()["fechar_no_jogo"], Json::array());
    }
    // A close list holding something other than text changes nothing.
    EXPECT_THROW(chamar("modo_jogo_salvar", R"([{"dns": true}, ["a.exe", 3], true])"), std::invalid_argument);
    // Still the empty object left by the loop. The options come before the bad list in the
    // arguments, so this shows that the whole call is checked before anything is written.
    EXPECT_EQ(backend::ler_config()["opcoes_jogo"], Json::object());

    // The saved options and list are what switching on uses.
    f.fakes.sistema.lista = {{10, "Discord.exe", 1, 0}};
    // Matching ignores case: "discord.exe" in the saved list closes the running "Discord.exe", and
    // the reply shows the name the process has.
    chamar("modo_jogo_salvar", R"([{"fechar_apps": true}, ["discord.exe"], true])");
    EXPECT_EQ(chamar("modo_jogo", "[true]")["feito"], Json::array({"Apps fechados: Discord.exe"}));
}

TEST_F(ApiJogos, DialogosCanceladosNaoMudamNada) {
    api._definir_janela(1);
    auto& janelas = f.fakes.janelas;
    // A dialog can end without a choice in two ways, no value or an empty text, and both must
    // count as cancelled: null to the page and no game saved.
    janelas.escolha = std::nullopt;
    EXPECT_EQ(chamar("adicionar_jogo"), nullptr);
    EXPECT_EQ(chamar("escolher_exe"), nullptr);
    janelas.escolha = "";
    EXPECT_EQ(chamar("adicionar_jogo"), nullptr);
    EXPECT_EQ(backend::ler_config()["jogos"], Json::array());

    janelas.escolha = "D:\\Jogos\\Hades.exe";
    EXPECT_EQ(chamar("escolher_exe"), "D:\\Jogos\\Hades.exe");
    const Json novo = chamar("adicionar_jogo");
    // The name comes from the chosen file, without its folder or extension.
    EXPECT_EQ(novo["nome"], "Hades");
    EXPECT_EQ(novo["capa"], "");
    // The list is in page form: no file fields.
    Json na_pagina = novo;
    na_pagina.erase("capa_local");
    EXPECT_EQ(chamar("jogos"), Json::array({na_pagina}));

    const auto d = janelas.dialogos();
    // Two dialogs returned nothing, one an empty text and two a path, which makes five. The first
    // came from adicionar_jogo and the second from escolher_exe, so their filters differ:
    // shortcuts can be added as games, but escolher_exe offers programs only.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].dono, 1u);
    EXPECT_EQ(d[0].filtros, (std::vector<std::string>{"Programas (*.exe;*.lnk;*.url)", "Todos os arquivos (*.*)"}));
    EXPECT_EQ(d[1].filtros, (std::vector<std::string>{"Programas (*.exe)"}));

    EXPECT_EQ(chamar("remover_jogo", Json::array({novo["id"]}).dump()), true);
    EXPECT_EQ(chamar("jogos"), Json::array());
}

TEST_F(ApiJogos, AbrirSoOJogoDaBiblioteca) {
    api._definir_janela(1);
    f.fakes.janelas.escolha = "/jogos/meu";
    const Json novo = chamar("adicionar_jogo");
    // A game the library does not have leaves game mode off.
    EXPECT_EQ(chamar("abrir_jogo", R"([{"id": "manual-00000000", "exe": "/bin/sh"}])"),
              Json::parse(R"({"ok": false, "erro": "Esse jogo não está na biblioteca.", "modo_jogo": []})"));
    EXPECT_EQ(chamar("modo_jogo_config")["ativo"], false);
    // The library's game switches it on (its profile asks for it) and starts.
    const Json r = chamar("abrir_jogo", Json::array({{{"id", novo["id"]}, {"exe", "/bin/sh"}}}).dump());
    EXPECT_EQ(r["ok"], true);
    EXPECT_FALSE(r["modo_jogo"].empty());
    EXPECT_EQ(chamar("modo_jogo_config")["ativo"], true);
    using Iniciado = std::pair<std::vector<std::string>, std::string>;
    // The saved path was started, not the page's "/bin/sh", and its own folder "/jogos" is the
    // working directory.
    EXPECT_EQ(f.fakes.shell.iniciados(), (std::vector<Iniciado>{{{"/jogos/meu"}, "/jogos"}}));
}

}  // namespace
