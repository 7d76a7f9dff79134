#pragma once
// Text and error helpers shared by the Win32 facilities.
#include <windows.h>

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

}  // namespace plataforma::win32
