/*
 * Converts text between UTF-8 and UTF-16, turns system error codes into messages and exceptions,
 * finds programs by bare name and surveys the processes of the current session. The survey first
 * settles how this process is elevated and stops there when it is not. Otherwise it notes the
 * shell's process, takes a snapshot, reads the token of each process it can open in the session,
 * and follows parent links back towards this process. The signed-in user is looked up last, when
 * no listed program turns out to be the desktop's shell. Failed queries in the survey leave
 * default or partial results, while falhar throws.
 */
#include "plataforma/win32/comum.hpp"

#include <tlhelp32.h>
#include <wtsapi32.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "plataforma/erro.hpp"

namespace plataforma::win32 {

// The first call measures and the second fills. Passing the length keeps embedded zeros and adds
// no terminator: the two bytes of "é" give one unit. Empty text returns early because the API
// treats a zero length as an error.
std::wstring utf16(std::string_view texto) {
    if (texto.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n);
    return r;
}

// Measures, then fills, as utf16 does: "é" goes from one unit to two bytes. The last two arguments
// must be null for CP_UTF8, or the call fails.
std::string utf8(std::wstring_view texto) {
    if (texto.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), r.data(), n, nullptr, nullptr);
    return r;
}

namespace {

std::wstring texto_do_sistema(DWORD codigo) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer, not text, into the argument, hence the
    // cast. IGNORE_INSERTS leaves marks such as %1 alone, as there are no arguments to fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // The text usually ends in a period and a line break, so the loop below strips blanks, control
    // characters and periods: "Acesso negado.\r\n" becomes "Acesso negado".
    std::wstring texto = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!texto.empty() && (texto.back() <= L' ' || texto.back() == L'.')) texto.pop_back();
    return texto;
}

// On success these queries return the length without the terminator; when the buffer is too small,
// the size needed. A result above MAX_PATH therefore means nothing usable was written, and gives
// an empty text like a failure.
std::wstring pasta_do_sistema(UINT(WINAPI* consultar)(LPWSTR, UINT)) {
    wchar_t pasta[MAX_PATH + 1];
    const UINT n = consultar(pasta, MAX_PATH + 1);
    return n > 0 && n <= MAX_PATH ? std::wstring(pasta, n) : std::wstring();
}

// A token's information of one class, in a buffer of the size it asks for.
std::vector<unsigned char> informacao(HANDLE token, TOKEN_INFORMATION_CLASS classe) {
    DWORD tamanho = 0;
    // Expected to fail: it is made for the size alone. An empty vector is the failure result. SIDs
    // inside the structure point into this buffer, so the vector must outlive them.
    GetTokenInformation(token, classe, nullptr, 0, &tamanho);
    std::vector<unsigned char> dados(tamanho);
    if (!tamanho || !GetTokenInformation(token, classe, dados.data(), tamanho, &tamanho)) dados.clear();
    return dados;
}

template <typename T>
bool informacao_fixa(HANDLE token, TOKEN_INFORMATION_CLASS classe, T& valor) {
    DWORD tamanho = 0;
    return GetTokenInformation(token, classe, &valor, sizeof valor, &tamanho) != FALSE;
}

// What the choice of a parent needs to know of a program's token.
void ler_token(HANDLE processo, PSID usuario, ProgramaDaSessao& p) {
    // When the token cannot be opened, the fields of `p` keep their defaults.
    HANDLE bruto = nullptr;
    if (!OpenProcessToken(processo, TOKEN_QUERY, &bruto)) return;
    const Alca token(bruto);
    const auto dono = informacao(bruto, TokenUser);
    p.da_conta = !dono.empty() && EqualSid(reinterpret_cast<const TOKEN_USER*>(dono.data())->User.Sid, usuario);
    // The remaining fields are read just for programs of the same account.
    if (!p.da_conta) return;
    TOKEN_ELEVATION_TYPE tipo{};
    // Limited means the filtered half of a split administrator token; an ordinary user's token has
    // the Default type and leaves this false.
    p.sem_elevacao = informacao_fixa(bruto, TokenElevationType, tipo) && tipo == TokenElevationTypeLimited;
    TOKEN_ELEVATION elevacao{};
    p.elevado = informacao_fixa(bruto, TokenElevation, elevacao) && elevacao.TokenIsElevated;
    if (const auto nivel = informacao(bruto, TokenIntegrityLevel); !nivel.empty()) {
        PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(nivel.data())->Label.Sid;
        // The level is the last part of the SID: S-1-16-8192, for medium integrity, gives 8192.
        // The count is checked first because the index is n - 1.
        const UCHAR n = *GetSidSubAuthorityCount(sid);
        if (n > 0) p.integridade = *GetSidSubAuthority(sid, n - 1);
    }
    // Before Windows 8 the question itself is unknown: there are no AppContainers.
    DWORD conteiner = 0;
    if (informacao_fixa(bruto, TokenIsAppContainer, conteiner)) p.isolado = conteiner != 0;
    p.restrito = IsTokenRestricted(bruto) != FALSE;
}

// One of the session's texts (its user's name, say); nullopt when unread.
std::optional<std::wstring> texto_da_sessao(DWORD sessao, WTS_INFO_CLASS classe) {
    LPWSTR texto = nullptr;
    DWORD bytes = 0;
    if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, sessao, classe, &texto, &bytes) || !texto)
        return std::nullopt;
    std::wstring r(texto);
    WTSFreeMemory(texto);
    return r;
}

// When the process was created, in the system's 100 ns units.
std::optional<std::uint64_t> criado_em(HANDLE processo) {
    // GetProcessTimes requires all four outputs, though just the creation time is used.
    FILETIME criado{}, fim{}, kernel{}, usuario{};
    if (!GetProcessTimes(processo, &criado, &fim, &kernel, &usuario)) return std::nullopt;
    return como_numero(criado);
}

// Who started whom, from one snapshot of the processes. A parent's number
// may have been taken by a later process since it ended: a link counts only
// where the parent was created before the child.
class Parentesco {
public:
    explicit Parentesco(const std::vector<PROCESSENTRY32W>& entradas) {
        for (const auto& e : entradas) pais_[e.th32ProcessID] = e.th32ParentProcessID;
    }

    // Whether `pid` was started by this process or by one of its own.
    bool descendente(DWORD pid) {
        // Climbs from child to parent until it meets this process. If 300 was created at time 50
        // and names 200 as its parent, but 200 was created at 80, the number was reused and the
        // answer is false. Equal times are accepted.
        const DWORD eu = GetCurrentProcessId();
        auto criado = criacao(pid);
        // The step limit ends the walk even if reused numbers form a cycle of equal times.
        for (std::size_t passos = 0; criado && passos < pais_.size(); ++passos) {
            const auto pai = pais_.find(pid);
            // The chain ends at a parent absent from the snapshot or a process listed as its own
            // parent.
            if (pai == pais_.end() || pai->second == pid) return false;
            const auto do_pai = criacao(pai->second);
            if (!do_pai || *do_pai > *criado) return false;
            if (pai->second == eu) return true;
            pid = pai->second;
            criado = do_pai;
        }
        return false;
    }

private:
    std::optional<ULONGLONG> criacao(DWORD pid) {
        // An empty entry goes in first, so a process that cannot be opened is remembered as
        // unreadable and not tried again.
        const auto [it, novo] = criacoes_.try_emplace(pid);
        if (!novo) return it->second;
        const Alca processo(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (processo) it->second = criado_em(processo.get());
        return it->second;
    }

    std::map<DWORD, DWORD> pais_;
    std::map<DWORD, std::optional<ULONGLONG>> criacoes_;
};

}  // namespace

// Each early return hands back what is known so far; `propria` stays ilegivel until the token has
// been read.
ProgramasDaSessao programas_da_sessao() {
    ProgramasDaSessao r;
    HANDLE bruto = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &bruto)) return r;
    const Alca token(bruto);
    TOKEN_ELEVATION_TYPE tipo{};
    TOKEN_ELEVATION elevacao{};
    if (!informacao_fixa(bruto, TokenElevationType, tipo) || !informacao_fixa(bruto, TokenElevation, elevacao))
        return r;
    // Full is the elevated half of a split token, so an unelevated half exists. Default with
    // elevation is an elevated token with no such counterpart.
    if (tipo == TokenElevationTypeFull)
        r.propria = Elevacao::dividida;
    else if (tipo == TokenElevationTypeDefault && elevacao.TokenIsElevated)
        r.propria = Elevacao::unica;
    else {
        r.propria = Elevacao::nenhuma;
        return r;
    }
    const auto eu = informacao(bruto, TokenUser);
    DWORD sessao = 0;
    if (eu.empty() || !ProcessIdToSessionId(GetCurrentProcessId(), &sessao)) return r;
    // Points into `eu`, which must stay alive and unchanged until the last use of `usuario`.
    PSID usuario = reinterpret_cast<const TOKEN_USER*>(eu.data())->User.Sid;

    // Read before the list, so a shell that ends meanwhile is in none of it;
    // but its number may pass to a program started since, so the time comes
    // first: the coarse clock, as creation times may be no finer.
    FILETIME agora{};
    GetSystemTimeAsFileTime(&agora);
    const std::uint64_t lido = como_numero(agora);
    DWORD desktop = 0;
    // With no shell window `desktop` stays 0, and no entry is matched against it below.
    if (const HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &desktop);

    std::vector<PROCESSENTRY32W> entradas;
    {
        HANDLE instantaneo = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        // This call reports failure as INVALID_HANDLE_VALUE, which Alca would take for a real
        // handle, so it is tested before being wrapped.
        if (instantaneo == INVALID_HANDLE_VALUE) return r;
        const Alca foto(instantaneo);
        PROCESSENTRY32W entrada{};
        // Process32FirstW fails unless the size is set beforehand.
        entrada.dwSize = sizeof entrada;
        for (BOOL ha = Process32FirstW(foto.get(), &entrada); ha; ha = Process32NextW(foto.get(), &entrada))
            entradas.push_back(entrada);
    }
    // Built from the whole snapshot, before filtering by session, so a chain of parents is not cut
    // by the filter.
    Parentesco parentesco(entradas);
    for (const auto& entrada : entradas) {
        DWORD dela = 0;
        if (entrada.th32ProcessID == GetCurrentProcessId() || !ProcessIdToSessionId(entrada.th32ProcessID, &dela) ||
            dela != sessao)
            continue;
        ProgramaDaSessao p;
        p.pid = entrada.th32ProcessID;
        p.nome = utf8(entrada.szExeFile);
        // Full query rights: before Windows 8 the question of its job needs them.
        Alca processo(OpenProcess(PROCESS_CREATE_PROCESS | PROCESS_QUERY_INFORMATION, FALSE, entrada.th32ProcessID));
        p.aberto = static_cast<bool>(processo);
        // Without the right to create a process under it, a weaker handle still lets the token and
        // times be read. That handle is closed at the end of the pass and never returned.
        Alca consulta = p.aberto ? Alca() : Alca(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                                             entrada.th32ProcessID));
        const HANDLE h = p.aberto ? processo.get() : consulta.get();
        if (!h) continue;  // nothing of it can be read
        ler_token(h, usuario, p);
        // A null job asks whether the process is in any job at all.
        BOOL em_job = TRUE;
        if (IsProcessInJob(h, nullptr, &em_job)) p.em_job = em_job != FALSE;
        if (desktop != 0 && p.pid == desktop) p.desktop = dono_do_desktop(p.pid, criado_em(h), desktop, lido);
        p.descendente = parentesco.descendente(p.pid);
        r.programas.push_back(std::move(p));
        // Pushed even when empty, right after its program, so that the same index in both vectors
        // means the same process.
        r.processos.push_back(std::move(processo));
    }
    if (!shell_do_desktop(r.programas)) r.usuario = usuario_da_sessao(sessao, usuario);
    return r;
}

UsuarioDaSessao usuario_da_sessao(DWORD sessao, PSID conta) {
    const auto nome = texto_da_sessao(sessao, WTSUserName);
    const auto dominio = texto_da_sessao(sessao, WTSDomainName);
    // A session no one is signed in to has an empty name.
    if (!nome || nome->empty() || !dominio) return UsuarioDaSessao::ilegivel;
    // Qualified by the domain, so a local account and a domain account of the same name are told
    // apart.
    const std::wstring completo = dominio->empty() ? *nome : *dominio + L"\\" + *nome;
    DWORD tamanho = 0, tamanho_dominio = 0;
    SID_NAME_USE uso{};
    // The first lookup is for the sizes; a SID size still at zero means the name could not be
    // resolved. The domain buffer is needed by the second call, though its text is not used.
    LookupAccountNameW(nullptr, completo.c_str(), nullptr, &tamanho, nullptr, &tamanho_dominio, &uso);
    if (!tamanho) return UsuarioDaSessao::ilegivel;
    std::vector<unsigned char> sid(tamanho);
    std::wstring achado(tamanho_dominio, L'\0');
    if (!LookupAccountNameW(nullptr, completo.c_str(), sid.data(), &tamanho, achado.data(), &tamanho_dominio, &uso))
        return UsuarioDaSessao::ilegivel;
    return EqualSid(sid.data(), conta) ? UsuarioDaSessao::esta_conta : UsuarioDaSessao::outra;
}

std::string mensagem_erro(DWORD codigo) {
    std::wstring texto = texto_do_sistema(codigo);
    if (texto.empty()) texto = L"Erro desconhecido";
    return "[WinError " + std::to_string(codigo) + "] " + utf8(texto);
}

std::string mensagem_hresult(HRESULT hr) {
    char numero[16];
    std::snprintf(numero, sizeof numero, "0x%08lX", static_cast<unsigned long>(hr));
    // An HRESULT wrapping a Win32 error is looked up by its low 16 bits: 0x80070005 has facility
    // 7, so code 5 is asked for. Others are looked up whole.
    const std::wstring texto =
        texto_do_sistema(HRESULT_FACILITY(hr) == FACILITY_WIN32 ? HRESULT_CODE(hr) : static_cast<DWORD>(hr));
    return texto.empty() ? numero : std::string(numero) + " (" + utf8(texto) + ")";
}

std::optional<std::wstring> caminho_programa(const std::wstring& nome) {
    // The colon also catches drive-relative names such as "C:prog". An empty name gives the same
    // empty text.
    if (nome.empty() || nome.find_first_of(L"\\/:") != std::wstring::npos) return std::wstring();
    const std::wstring sistema = pasta_do_sistema(GetSystemDirectoryW);
    std::vector<std::wstring> pastas = {sistema, sistema + L"\\WindowsPowerShell\\v1.0",
                                        pasta_do_sistema(GetWindowsDirectoryW)};
    // This call counts the terminator and the next does not: for "C:\a" they return 5 and then 4.
    // If PATH is unset, or grew between the calls, the resize leaves an empty text.
    DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring caminho(n, L'\0');
    n = n ? GetEnvironmentVariableW(L"PATH", caminho.data(), n) : 0;
    caminho.resize(n < caminho.size() ? n : 0);
    // For C:\a;"D:\b" the parts are 0 to 4 and 5 to 11; then inicio is 12, past the size of 11,
    // and the loop ends. Empty parts are not absolute and are dropped.
    for (std::size_t inicio = 0; inicio <= caminho.size();) {
        std::size_t fim = caminho.find(L';', inicio);
        if (fim == std::wstring::npos) fim = caminho.size();
        std::wstring pasta = caminho.substr(inicio, fim - inicio);
        if (pasta.size() >= 2 && pasta.front() == L'"' && pasta.back() == L'"')
            pasta = pasta.substr(1, pasta.size() - 2);
        // Drive or network folders only: one relative to the current folder is no place to look.
        if (std::filesystem::path(pasta).is_absolute()) pastas.push_back(std::move(pasta));
        inicio = fim + 1;
    }
    for (const auto& pasta : pastas) {
        if (pasta.empty()) continue;
        wchar_t achado[MAX_PATH + 1];
        // Given one folder, SearchPathW looks only there, which keeps the order of `pastas`. A
        // result above MAX_PATH is the size needed for a path that did not fit.
        const DWORD k = SearchPathW(pasta.c_str(), nome.c_str(), L".exe", MAX_PATH + 1, achado, nullptr);
        if (k == 0 || k > MAX_PATH) continue;
        const DWORD atributos = GetFileAttributesW(achado);
        // A folder bearing the program's name does not end the search.
        if (atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY))
            return std::wstring(achado, k);
    }
    return std::nullopt;
}

std::optional<std::wstring> programa_da_linha(std::wstring_view linha) {
    // For "git status" the name is characters 0 to 3, "git". An opening quote with no closing one
    // takes the rest of the line. A leading blank gives an empty name, and so an empty text.
    std::size_t inicio = 0, fim;
    if (!linha.empty() && linha.front() == L'"') {
        inicio = 1;
        fim = linha.find(L'"', 1);
    } else {
        fim = linha.find_first_of(L" \t");
    }
    if (fim == std::wstring_view::npos) fim = linha.size();
    return caminho_programa(std::wstring(linha.substr(inicio, fim - inicio)));
}

void falhar(DWORD codigo, const std::string& alvo) {
    std::string mensagem = mensagem_erro(codigo);
    if (!alvo.empty()) mensagem += ": '" + alvo + "'";
    // The last argument is true for access denied alone, setting that case apart from other codes.
    throw ErroSistema(static_cast<int>(codigo), mensagem, codigo == ERROR_ACCESS_DENIED);
}

}  // namespace plataforma::win32
