#include "plataforma/win32/comum.hpp"

#include "plataforma/erro.hpp"

namespace plataforma::win32 {

std::wstring utf16(std::string_view texto) {
    if (texto.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

std::string utf8(std::wstring_view texto) {
    if (texto.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n, nullptr, nullptr);
    return r;
}

std::string mensagem_erro(DWORD codigo) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring texto = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!texto.empty() && (texto.back() <= L' ' || texto.back() == L'.')) texto.pop_back();
    if (texto.empty()) texto = L"Erro desconhecido";
    return "[WinError " + std::to_string(codigo) + "] " + utf8(texto);
}

void falhar(DWORD codigo, const std::string& alvo) {
    std::string mensagem = mensagem_erro(codigo);
    if (!alvo.empty()) mensagem += ": '" + alvo + "'";
    throw ErroSistema(static_cast<int>(codigo), mensagem, codigo == ERROR_ACCESS_DENIED);
}

}  // namespace plataforma::win32
