// The real Windows program where no WebView2 runtime is installed (as under
// Wine): with the SDK's loader beside it, and without, it names the missing
// component and ends at once with exit code 1, never waiting for a browser;
// the loader's own answers there, on which the host relies; what the program
// hands a loader that says a runtime is there; and the program file itself,
// as Windows reads it.
#include "plataforma/win32/comum.hpp"  // windows.h first

#include <WebView2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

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

        // Ends by itself (no box waits for a click), well within the time-out.
        const auto r = plataforma::nativa().executor->executar({plataforma::utf8(pasta / "korvana.exe")}, 120s);

        ASSERT_TRUE(r.iniciou) << r.mensagem;
        EXPECT_FALSE(r.expirou);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_THAT(r.saida, HasSubstr("Falta o componente WebView2: winget install Microsoft.EdgeWebView2Runtime"));
    }
}

// A runtime is there, but no web view can be made: the failure is told with
// the system's text and the program ends with 1; and no WEBVIEW2_ variable of
// the environment (which any program of the user can set, and which could
// hand a debugging port of an elevated copy to it) ever reached the loader.
// Under Wine, without a display, the window itself already fails; where it
// opens, the stand-in loader refuses the environment with "access denied".
TEST(ProgramaWindows, FalhaDepoisDaVerificacaoAvisaComOTextoDoSistemaSemVariaveisDoWebView2) {
    const auto build = plataforma::nativa().ambiente->executavel().parent_path().parent_path();
    apoio::PastaTemporaria pasta;
    std::filesystem::create_directories(pasta / "ui");
    std::filesystem::copy_file(build / "korvana.exe", pasta / "korvana.exe");
    std::filesystem::copy_file(build / "tests" / "carregador_falso" / "WebView2Loader.dll",
                               pasta / "WebView2Loader.dll");
    const std::vector<std::pair<const wchar_t*, const wchar_t*>> variaveis = {
        {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222"},
        {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\planted"},
        {L"WebView2_User_Data_Folder", L"C:\\planted"}};
    for (const auto& [nome, valor] : variaveis) SetEnvironmentVariableW(nome, valor);
    const auto r = plataforma::nativa().executor->executar({plataforma::utf8(pasta / "korvana.exe")}, 120s);
    for (const auto& [nome, valor] : variaveis) SetEnvironmentVariableW(nome, nullptr);

    ASSERT_TRUE(r.iniciou) << r.mensagem;
    EXPECT_EQ(r.codigo, 1);
    std::ifstream arquivo(pasta / "carregador.txt", std::ios::binary);
    std::stringstream lidas;
    lidas << arquivo.rdbuf();
    const std::string chamadas = lidas.str();
    // Each call's line holds its name alone: no variable was there.
    EXPECT_TRUE(chamadas == "versao\r\n" || chamadas == "versao\r\ncriar\r\n") << chamadas;
    if (chamadas.find("criar") != std::string::npos) {
        EXPECT_THAT(r.erros, HasSubstr("o WebView2 não abriu: " + plataforma::win32::mensagem_hresult(E_ACCESSDENIED)));
        EXPECT_NE(plataforma::win32::mensagem_hresult(E_ACCESSDENIED), "0x80070005");  // the system's text is there
    } else {
        EXPECT_THAT(r.erros, HasSubstr("[WinError "));
    }
    EXPECT_EQ(r.saida, "");
}

// The program as Windows reads it from its file: a program of the graphical
// subsystem (no console window), with its manifest, its icon and its version.
TEST(ProgramaWindows, ArquivoDoProgramaTemSubsistemaGraficoManifestoIconeEVersao) {
    const auto exe = plataforma::nativa().ambiente->executavel().parent_path().parent_path() / "korvana.exe";
    std::ifstream arquivo(exe, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    arquivo.read(reinterpret_cast<char*>(&dos), sizeof dos);
    IMAGE_NT_HEADERS64 nt{};
    arquivo.seekg(dos.e_lfanew);
    arquivo.read(reinterpret_cast<char*>(&nt), sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

    HMODULE modulo = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(modulo, nullptr);
    HRSRC recurso = FindResourceW(modulo, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(recurso, nullptr);
    const std::string manifesto(static_cast<const char*>(LockResource(LoadResource(modulo, recurso))),
                                SizeofResource(modulo, recurso));
    for (const char* trecho : {"level=\"asInvoker\"", "PerMonitorV2", "name=\"Microsoft.Windows.Common-Controls\"",
                               "version=\"6.0.0.0\"", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
        EXPECT_THAT(manifesto, HasSubstr(trecho));
    EXPECT_NE(FindResourceW(modulo, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
    HICON icone = static_cast<HICON>(LoadImageW(modulo, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
    EXPECT_NE(icone, nullptr);
    if (icone) DestroyIcon(icone);
    FreeLibrary(modulo);

    DWORD nada = 0;
    std::vector<unsigned char> versao(GetFileVersionInfoSizeW(exe.c_str(), &nada));
    ASSERT_FALSE(versao.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(versao.size()), versao.data()));
    VS_FIXEDFILEINFO* fixa = nullptr;
    UINT tamanho = 0;
    ASSERT_TRUE(VerQueryValueW(versao.data(), L"\\", reinterpret_cast<void**>(&fixa), &tamanho));
    EXPECT_EQ(fixa->dwFileVersionMS, MAKELONG(1, 1));  // 1.1
    EXPECT_EQ(fixa->dwFileType, static_cast<DWORD>(VFT_APP));
    wchar_t* nome = nullptr;
    ASSERT_TRUE(VerQueryValueW(versao.data(), L"\\StringFileInfo\\041604B0\\ProductName",
                               reinterpret_cast<void**>(&nome), &tamanho));
    EXPECT_EQ(std::wstring(nome), L"Korvana PRO");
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
