// Stands in for WebView2Loader.dll where a runtime is installed, to see what
// the program hands the loader: it says a runtime is there; each of its two
// functions writes into "carregador.txt", beside it, one line per call with
// the call's name and the names of the WEBVIEW2_ variables it found in the
// environment; and creating the environment fails at once with "access denied".
#include <windows.h>
#include <objbase.h>

#include <string>

namespace {

std::wstring pasta_da_dll() {
    HMODULE eu = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&pasta_da_dll), &eu);
    wchar_t caminho[MAX_PATH];
    const DWORD n = GetModuleFileNameW(eu, caminho, MAX_PATH);
    std::wstring p(caminho, n);
    return p.substr(0, p.find_last_of(L'\\') + 1);
}

void anotar(const char* chamada) {
    std::string linha = chamada;
    if (wchar_t* bloco = GetEnvironmentStringsW()) {
        for (const wchar_t* v = bloco; *v; v += lstrlenW(v) + 1) {
            if (CompareStringOrdinal(v, 9, L"WEBVIEW2_", 9, TRUE) != CSTR_EQUAL) continue;
            linha += ' ';
            for (const wchar_t* c = v; *c && *c != L'='; ++c) linha += static_cast<char>(*c);
        }
        FreeEnvironmentStringsW(bloco);
    }
    linha += "\r\n";
    HANDLE f = CreateFileW((pasta_da_dll() + L"carregador.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD escrito = 0;
    WriteFile(f, linha.data(), static_cast<DWORD>(linha.size()), &escrito, nullptr);
    CloseHandle(f);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* versao) {
    anotar("versao");
    static const wchar_t texto[] = L"999.0.0.0";
    *versao = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof texto));
    if (!*versao) return E_OUTOFMEMORY;
    lstrcpyW(*versao, texto);
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
    anotar("criar");
    return E_ACCESSDENIED;
}
