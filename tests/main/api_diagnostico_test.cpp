/*
 * Drives the diagnostic checkup and the post-install list through the page's call path: a method
 * name and a JSON array of arguments go in as text, and the reply comes back as JSON text. Each
 * test first sets what the fake machine reports, then checks the parsed reply or the commands left
 * in the fake executor. Remembered system state lives outside the fixture, so it has to be dropped
 * around each test.
 */
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/sistema.hpp"
#include "main/api.hpp"

namespace {

using korvana::Api;

class ApiDiagnostico : public ::testing::Test {
protected:
    // Forgotten on entry as well as on exit, so that a CPU name faved in one test cannot reach
    // another, whichever runs first.
    ApiDiagnostico() { backend::detalhe::esquecer_estado_sistema(); }
    ~ApiDiagnostico() override { backend::detalhe::esquecer_estado_sistema(); }
    Json chamar(const std::string& metodo, const std::string& args) { return Json::parse(api.chamar(metodo, args)); }

    apoio::ComFakes f;
    Api api;
};

TEST_F(ApiDiagnostico, CheckupDevolveORelatorioComONotaEOsItens) {
    f.fakes.sistema.cpu_nome = "CPU X";
    const Json r = chamar("checkup", "[]");
    ASSERT_TRUE(r["itens"].is_array() && !r["itens"].empty());
    EXPECT_EQ(r["itens"][0]["grupo"], "Processador");
    EXPECT_TRUE(r["nota"].is_number_integer());
    EXPECT_THROW(api.chamar("checkup", "[1]"), std::invalid_argument);
}

TEST_F(ApiDiagnostico, PosListaEPosInstalar) {
    f.fakes.ambiente.variaveis["PATH"] = "";
    const Json lista = chamar("pos_lista", "[]");
    EXPECT_EQ(lista["winget"], false);
    EXPECT_EQ(lista["grupos"][0]["apps"][0]["instalado"], false);

    // The outer array holds the arguments, the inner one the chosen ids. Neither "Steam" nor 7 is
    // accepted, so nothing is left to install and no process starts. With "Valve.Steam" between
    // them the call succeeds and the other two are dropped.
    EXPECT_EQ(chamar("pos_instalar", "[[]]"), false);
    EXPECT_EQ(chamar("pos_instalar", R"([["Steam", 7]])"), false);
    EXPECT_TRUE(f.fakes.executor.soltos().empty());
    EXPECT_EQ(chamar("pos_instalar", R"([["Steam", "Valve.Steam", 7]])"), true);
    ASSERT_EQ(f.fakes.executor.soltos().size(), 1u);
    const std::string linha = f.fakes.executor.soltos()[0].first;
    const auto primeira = linha.find("winget install --id \"Valve.Steam\"");
    EXPECT_NE(primeira, std::string::npos);
    EXPECT_EQ(linha.find("winget install", primeira + 1), std::string::npos);  // one install only
    EXPECT_THROW(api.chamar("pos_instalar", "[]"), std::invalid_argument);
}

}  // namespace
