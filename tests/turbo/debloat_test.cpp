/*
 * Checks the catalogue of removable Windows apps, the listing of the installed ones and their
 * removal, without running PowerShell. The fixture gives the fake executor an answer for
 * "powershell", and the functions under test reach it there. Because the executor records its
 * calls, a test judges both the returned JSON and the scripts that were sent. The answer has to be
 * set before the call that needs it, and the record grows through a test, so counts cover the
 * calls made so far.
 */
#include "turbo/debloat.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"

namespace {

using plataforma::Execucao;

// What the PowerShell bridge runs: the script is the last argument.
std::string script_de(const std::vector<std::string>& argv) { return argv.empty() ? "" : argv.back(); }

class Debloat : public ::testing::Test {
protected:
    // Answers the package listing with `json` and every removal with `codigo`,
    // recording the scripts that ran.
    void responder(const std::string& json, int codigo = 0) {
        f.fakes.executor.responder_programa("powershell", [json, codigo](const std::vector<std::string>& argv) {
            // Only the listing contains this longer text; a removal pipes from Get-AppxPackage
            // -Name instead. The listing exits with 0 whatever codigo is, so a failing code
            // touches removals alone.
            if (script_de(argv).find("Get-AppxPackage | Select-Object") != std::string::npos)
                return Execucao{true, false, 0, "", json, ""};
            return Execucao{true, false, codigo, "", "", ""};
        });
    }
    std::vector<std::string> scripts() const {
        std::vector<std::string> s;
        for (const auto& argv : f.fakes.executor.chamadas()) s.push_back(script_de(argv));
        return s;
    }

    apoio::ComFakes f;
};

TEST(Bloat, TrintaEOitoAppsComOsDoisJogosDaKingNoFim) {
    // Stops the test on a wrong size, since indices 36 and 37 below could otherwise run past the
    // end.
    ASSERT_EQ(turbo::BLOAT.size(), 38u);
    EXPECT_EQ(turbo::BLOAT.front().pacote, "Microsoft.BingNews");
    EXPECT_EQ(turbo::BLOAT[36].pacote, "king.com.CandyCrushSaga");
    EXPECT_EQ(turbo::BLOAT[37].pacote, "king.com.CandyCrushSodaSaga");
    EXPECT_EQ(turbo::BLOAT[37].nome, "Candy Crush Soda");
    int recomendados = 0;
    for (const auto& a : turbo::BLOAT) recomendados += a.recomendado;
    EXPECT_EQ(recomendados, 30);
}

TEST_F(Debloat, ListaOsInstaladosNaOrdemDoCatalogoComTodasAsVersoes) {
    // Names match without regard to case, so both Candy Crush spellings fall into one entry, in
    // listing order. Calculator is dropped as outside the catalogue, and so is the record without
    // a name; BingNews without a full name leaves null in completos.
    responder(R"([{"Name":"Microsoft.WindowsCalculator","PackageFullName":"calc"},
                  {"Name":"king.com.candycrushsaga","PackageFullName":"candy_x64"},
                  {"Name":"Microsoft.BingNews","PackageFullName":"news_x64"},
                  {"Name":"King.com.CandyCrushSaga","PackageFullName":"candy_arm64"},
                  {"Name":"Microsoft.BingNews"},
                  {"PackageFullName":"sem_nome"}])");
    const Json esperado = {
        {{"pacote", "Microsoft.BingNews"}, {"nome", "Notícias"}, {"recomendado", true}, {"completos", {"news_x64", nullptr}}},
        {{"pacote", "king.com.CandyCrushSaga"}, {"nome", "Candy Crush"}, {"recomendado", true},
         {"completos", {"candy_x64", "candy_arm64"}}},
    };
    EXPECT_EQ(turbo::debloat_lista(), esperado);
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::seconds(60));

    responder("");
    EXPECT_EQ(turbo::debloat_lista(), Json::array());

    apoio::ComFakes fora(false);
    EXPECT_EQ(turbo::debloat_lista(), Json::array());
    EXPECT_TRUE(fora.fakes.executor.chamadas().empty());
}

TEST_F(Debloat, SoNomesDoCatalogoChegamAoPowerShellEComoDados) {
    responder("[]");
    const std::vector<std::string> pedidos = {
        "microsoft.bingnews",                       // case aside, a catalogue name
        "Microsoft.BingNews'; Remove-Item C:\\ -Recurse; '",
        "Microsoft.Bing News",
        "Microsoft.BingNews;",
        "$(Get-Process)",
        "Microsoft.WindowsCalculator",             // valid-looking, not in the catalogue
        "",
        "\xE2\x84\xAAing.com.CandyCrushSaga",      // KELVIN SIGN for the K
        "microsoft.bingnews",                       // twice: processed twice
    };
    const Json r = turbo::debloat_remover(pedidos);
    // Two accepted and seven refused account for the nine requests. Both lists keep the order and
    // spelling of the request, not the catalogue's.
    EXPECT_EQ(r, (Json{{"removidos", {"microsoft.bingnews", "microsoft.bingnews"}},
                       {"falhas", {pedidos[1], pedidos[2], pedidos[3], pedidos[4], pedidos[5], "", pedidos[7]}}}));

    const auto s = scripts();
    ASSERT_EQ(s.size(), 2u);
    // The codes 109,105,99,114,111 spell "micro": the script carries the requested lower-case
    // name, where the catalogue's capital M would be 77.
    for (const auto& script : s) {
        // The name is spelled as character codes, never as text in the script.
        EXPECT_NE(script.find("$n = -join [char[]](109,105,99,114,111"), std::string::npos) << script;
        EXPECT_NE(script.find("Get-AppxPackage -Name $n | Remove-AppxPackage -ErrorAction Stop"), std::string::npos);
        EXPECT_EQ(script.find("bingnews"), std::string::npos);
        for (const auto& recusado : {"Remove-Item", "Calculator", "Get-Process"})
            EXPECT_EQ(script.find(recusado), std::string::npos) << recusado;
    }
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::seconds(120));
}

TEST_F(Debloat, RemocaoQueFalhaVaiParaFalhasESegueComOsOutros) {
    responder("[]", 1);
    EXPECT_EQ(turbo::debloat_remover({"Microsoft.Todos", "MSTeams"}),
              (Json{{"removidos", Json::array()}, {"falhas", {"Microsoft.Todos", "MSTeams"}}}));
    // Two scripts show that the second removal was tried after the first failed.
    EXPECT_EQ(scripts().size(), 2u);
    EXPECT_EQ(turbo::debloat_remover({}), (Json{{"removidos", Json::array()}, {"falhas", Json::array()}}));
    EXPECT_EQ(scripts().size(), 2u);
}

}  // namespace
