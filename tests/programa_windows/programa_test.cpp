// The real Windows program where no WebView2 runtime is installed (as under
// Wine): with the SDK's loader beside it, and without, it names the missing
// component and ends at once with exit code 1, never waiting for a browser;
// and the loader's own answers there, on which the host relies.
#include "plataforma/win32/comum.hpp"  // windows.h first

#include <WebView2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"
#include "plataforma/win32/com.hpp"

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

// What the host relies on where no runtime is installed: the loader says so at
// once, and never calls the handler of an environment it could not create.
TEST(CarregadorWebView2, SemRuntimeRecusaNaHoraESemChamarOManipulador) {
    const auto dll = plataforma::nativa().ambiente->executavel().parent_path().parent_path() / "WebView2Loader.dll";
    HMODULE modulo = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(modulo, nullptr);
    using Versao = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
    using Criar = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    const auto versao = reinterpret_cast<Versao>(
        reinterpret_cast<void*>(GetProcAddress(modulo, "GetAvailableCoreWebView2BrowserVersionString")));
    const auto criar = reinterpret_cast<Criar>(
        reinterpret_cast<void*>(GetProcAddress(modulo, "CreateCoreWebView2EnvironmentWithOptions")));
    ASSERT_TRUE(versao && criar);

    LPWSTR texto = nullptr;
    const HRESULT hr = versao(nullptr, &texto);
    if (SUCCEEDED(hr) && texto) {
        CoTaskMemFree(texto);
        FreeLibrary(modulo);
        GTEST_SKIP() << "o runtime do WebView2 está instalado aqui";
    }
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(texto, nullptr);

    apoio::PastaTemporaria perfil;
    bool chamado = false;
    {
        const plataforma::win32::ApartamentoCom com;
        auto pronto = plataforma::win32::manipulador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [&](HRESULT, ICoreWebView2Environment*) {
                chamado = true;
                return S_OK;
            });
        EXPECT_TRUE(FAILED(criar(nullptr, perfil.caminho().c_str(), nullptr, pronto.get())));
        // Whatever it might still post arrives through this thread's messages.
        const auto limite = std::chrono::steady_clock::now() + 500ms;
        MSG msg;
        while (std::chrono::steady_clock::now() < limite) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(10);
        }
    }
    EXPECT_FALSE(chamado);
    FreeLibrary(modulo);
}

}  // namespace
