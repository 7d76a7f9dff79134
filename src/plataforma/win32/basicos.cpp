// Environment, clock and shell on Windows. The shell functions that older
// systems or Wine may lack are looked up at run time, never linked.
#include "plataforma/win32/comum.hpp"  // windows.h, before the shell's headers

#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/pai_sem_elevacao.hpp"
#include "plataforma/shell.hpp"

namespace plataforma {

namespace {

using win32::ApartamentoCom;
using win32::falhar;
using win32::utf16;

std::optional<std::wstring> variavel_larga(const wchar_t* nome) {
    std::wstring valor(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(nome, valor.data(), static_cast<DWORD>(valor.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < valor.size()) {
            valor.resize(n);
            return valor;
        }
        valor.resize(n);  // n counts the terminator when the buffer was short
    }
}

// How long a replace waits, in all, for the readers of the old file.
constexpr std::chrono::seconds ESPERA_SUBSTITUIR{10};

// FILE_RENAME_INFO as Windows 10 reads it for FileRenameInfoEx: flags in
// place of the old ReplaceIfExists byte.
struct InfoRenomear {
    DWORD flags;
    HANDLE raiz;
    DWORD bytes_nome;
    WCHAR nome[1];
};
constexpr auto RENOMEAR_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
constexpr DWORD SUBSTITUIR_EXISTENTE = 0x1;                              // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD SEMANTICA_POSIX = 0x2;                                   // FILE_RENAME_FLAG_POSIX_SEMANTICS

// Cleared once the system says it cannot rename that way (before Windows 10,
// some file systems, Wine).
std::atomic<bool> renomear_posix{true};

// Renames `origem` over `destino` the POSIX way: the old file leaves the name
// at once even while others hold it open (sharing deletion), and stays theirs
// until they close it.
DWORD renomear_posix_por_cima(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    HANDLE arquivo = CreateFileW(origem.c_str(), DELETE | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE) return GetLastError();
    std::error_code ec;
    const std::filesystem::path absoluto = std::filesystem::absolute(destino, ec);
    const std::wstring& nome = ec ? destino.native() : absoluto.native();
    std::vector<unsigned char> bloco(offsetof(InfoRenomear, nome) + (nome.size() + 1) * sizeof(WCHAR));
    auto* info = reinterpret_cast<InfoRenomear*>(bloco.data());
    info->flags = SUBSTITUIR_EXISTENTE | SEMANTICA_POSIX;
    info->raiz = nullptr;
    info->bytes_nome = static_cast<DWORD>(nome.size() * sizeof(WCHAR));
    std::copy(nome.begin(), nome.end(), info->nome);
    const DWORD erro = SetFileInformationByHandle(arquivo, RENOMEAR_EX, info, static_cast<DWORD>(bloco.size()))
                           ? ERROR_SUCCESS
                           : GetLastError();
    CloseHandle(arquivo);
    return erro;
}

// One attempt at putting `origem` in the place of `destino`; the system's error.
DWORD renomear_por_cima(const std::filesystem::path& origem, const std::filesystem::path& destino) {
    if (renomear_posix) {
        const DWORD erro = renomear_posix_por_cima(origem, destino);
        if (erro == ERROR_SUCCESS || erro == ERROR_ACCESS_DENIED || erro == ERROR_SHARING_VIOLATION) return erro;
        if (erro == ERROR_INVALID_PARAMETER || erro == ERROR_NOT_SUPPORTED || erro == ERROR_INVALID_FUNCTION)
            renomear_posix = false;
        // Any other refusal: the plain rename says what is wrong, or does it.
    }
    return MoveFileExW(origem.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : GetLastError();
}

class AmbienteWin32 : public Ambiente {
public:
    std::optional<std::string> variavel(const std::string& nome) override {
        auto v = variavel_larga(utf16(nome).c_str());
        if (!v) return std::nullopt;
        return win32::utf8(*v);
    }

    std::filesystem::path pasta_pessoal() override {
        if (auto perfil = variavel_larga(L"USERPROFILE"); perfil && !perfil->empty()) return *perfil;
        auto unidade = variavel_larga(L"HOMEDRIVE");
        auto caminho = variavel_larga(L"HOMEPATH");
        if (caminho && !caminho->empty()) return unidade.value_or(L"") + *caminho;
        return L"C:\\";
    }

    std::filesystem::path executavel() override {
        std::wstring caminho(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, caminho.data(), static_cast<DWORD>(caminho.size()));
            if (n == 0) falhar(GetLastError());
            if (n < caminho.size()) {
                caminho.resize(n);
                return caminho;
            }
            caminho.resize(caminho.size() * 2);
        }
    }

    std::filesystem::path pasta_sistema() override {
        wchar_t pasta[MAX_PATH + 1];
        const UINT n = GetSystemDirectoryW(pasta, MAX_PATH + 1);
        if (n == 0 || n > MAX_PATH) falhar(GetLastError());
        return std::wstring(pasta, n);
    }

    std::uint32_t pid() override { return GetCurrentProcessId(); }

    std::uint32_t sessao() override {
        DWORD sessao = 0;
        if (!ProcessIdToSessionId(GetCurrentProcessId(), &sessao)) falhar(GetLastError());
        return sessao;
    }

    std::optional<std::string> ler_arquivo(const std::filesystem::path& caminho) override {
        // Sharing deletion lets a save rename a new file over this one meanwhile.
        HANDLE arquivo = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (arquivo == INVALID_HANDLE_VALUE) return std::nullopt;
        std::string conteudo;
        char buffer[16384];
        bool ok = true;
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(arquivo, buffer, sizeof buffer, &n, nullptr)) {
                ok = false;
                break;
            }
            if (n == 0) break;
            conteudo.append(buffer, n);
        }
        CloseHandle(arquivo);
        if (!ok) return std::nullopt;
        return conteudo;
    }

    void substituir_arquivo(const std::filesystem::path& destino, const std::filesystem::path& temporario,
                            std::string_view conteudo) override {
        HANDLE arquivo = CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (arquivo == INVALID_HANDLE_VALUE) falhar(GetLastError(), win32::utf8(temporario.native()));
        std::size_t escrito = 0;
        DWORD erro = ERROR_SUCCESS;
        while (escrito < conteudo.size() && erro == ERROR_SUCCESS) {
            const DWORD parte = static_cast<DWORD>(std::min<std::size_t>(conteudo.size() - escrito, 1u << 30));
            DWORD n = 0;
            if (WriteFile(arquivo, conteudo.data() + escrito, parte, &n, nullptr))
                escrito += n;
            else
                erro = GetLastError();
        }
        if (erro == ERROR_SUCCESS && !FlushFileBuffers(arquivo)) erro = GetLastError();
        if (!CloseHandle(arquivo) && erro == ERROR_SUCCESS) erro = GetLastError();
        if (erro != ERROR_SUCCESS) falhar(erro, win32::utf8(temporario.native()));
        // A reader may hold the old file open at this moment, in this process
        // or another. Where the system allows, the new file takes the name at
        // once all the same; elsewhere the rename is refused while the old
        // file is open, so it is tried again while readers come and go: close
        // together at first (a reader holds the file for a moment), then less
        // eagerly for one that holds it longer.
        const auto inicio = std::chrono::steady_clock::now();
        for (;;) {
            erro = renomear_por_cima(temporario, destino);
            if (erro == ERROR_SUCCESS) return;
            const auto passou = std::chrono::steady_clock::now() - inicio;
            if ((erro != ERROR_ACCESS_DENIED && erro != ERROR_SHARING_VIOLATION) || passou >= ESPERA_SUBSTITUIR)
                falhar(erro, win32::utf8(destino.native()));
            Sleep(passou < std::chrono::milliseconds(200) ? 1 : 20);
        }
    }

    bool e_ligacao(const std::filesystem::path& caminho) override {
        const DWORD atributos = GetFileAttributesW(caminho.c_str());
        return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    // The attributes of a link are its own: the call does not follow it.
    std::optional<std::uint64_t> tamanho_proprio(const std::filesystem::path& caminho) override {
        WIN32_FILE_ATTRIBUTE_DATA dados;
        if (!GetFileAttributesExW(caminho.c_str(), GetFileExInfoStandard, &dados)) return std::nullopt;
        return (static_cast<std::uint64_t>(dados.nFileSizeHigh) << 32) | dados.nFileSizeLow;
    }
};

class RelogioWin32 : public Relogio {
public:
    double agora() override {
        FILETIME ft;
        GetSystemTimePreciseAsFileTime(&ft);
        const ULONGLONG desde_1601 = win32::como_numero(ft);
        constexpr ULONGLONG de_1601_a_1970 = 116444736000000000ULL;  // in 100 ns steps
        return static_cast<double>(desde_1601 - de_1601_a_1970) / 1e7;
    }
    double monotono() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void dormir(std::chrono::duration<double> tempo) override { std::this_thread::sleep_for(tempo); }
};

// A function of shell32 found at run time; null when the library or the function is missing.
template <typename F>
class FuncaoShell {
public:
    explicit FuncaoShell(const char* nome) : biblioteca_(LoadLibraryW(L"shell32.dll")) {
        if (biblioteca_) funcao_ = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(biblioteca_, nome)));
    }
    FuncaoShell(const FuncaoShell&) = delete;
    FuncaoShell& operator=(const FuncaoShell&) = delete;
    ~FuncaoShell() {
        if (biblioteca_) FreeLibrary(biblioteca_);
    }
    F get() const { return funcao_; }

private:
    HMODULE biblioteca_;
    F funcao_ = nullptr;
};

// ShellExecuteW's own result codes stand for these system errors when the
// shell leaves no last error behind.
DWORD erro_do_shell(INT_PTR resultado) {
    switch (resultado) {
        case 0:
        case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        default: return static_cast<DWORD>(resultado);  // 2, 3, 5, 11 are system errors already
    }
}

// A program or shell target named without a folder, by its full path (never
// one lying in this program's folder or the current one).
std::wstring programa(const std::string& nome) {
    const auto achado = win32::caminho_programa(utf16(nome));
    if (!achado) falhar(ERROR_FILE_NOT_FOUND, nome);
    return achado->empty() ? utf16(nome) : *achado;
}

// A process attribute list that names the parent of the process to be
// created. CreateProcessW reads the parent's handle through the list, so the
// handle's value lives here, as long as the list.
class ListaComPai {
public:
    explicit ListaComPai(HANDLE pai) : pai_(pai) {
        SIZE_T tamanho = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
        memoria_.resize(tamanho);
        auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria_.data());
        if (!InitializeProcThreadAttributeList(lista, 1, 0, &tamanho)) falhar(GetLastError());
        lista_ = lista;
        if (!UpdateProcThreadAttribute(lista_, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &pai_, sizeof pai_, nullptr,
                                       nullptr))
            falhar(GetLastError());
    }
    ListaComPai(const ListaComPai&) = delete;
    ListaComPai& operator=(const ListaComPai&) = delete;
    ~ListaComPai() {
        if (lista_) DeleteProcThreadAttributeList(lista_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return lista_; }

private:
    HANDLE pai_;
    std::vector<unsigned char> memoria_;
    LPPROC_THREAD_ATTRIBUTE_LIST lista_ = nullptr;
};

// Starts argv as a child of `pai`, whose token it takes, or of this process
// when `pai` is null. The system's error when it cannot.
DWORD criar_sob_pai(const std::vector<std::string>& argv, HANDLE pai) {
    std::wstring linha = utf16(juntar_linha_comando(argv));
    const std::wstring arquivo = programa(argv.at(0));
    STARTUPINFOEXW inicio{};
    inicio.StartupInfo.cb = sizeof inicio;
    std::optional<ListaComPai> lista;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (pai) {
        lista.emplace(pai);
        inicio.lpAttributeList = lista->get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(arquivo.c_str(), linha.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &inicio.StartupInfo, &info))
        return GetLastError();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return ERROR_SUCCESS;
}

class InicioWin32 : public InicioSemElevacao {
public:
    explicit InicioWin32(std::vector<std::string> exceto) : exceto_(std::move(exceto)) { escolher(); }

    Impedimento impedimento() const override { return escolha_.impedimento; }

    void iniciar(const std::vector<std::string>& argv) override {
        if (escolha_.impedimento != Impedimento::nenhum)
            falhar(ERROR_ACCESS_DENIED, argv.at(0));  // never with this process's own elevated rights
        const DWORD erro = criar_sob_pai(argv, pai_.get());
        if (erro == ERROR_SUCCESS) return;
        // What the program replaces may be gone already (the desktop, ended):
        // one more try, under another of the user's programs where one was
        // chosen, as the chosen one may have ended or refused.
        if (pai_) {
            falhos_.push_back(pid_pai_);
            escolher();
            if (!pai_) falhar(erro, argv.at(0));
        }
        const DWORD outro = criar_sob_pai(argv, pai_.get());
        if (outro != ERROR_SUCCESS) falhar(outro, argv.at(0));
    }

private:
    void escolher() {
        auto sessao = win32::programas_da_sessao();
        for (auto& p : sessao.programas)
            p.falhou = std::find(falhos_.begin(), falhos_.end(), p.pid) != falhos_.end();
        // A choice made again may come after the desktop was ended to be
        // replaced: the reading made before still tells whose it was.
        escolha_ = escolher_pai(sessao.propria, sessao.programas, exceto_, desktop_, sessao.usuario);
        if (const auto desktop = shell_do_desktop(sessao.programas)) desktop_ = sessao.programas[*desktop];
        if (sessao.propria == Elevacao::unica) {
            // The desktop that a plain start brought back is this process's
            // child and tells nothing of itself; the rights read before still
            // hold, as this process does not outlive its session.
            static std::atomic<bool> desktop_como_este{false};
            if (escolha_.proprio)
                desktop_como_este = true;
            else if (escolha_.impedimento == Impedimento::sem_desktop && desktop_como_este)
                escolha_ = {true, std::nullopt, Impedimento::nenhum};
        }
        pid_pai_ = escolha_.indice ? sessao.programas[*escolha_.indice].pid : 0;
        pai_ = escolha_.indice ? std::move(sessao.processos[*escolha_.indice]) : win32::Alca();
    }

    std::vector<std::string> exceto_;
    std::vector<std::uint32_t> falhos_;  // the programs a start failed under
    std::optional<ProgramaDaSessao> desktop_;  // the desktop's shell, as last found
    EscolhaPai escolha_;
    win32::Alca pai_;
    std::uint32_t pid_pai_ = 0;
};

class ShellWin32 : public Shell {
public:
    bool is_admin() override {
        using IsUserAnAdmin = BOOL(WINAPI*)();
        const FuncaoShell<IsUserAnAdmin> funcao("IsUserAnAdmin");
        return funcao.get() && funcao.get()() != FALSE;
    }

    void abrir(const std::string& alvo) override {
        const std::wstring arquivo = programa(alvo);
        const ApartamentoCom com;
        SetLastError(ERROR_SUCCESS);
        const auto resultado = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, nullptr, arquivo.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        if (resultado > 32) return;
        const DWORD erro = GetLastError();
        falhar(erro != ERROR_SUCCESS ? erro : erro_do_shell(resultado), alvo);
    }

    void iniciar(const std::vector<std::string>& argv, const std::string& pasta) override {
        std::wstring linha = utf16(juntar_linha_comando(argv));
        const std::wstring arquivo = programa(argv.at(0)), d = utf16(pasta);
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        // The program is named on its own, so that a path with blanks is never
        // split into another program and its arguments.
        if (!CreateProcessW(arquivo.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            d.empty() ? nullptr : d.c_str(), &inicio, &info))
            falhar(GetLastError(), argv[0]);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }

    std::unique_ptr<InicioSemElevacao> preparar_sem_elevacao(const std::vector<std::string>& exceto) override {
        return std::make_unique<InicioWin32>(exceto);
    }

    bool executar_elevado(const std::string& arquivo, const std::string& parametros,
                          const std::string& pasta) override {
        const auto achado = win32::caminho_programa(utf16(arquivo));
        if (!achado) return false;  // as the shell answers for a file it cannot find
        const ApartamentoCom com;
        const std::wstring a = achado->empty() ? utf16(arquivo) : *achado, p = utf16(parametros), d = utf16(pasta);
        const auto resultado = reinterpret_cast<INT_PTR>(ShellExecuteW(
            nullptr, L"runas", a.c_str(), p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(), SW_SHOWNORMAL));
        return resultado > 32;
    }

    bool definir_identidade(const std::string& id) override {
        using Definir = HRESULT(WINAPI*)(PCWSTR);
        const FuncaoShell<Definir> funcao("SetCurrentProcessExplicitAppUserModelID");
        return funcao.get() && SUCCEEDED(funcao.get()(utf16(id).c_str()));
    }

    bool mensagem_erro(const std::string& titulo, const std::string& texto) override {
        // Zero is a failure, and so is the -1 that Wine gives when it has no display.
        return MessageBoxW(nullptr, utf16(texto).c_str(), utf16(titulo).c_str(), MB_OK | MB_ICONERROR) > 0;
    }

    void parametros_sistema(unsigned acao, unsigned valor, const std::vector<int>& dados) override {
        std::vector<INT> copia(dados.begin(), dados.end());  // the call may write into the array
        SystemParametersInfoW(acao, valor, copia.empty() ? nullptr : copia.data(),
                              SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
    }

    bool assinado_por(const std::string& arquivo, const std::string& editor) override {
        const std::wstring caminho = utf16(arquivo);
        WINTRUST_FILE_INFO info{};
        info.cbStruct = sizeof info;
        info.pcwszFilePath = caminho.c_str();
        WINTRUST_DATA dados{};
        dados.cbStruct = sizeof dados;
        dados.dwUIChoice = WTD_UI_NONE;
        dados.fdwRevocationChecks = WTD_REVOKE_NONE;
        dados.dwUnionChoice = WTD_CHOICE_FILE;
        dados.pFile = &info;
        dados.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID acao = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const LONG resultado = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao, &dados);
        bool confere = false;
        if (resultado == ERROR_SUCCESS) {
            // The signer's certificate: the first in the chain of the first signer.
            if (CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(dados.hWVTStateData))
                if (CRYPT_PROVIDER_SGNR* sgnr = WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0))
                    if (CRYPT_PROVIDER_CERT* cert = WTHelperGetProvCertFromChain(sgnr, 0); cert && cert->pCert) {
                        wchar_t nome[512] = {};
                        CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nome, 512);
                        confere = win32::utf8(nome) == editor;
                    }
        }
        dados.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &acao, &dados);
        return confere;
    }

    std::int64_t tamanho_lixeira() override {
        SHQUERYRBINFO info{};
        info.cbSize = sizeof info;
        if (SHQueryRecycleBinW(nullptr, &info) != S_OK) return 0;
        return info.i64Size;
    }

    bool esvaziar_lixeira() override {
        const ApartamentoCom com;
        const HRESULT r = SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND);
        // E_UNEXPECTED is what the shell answers when the bins were empty already.
        return r == S_OK || r == E_UNEXPECTED;
    }
};

}  // namespace

Ambiente& nativo::ambiente() {
    static AmbienteWin32 a;
    return a;
}

Relogio& nativo::relogio() {
    static RelogioWin32 r;
    return r;
}

Shell& nativo::shell() {
    static ShellWin32 s;
    return s;
}

}  // namespace plataforma
