// Windows programs named without a folder (cmd, ping, powershell...) come
// from the system, never from the current folder or the program's own, where
// anything downloaded may lie; and a program started without this process's
// elevation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/apoio.hpp"
#include "apoio/eco.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

#ifdef _WIN32
#include "plataforma/win32/comum.hpp"
#endif

namespace plataforma {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool esperar_existir(const fs::path& caminho) {
    for (int i = 0; i < 300 && !fs::exists(caminho); ++i) std::this_thread::sleep_for(50ms);
    return fs::exists(caminho);
}

#ifdef _WIN32

// Copies of the runner's helper under system programs' names, in the current
// folder and beside the test program, for the length of a test.
class Plantados {
public:
    Plantados() : anterior_(fs::current_path()) {
        const fs::path ajudante = caminho(apoio::ajudante_eco());
        for (const char* nome : {"cmd.exe", "ping.exe"}) {
            for (const fs::path& pasta : {pasta_.caminho(), ajudante.parent_path()}) {
                fs::copy_file(ajudante, pasta / nome, fs::copy_options::overwrite_existing);
                plantados_.push_back(pasta / nome);
            }
        }
        fs::current_path(pasta_.caminho());
    }
    ~Plantados() {
        fs::current_path(anterior_);
        std::error_code erro;
        for (const auto& p : plantados_) fs::remove(p, erro);
    }
    const fs::path& pasta() const { return pasta_.caminho(); }

private:
    apoio::PastaTemporaria pasta_;
    fs::path anterior_;
    std::vector<fs::path> plantados_;
};

// Beside an elevated process, one of the user's programs running with the
// unelevated half of its token, as the desktop's do: the runner's helper,
// asleep, for the length of a test. None where this process is not elevated
// so (Wine runs every program elevated, with no such program beside it).
class ProgramaSemElevacao {
public:
    ProgramaSemElevacao() {
        HANDLE bruto = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &bruto)) return;
        const win32::Alca token(bruto);
        TOKEN_ELEVATION_TYPE tipo{};
        TOKEN_LINKED_TOKEN ligado{};
        DWORD n = 0;
        if (!GetTokenInformation(bruto, TokenElevationType, &tipo, sizeof tipo, &n) || tipo != TokenElevationTypeFull ||
            !GetTokenInformation(bruto, TokenLinkedToken, &ligado, sizeof ligado, &n))
            return;
        const win32::Alca limitado(ligado.LinkedToken);
        HANDLE primario = nullptr;
        if (!DuplicateTokenEx(limitado.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &primario))
            return;
        const win32::Alca dono(primario);
        std::wstring linha = win32::utf16("\"" + apoio::ajudante_eco() + "\" dormir 120000");
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        if (!CreateProcessAsUserW(primario, nullptr, linha.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &inicio, &info))
            return;
        CloseHandle(info.hThread);
        processo_ = win32::Alca(info.hProcess);
        pid_ = info.dwProcessId;
    }
    ~ProgramaSemElevacao() {
        if (processo_) TerminateProcess(processo_.get(), 0);
    }
    explicit operator bool() const { return static_cast<bool>(processo_); }
    DWORD pid() const { return pid_; }

private:
    win32::Alca processo_;
    DWORD pid_ = 0;
};

// The desktop's shell where the session has none (Wine with no display):
// the runner's helper owning the shell window, started as the desktop is,
// under another program of the session (the desktop window's, here), never
// under this process. Nothing where a shell window is there already.
class DesktopDeTeste {
public:
    DesktopDeTeste() {
        if (GetShellWindow()) return;
        DWORD dono = 0;
        GetWindowThreadProcessId(GetDesktopWindow(), &dono);
        const win32::Alca pai(OpenProcess(PROCESS_CREATE_PROCESS, FALSE, dono));
        SIZE_T tamanho = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
        std::vector<unsigned char> memoria(tamanho);
        const auto lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
        if (!pai || !InitializeProcThreadAttributeList(lista, 1, 0, &tamanho)) return;
        HANDLE bruto = pai.get();
        const fs::path pronto = pasta_ / "pronto";
        std::wstring linha =
            win32::utf16("\"" + apoio::ajudante_eco() + "\" desktop \"" + utf8(pronto) + "\" 120000");
        STARTUPINFOEXW inicio{};
        inicio.StartupInfo.cb = sizeof inicio;
        inicio.lpAttributeList = lista;
        PROCESS_INFORMATION info{};
        const bool iniciou =
            UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &bruto, sizeof bruto, nullptr,
                                      nullptr) &&
            CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE,
                           EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr, &inicio.StartupInfo,
                           &info);
        DeleteProcThreadAttributeList(lista);
        if (!iniciou) return;
        CloseHandle(info.hThread);
        processo_ = win32::Alca(info.hProcess);
        pid_ = info.dwProcessId;
        // Its file is there once the window is its; ended, it never will be.
        while (!fs::exists(pronto) && WaitForSingleObject(processo_.get(), 50) == WAIT_TIMEOUT) {
        }
        if (!fs::exists(pronto)) encerrar();
    }
    ~DesktopDeTeste() { encerrar(); }
    explicit operator bool() const { return static_cast<bool>(processo_); }
    DWORD pid() const { return pid_; }

private:
    // Ends it, and returns once it has ended, the shell window gone with it.
    void encerrar() {
        if (!processo_) return;
        TerminateProcess(processo_.get(), 0);
        WaitForSingleObject(processo_.get(), INFINITE);
        processo_ = win32::Alca();
    }

    apoio::PastaTemporaria pasta_;
    win32::Alca processo_;
    DWORD pid_ = 0;
};

TEST(ProgramasDoSistema, NomeSemPastaVemDaPastaDoSistema) {
    wchar_t sistema[MAX_PATH + 1];
    ASSERT_GT(GetSystemDirectoryW(sistema, MAX_PATH + 1), 0u);
    const Plantados plantados;
    for (const wchar_t* nome : {L"cmd", L"cmd.exe", L"CMD.EXE", L"ping"}) {
        const auto achado = win32::caminho_programa(nome);
        ASSERT_TRUE(achado);
        EXPECT_EQ(fs::path(*achado).parent_path(), fs::path(sistema)) << win32::utf8(*achado);
    }
    EXPECT_FALSE(win32::caminho_programa(L"programa-que-nao-existe-korvana"));
    // A name with a folder is taken as it stands.
    EXPECT_EQ(win32::caminho_programa(L"C:\\pasta\\cmd.exe"), std::wstring());
    EXPECT_EQ(win32::caminho_programa(L".\\cmd.exe"), std::wstring());
}

TEST(ProgramasDoSistema, ExecutorEShellNaoIniciamOsPlantados) {
    const Plantados plantados;
    // To start under, where this process is elevated, and whose the session is.
    const ProgramaSemElevacao usuario;
    const DesktopDeTeste desktop;

    // The planted helper would print its usage and end with 2.
    for (const char* nome : {"cmd", "cmd.exe"}) {
        const Execucao r = nativa().executor->executar({nome, "/c", "echo", "sistema"}, 30s);
        ASSERT_TRUE(r.iniciou) << r.mensagem;
        EXPECT_EQ(r.codigo, 0) << nome << ": " << r.erros;
        EXPECT_EQ(r.saida.substr(0, 7), "sistema") << nome;
    }
    auto fluxo = nativa().executor->iniciar_fluxo({"cmd.exe", "/c", "echo", "fluxo"});
    EXPECT_EQ(fluxo->linha(), "fluxo");

    // Only the system's cmd makes these folders.
    nativa().executor->iniciar_solto("cmd.exe /c mkdir solto", false, "");
    nativa().shell->iniciar({"cmd.exe", "/c", "mkdir", "iniciado"}, utf8(plantados.pasta()));
    nativa().shell->preparar_sem_elevacao({})->iniciar({"cmd.exe", "/c", "mkdir", utf8(plantados.pasta() / "sem-elevacao")});
    for (const char* pasta : {"solto", "iniciado", "sem-elevacao"})
        EXPECT_TRUE(esperar_existir(plantados.pasta() / pasta)) << pasta;

    // A bare name found nowhere is not started from the current folder either.
    fs::copy_file(caminho(apoio::ajudante_eco()), plantados.pasta() / "so-aqui-korvana.exe");
    const Execucao r = nativa().executor->executar({"so-aqui-korvana", "eco", "x"}, 30s);
    EXPECT_FALSE(r.iniciou);
    EXPECT_EQ(r.mensagem.rfind("[WinError 2] ", 0), 0u) << r.mensagem;
    EXPECT_THROW(nativa().shell->iniciar({"so-aqui-korvana.exe"}, ""), ErroSistema);
    EXPECT_FALSE(nativa().shell->executar_elevado("so-aqui-korvana.exe", "", ""));
}

// "TIPO PID" that the helper's `direitos` wrote: its token's elevation type
// and its parent.
std::pair<int, DWORD> direitos_do_iniciado(const fs::path& arquivo) {
    if (!esperar_existir(arquivo)) return {-1, 0};
    int tipo = -1;
    unsigned long pai = 0;
    std::sscanf(nativa().ambiente->ler_arquivo(arquivo).value_or("").c_str(), "%d %lu", &tipo, &pai);
    return {tipo, static_cast<DWORD>(pai)};
}

// Elevated, a program is started under one of the user's unelevated
// programs and takes its rights, never this process's; a program named to be
// left out is never the one, and with no other the start is refused.
TEST(ShellIniciarSemElevacao, ElevadoIniciaSobUmProgramaDoUsuarioSemElevacao) {
    const ProgramaSemElevacao usuario;
    if (!usuario) GTEST_SKIP() << "este processo não roda elevado com uma metade sem elevação";
    const DesktopDeTeste desktop;
    apoio::PastaTemporaria pasta;
    const std::string nome_ajudante = utf8(caminho(apoio::ajudante_eco()).filename());

    const auto inicio = nativa().shell->preparar_sem_elevacao({"explorer.exe"});
    ASSERT_EQ(inicio->impedimento(), Impedimento::nenhum);
    inicio->iniciar({apoio::ajudante_eco(), "direitos", utf8(pasta / "com.txt")});
    EXPECT_EQ(direitos_do_iniciado(pasta / "com.txt").first, TokenElevationTypeLimited);

    // Left out by name, letter case aside: never its child.
    std::string maiusculo = nome_ajudante;
    for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto sem = nativa().shell->preparar_sem_elevacao({maiusculo});
    if (sem->impedimento() == Impedimento::nenhum) {
        sem->iniciar({apoio::ajudante_eco(), "direitos", utf8(pasta / "sem.txt")});
        const auto [tipo, pai] = direitos_do_iniciado(pasta / "sem.txt");
        EXPECT_EQ(tipo, TokenElevationTypeLimited);
        EXPECT_NE(pai, usuario.pid());
    } else {
        EXPECT_EQ(sem->impedimento(), Impedimento::sem_programa_livre);
        EXPECT_THROW(sem->iniciar({apoio::ajudante_eco(), "direitos", utf8(pasta / "sem.txt")}), ErroSistema);
        EXPECT_FALSE(fs::exists(pasta / "sem.txt"));  // refused before anything started
    }
}

// Elevated, with no desktop's shell running (nothing owns its window), the
// user signed in to the session tells whose the desktop is: this process's
// account here, so the program starts under one of its unelevated programs,
// with that one's rights.
TEST(ShellIniciarSemElevacao, SemODesktopIniciaComoOUsuarioDaSessao) {
    if (GetShellWindow()) GTEST_SKIP() << "esta sessão tem a janela do shell";
    const ProgramaSemElevacao usuario;
    if (!usuario) GTEST_SKIP() << "este processo não roda elevado com uma metade sem elevação";
    apoio::PastaTemporaria pasta;
    const auto inicio = nativa().shell->preparar_sem_elevacao({"explorer.exe"});
    ASSERT_EQ(inicio->impedimento(), Impedimento::nenhum);
    inicio->iniciar({apoio::ajudante_eco(), "direitos", utf8(pasta / "com.txt")});
    const auto [tipo, pai] = direitos_do_iniciado(pasta / "com.txt");
    EXPECT_EQ(tipo, TokenElevationTypeLimited);
    EXPECT_NE(pai, GetCurrentProcessId());
}

// The user signed in to the session is told apart by account: this
// process's is, SYSTEM is not. With no desktop's shell, the reading of the
// session carries it.
TEST(ProgramasDaSessao, OUsuarioDaSessaoEComparadoPelaConta) {
    HANDLE bruto = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &bruto));
    const win32::Alca token(bruto);
    DWORD tamanho = 0;
    GetTokenInformation(bruto, TokenUser, nullptr, 0, &tamanho);
    std::vector<unsigned char> dono(tamanho);
    ASSERT_TRUE(GetTokenInformation(bruto, TokenUser, dono.data(), tamanho, &tamanho));
    const PSID eu = reinterpret_cast<const TOKEN_USER*>(dono.data())->User.Sid;
    std::vector<unsigned char> sistema(SECURITY_MAX_SID_SIZE);
    DWORD tamanho_sistema = SECURITY_MAX_SID_SIZE;
    ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, sistema.data(), &tamanho_sistema));
    DWORD sessao = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &sessao));

    const std::vector<std::pair<PSID, UsuarioDaSessao>> casos = {
        {eu, UsuarioDaSessao::esta_conta},
        {sistema.data(), UsuarioDaSessao::outra},
    };
    for (const auto& [conta, esperado] : casos)
        EXPECT_EQ(win32::usuario_da_sessao(sessao, conta), esperado) << static_cast<int>(esperado);

    if (GetShellWindow()) return;
    const win32::ProgramasDaSessao lida = win32::programas_da_sessao();
    if (lida.propria == Elevacao::nenhuma) GTEST_SKIP() << "este processo não roda elevado";
    EXPECT_EQ(lida.usuario, UsuarioDaSessao::esta_conta);
}

// The desktop's shell is the program that owns its window when the list of
// programs is read: neither one this process started nor any other.
TEST(ProgramasDaSessao, ODesktopEODonoDaJanelaDoShell) {
    const DesktopDeTeste substituto;
    DWORD dono = 0;
    if (const HWND janela = GetShellWindow()) GetWindowThreadProcessId(janela, &dono);
    if (!dono) GTEST_SKIP() << "esta sessão não tem a janela do shell";
    if (substituto) {
        EXPECT_EQ(dono, substituto.pid());
    }
    const win32::ProgramasDaSessao sessao = win32::programas_da_sessao();
    if (sessao.propria == Elevacao::nenhuma) GTEST_SKIP() << "este processo não roda elevado";
    std::vector<std::uint32_t> desktops;
    for (const auto& p : sessao.programas)
        if (p.desktop) desktops.push_back(p.pid);
    EXPECT_EQ(desktops, std::vector<std::uint32_t>{dono});
    const auto desktop = shell_do_desktop(sessao.programas);
    ASSERT_TRUE(desktop);
    EXPECT_FALSE(sessao.programas[*desktop].descendente);
}

// The programs this process started, and theirs, are told apart from the
// rest of the session: they have its rights and show nothing of the
// desktop's.
TEST(ProgramasDaSessao, OsQueEsteProcessoIniciouSaoDescendentes) {
    const ProgramaSemElevacao filho;
    if (!filho) GTEST_SKIP() << "este processo não roda elevado com uma metade sem elevação";
    const std::string ajudante = utf8(caminho(apoio::ajudante_eco()).filename());
    // A grandchild: the helper, under a cmd that waits for it.
    nativa().shell->iniciar({"cmd.exe", "/c", apoio::ajudante_eco(), "dormir", "120000"}, "");
    std::optional<ProgramaDaSessao> neto;
    win32::ProgramasDaSessao sessao;
    for (int i = 0; i < 600 && !neto; ++i) {
        if (i) std::this_thread::sleep_for(50ms);
        sessao = win32::programas_da_sessao();
        for (const auto& p : sessao.programas)
            if (p.nome == ajudante && p.pid != filho.pid()) neto = p;
    }
    ASSERT_TRUE(neto) << "o neto não apareceu na sessão";
    const win32::Alca neto_processo(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, neto->pid));

    std::map<DWORD, bool> descendentes;
    for (const auto& p : sessao.programas) descendentes[p.pid] = p.descendente;
    EXPECT_TRUE(descendentes.at(filho.pid()));
    EXPECT_TRUE(neto->descendente);
    EXPECT_EQ(descendentes.count(GetCurrentProcessId()), 0u);  // itself is no other program
    // The session's own programs, started before this one, are not.
    EXPECT_TRUE(std::any_of(descendentes.begin(), descendentes.end(), [](const auto& d) { return !d.second; }));

    // Its cmd ends with it.
    ASSERT_TRUE(neto_processo);
    TerminateProcess(neto_processo.get(), 0);
    WaitForSingleObject(neto_processo.get(), INFINITE);
}

#endif

// The program starts with its arguments; a start with no way to the user's
// unelevated rights (an elevated process with none of the user's unelevated
// programs beside it) is refused and starts nothing.
TEST(ShellIniciarSemElevacao, IniciaOProgramaComOsArgumentosOuNada) {
    apoio::PastaTemporaria pasta;
    const fs::path arquivo = pasta / "saida.txt";
    const auto inicio = nativa().shell->preparar_sem_elevacao({"explorer.exe"});
    const std::vector<std::string> argv = {apoio::ajudante_eco(), "gravar", utf8(arquivo), "com espaço", ""};
    if (inicio->impedimento() != Impedimento::nenhum) {
        EXPECT_THROW(inicio->iniciar(argv), ErroSistema);
        EXPECT_FALSE(fs::exists(arquivo));
        return;
    }
    inicio->iniciar(argv);
    ASSERT_TRUE(esperar_existir(arquivo));
    EXPECT_EQ(nativa().ambiente->ler_arquivo(arquivo), "636f6d2065737061c3a76f\n\n");
}

}  // namespace
}  // namespace plataforma
