// The real Windows program where no WebView2 runtime is installed (as under
// Wine): with the SDK's loader beside it, and without, it names the missing
// component and ends at once with exit code 1, never waiting for a browser.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

TEST(ProgramaWindows, SemORuntimeDoWebView2AvisaQueFaltaETerminaComUm) {
    // The build puts the program and the loader one folder above the tests.
    const auto build = plataforma::nativa().ambiente->executavel().parent_path().parent_path();
    ASSERT_TRUE(std::filesystem::exists(build / "WebView2Loader.dll"));
    ASSERT_TRUE(std::filesystem::exists(build / "WebView2Loader-LICENSE.txt"));

    for (const bool com_carregador : {true, false}) {
        SCOPED_TRACE(com_carregador ? "com WebView2Loader.dll" : "sem WebView2Loader.dll");
        apoio::PastaTemporaria pasta;
        std::filesystem::create_directories(pasta / "ui");
        std::filesystem::copy_file(build / "korvana.exe", pasta / "korvana.exe");
        if (com_carregador) std::filesystem::copy_file(build / "WebView2Loader.dll", pasta / "WebView2Loader.dll");

        const auto inicio = std::chrono::steady_clock::now();
        const auto r = plataforma::nativa().executor->executar({plataforma::utf8(pasta / "korvana.exe")}, 60s);
        const auto duracao = std::chrono::steady_clock::now() - inicio;

        ASSERT_TRUE(r.iniciou) << r.mensagem;
        EXPECT_FALSE(r.expirou);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_THAT(r.saida, HasSubstr("Falta o componente WebView2: winget install Microsoft.EdgeWebView2Runtime"));
        EXPECT_LT(duracao, 15s);
    }
}

}  // namespace
