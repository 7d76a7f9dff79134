#pragma once
// Text and error helpers shared by the Win32 facilities.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <string_view>

namespace plataforma::win32 {

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD rather than an error.
std::wstring utf16(std::string_view texto);
std::string utf8(std::wstring_view texto);

// "[WinError N] <the system's message>", the message without its final period.
std::string mensagem_erro(DWORD codigo);

// Throws ErroSistema for `codigo`, naming `alvo` when one is given.
[[noreturn]] void falhar(DWORD codigo, const std::string& alvo = {});

// Shell targets and dialogs are run by COM objects, which need the calling
// thread in a single-threaded apartment; a thread already in one keeps it.
class ApartamentoCom {
public:
    ApartamentoCom() : iniciado_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ApartamentoCom(const ApartamentoCom&) = delete;
    ApartamentoCom& operator=(const ApartamentoCom&) = delete;
    ~ApartamentoCom() {
        if (iniciado_) CoUninitialize();
    }

private:
    bool iniciado_;
};

}  // namespace plataforma::win32
