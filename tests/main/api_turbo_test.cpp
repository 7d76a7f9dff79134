/*
 * Checks the tweak, app-removal and game-profile methods as the page calls them, with JSON text
 * going in and coming out of one Api on fake services. Each test pairs real results with argument
 * shapes that must be refused, which surface as std::invalid_argument.
 */
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "main/api.hpp"

namespace {

using korvana::Api;

class ApiTurbo : public ::testing::Test {
protected:
    // Parsing the answer makes comparisons independent of spacing. Tests for refusals call
    // `api.chamar` directly, since there is nothing to parse.
    Json chamar(const std::string& metodo, const std::string& args) { return Json::parse(api.chamar(metodo, args)); }

    apoio::ComFakes f;
    Api api;
};

TEST_F(ApiTurbo, AjustesSemArgumentoTratamOCatalogoInteiro) {
    EXPECT_EQ(chamar("ajustes_lista", "[]").size(), 16u);
    // An explicit null means the same as leaving the category out.
    EXPECT_EQ(chamar("ajustes_lista", "[null]").size(), 16u);
    EXPECT_EQ(chamar("ajustes_lista", R"(["privacidade"])").size(), 7u);
    EXPECT_THROW(api.chamar("ajustes_lista", "[3]"), std::invalid_argument);

    const Json r = chamar("ajustes_recomendados", R"(["privacidade"])");
    EXPECT_EQ(r["pulados"], (Json{"Desligar Widgets e notícias", "Telemetria no mínimo"}));
    // The seven privacy tweaks add up: two skipped, four applied and one not recommended. The
    // second run applies none, because the four are already on.
    EXPECT_EQ(r["feitos"].size(), 4u);  // copilot is not recommended
    EXPECT_EQ(chamar("ajustes_recomendados", R"(["privacidade"])")["feitos"], Json::array());
}

TEST_F(ApiTurbo, AjusteTurboDevolveOResultadoDoServico) {
    EXPECT_EQ(chamar("ajuste_turbo", R"(["nada", true])"), (Json{{"ok", false}, {"erro", "Ajuste desconhecido"}}));
    EXPECT_EQ(chamar("ajuste_turbo", R"(["menus", true])"), (Json{{"ok", true}, {"reiniciar", false}}));
    EXPECT_THROW(api.chamar("ajuste_turbo", R"(["menus"])"), std::invalid_argument);
}

TEST_F(ApiTurbo, DebloatRecebeUmaListaDeTextos) {
    // Each powershell run gets the same answer, so the different outcomes of the two apps come
    // from the service and not from the command.
    f.fakes.executor.responder_programa("powershell", [](const auto&) {
        return plataforma::Execucao{true, false, 0, "", "", ""};
    });
    EXPECT_EQ(chamar("debloat_remover", R"([["Microsoft.Todos", "Outro.App"]])"),
              (Json{{"removidos", {"Microsoft.Todos"}}, {"falhas", {"Outro.App"}}}));
    EXPECT_THROW(api.chamar("debloat_remover", R"(["Microsoft.Todos"])"), std::invalid_argument);
    EXPECT_THROW(api.chamar("debloat_remover", R"([["Microsoft.Todos", 3]])"), std::invalid_argument);
    EXPECT_EQ(chamar("debloat_lista", "[]"), Json::array());
}

TEST_F(ApiTurbo, PerfilSalvoVoltaNaLeituraComSugestaoNoLugarDeExeVazio) {
    const Json perfil = {{"modo_jogo", false}, {"prioridade", true}, {"gpu_alta", false},
                         {"sem_otimizacao_tela_cheia", true}, {"exe", ""}};
    EXPECT_EQ(chamar("perfil_salvar", R"(["manual-1", )" + perfil.dump() + "]"), true);
    // The profile was saved with an empty path, so reading it fills in the game's own executable
    // and flags it as a suggestion.
    Json esperado = perfil;
    esperado["exe"] = "D:\\Jogo\\Jogo.exe";
    esperado["exe_sugerido"] = true;
    EXPECT_EQ(chamar("perfil_ler", R"([{"id": "manual-1", "exe": "D:\\Jogo\\Jogo.exe"}])"), esperado);
    EXPECT_THROW(api.chamar("perfil_ler", R"(["manual-1"])"), std::invalid_argument);
    EXPECT_THROW(api.chamar("perfil_salvar", R"(["manual-1", null])"), std::invalid_argument);
}

}  // namespace
