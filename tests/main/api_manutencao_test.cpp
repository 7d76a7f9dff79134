// The care and maintenance methods of the bridge, called as a page calls them.
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/console.hpp"
#include "main/api.hpp"

namespace {

using korvana::Api;

class ApiManutencao : public ::testing::Test {
protected:
    // Declared before `api`, so the fakes are in place before the Api is built and are destroyed
    // after it.
    apoio::ComFakes f;
    Api api;
};

TEST_F(ApiManutencao, LimparPedeOsTresValores) {
    // Compared as text, which also fixes the key order and the number format the page receives.
    // With all three switches off nothing is cleaned, so the counts stay 0.
    EXPECT_EQ(api.chamar("limpar", "[false, false, false]"), R"({"temp":0,"lixeira":0,"dns":false})");
    EXPECT_THROW(api.chamar("limpar", "[true]"), std::invalid_argument);  // the service's defaults are not the page's
    EXPECT_THROW(api.chamar("limpar", R"(["sim", false, false])"), std::invalid_argument);
}

TEST_F(ApiManutencao, AtualizarProgramaSemArgumentoAtualizaTudo) {
    EXPECT_EQ(api.chamar("atualizar_programa", "[]"), "true");
    EXPECT_EQ(api.chamar("atualizar_programa", R"(["Mozilla.Firefox"])"), "true");
    // A quote inside the id would end the quoted argument and let the rest be read as another
    // command. Such an id is refused with false and starts nothing, hence two commands from three
    // calls.
    EXPECT_EQ(api.chamar("atualizar_programa", R"(["x\" & calc"])"), "false");
    const auto soltos = f.fakes.executor.soltos();
    ASSERT_EQ(soltos.size(), 2u);
    EXPECT_NE(soltos[0].first.find("winget upgrade --all "), std::string::npos);
    EXPECT_NE(soltos[1].first.find(R"(winget upgrade --id "Mozilla.Firefox" --exact )"), std::string::npos);
}

TEST_F(ApiManutencao, RepararWindowsPedeElevacaoSempre) {
    // Already being an administrator does not skip the elevated start: the command is still
    // recorded among the elevated ones.
    f.fakes.shell.admin = true;
    EXPECT_EQ(api.chamar("reparar_windows", "[]"), "true");
    const std::vector<std::vector<std::string>> esperado = {
        {"cmd.exe",
         "/k " + backend::texto_console("DISM /Online /Cleanup-Image /RestoreHealth & sfc /scannow",
                                        "Korvana - reparo do Windows"),
         "C:\\Windows\\System32"}};
    EXPECT_EQ(f.fakes.shell.elevados(), esperado);
    // When the user declines the elevation prompt the method returns false instead of throwing.
    f.fakes.shell.aceitar_elevacao = false;
    EXPECT_EQ(api.chamar("reparar_windows", "[]"), "false");
}

TEST_F(ApiManutencao, ValoresVaoAoServicoComoVieram) {
    // Zero means cancel: the service runs `shutdown /a`, and its exit code 0 becomes true.
    f.fakes.executor.responder({"shutdown", "/a"}, 0, "");
    EXPECT_EQ(api.chamar("agendar_desligamento", "[0]"), "true");
    EXPECT_EQ(api.chamar("abrir_ferramenta", R"(["nao-existe"])"), "false");
    // A number is handled like an unknown tool name and gives false, whereas a text given to
    // agendar_desligamento further down throws.
    EXPECT_EQ(api.chamar("abrir_ferramenta", "[3]"), "false");
    EXPECT_EQ(api.chamar("abrir_ferramenta", R"(["seguranca"])"), "true");
    EXPECT_EQ(f.fakes.shell.abertos(), std::vector<std::string>{"windowsdefender:"});
    // With an empty PATH neither smartctl nor winget can be found, and the fake user is no
    // administrator. Each reply names what was lacking in `erro`, so the page can tell the cases
    // apart.
    f.fakes.ambiente.variaveis["PATH"] = "";
    EXPECT_EQ(api.chamar("smart", "[0]"), R"({"ok":false,"erro":"smartctl"})");
    EXPECT_EQ(api.chamar("ponto_restauracao", "[]"), R"({"ok":false,"erro":"admin"})");
    EXPECT_EQ(api.chamar("programas_desatualizados", "[]"), R"({"ok":false,"erro":"winget"})");
    EXPECT_THROW(api.chamar("agendar_desligamento", R"(["logo"])"), std::invalid_argument);
}

}  // namespace
