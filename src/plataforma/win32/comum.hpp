#pragma once
// Text and error helpers shared by the Win32 facilities.
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/pai_sem_elevacao.hpp"

namespace plataforma::win32 {

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD rather than an error.
std::wstring utf16(std::string_view texto);
std::string utf8(std::wstring_view texto);

// "[WinError N] <the system's message>", the message without its final period.
std::string mensagem_erro(DWORD codigo);

// Throws ErroSistema for `codigo`, naming `alvo` when one is given.
[[noreturn]] void falhar(DWORD codigo, const std::string& alvo = {});

// The system's message of an HRESULT, as "0x80070005 (Acesso negado)"; the
// number alone when the system has no text for it.
std::string mensagem_hresult(HRESULT hr);

// Where a program named without a folder is started from: the system folder,
// PowerShell's, the Windows folder, then the absolute folders of PATH, with
// ".exe" added to a name without an extension. Never this program's own
// folder nor the current one, which the system would try first and where
// anything downloaded may lie. For a name with a folder, an empty text: it is
// taken as it stands. Nullopt when a name without a folder is found nowhere.
std::optional<std::wstring> caminho_programa(const std::wstring& nome);

// The same for the program that begins a command line (quoted, or up to the
// first blank).
std::optional<std::wstring> programa_da_linha(std::wstring_view linha);

// A FILETIME as one number, in the system's 100 ns steps.
inline std::uint64_t como_numero(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Starts Winsock once for the whole program (the start is never undone);
// throws ErroSistema when the system refuses it.
void iniciar_winsock();

// A kernel handle, closed with its owner.
class Alca {
public:
    explicit Alca(HANDLE h = nullptr) : h_(h) {}
    ~Alca() {
        if (h_) CloseHandle(h_);
    }
    Alca(Alca&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Alca& operator=(Alca&& o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_;
};

// This process's rights and, when it runs elevated, the other programs of
// its session as the choice of an unelevated parent reads them (which owns
// the desktop's shell window, which this process started), each with the
// handle that a process can be started under (none where it could not be
// opened so), and, where none of them is the desktop's shell, the session's
// signed-in user.
struct ProgramasDaSessao {
    Elevacao propria = Elevacao::ilegivel;
    std::vector<ProgramaDaSessao> programas;
    std::vector<Alca> processos;  // in the same order
    UsuarioDaSessao usuario = UsuarioDaSessao::ilegivel;
};
ProgramasDaSessao programas_da_sessao();

// Whether the user signed in to the session `sessao` is the account `conta`,
// their security identifiers compared.
UsuarioDaSessao usuario_da_sessao(DWORD sessao, PSID conta);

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
