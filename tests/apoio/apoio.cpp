#include "apoio/apoio.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "apoio/porta.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/modulo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace apoio {

namespace {
std::filesystem::path& pasta_das_temporarias() {
    static std::filesystem::path pasta;
    return pasta;
}

#ifdef _WIN32
// Wine's own calls make no symbolic link, and where one is, they open and
// remove what it leads to in its place. Links are made, and the folders that
// hold them removed, by Unix programs, which Wine starts as any other but
// gives no handle to wait on: what one does is awaited where it shows.

template <typename F>
F funcao_do_wine(const char* nome) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), nome)));
}

std::string caminho_unix(const std::filesystem::path& caminho) {
    static const auto para_unix = funcao_do_wine<char*(CDECL*)(LPCWSTR)>("wine_get_unix_file_name");
    char* nome = para_unix ? para_unix(caminho.c_str()) : nullptr;
    const std::string r = nome ? nome : "";
    if (nome) HeapFree(GetProcessHeap(), 0, nome);
    return r;
}

// Runs the Unix program `argv` (its name as under /bin) and waits until
// `caminho` is there, or is gone (`existir`); false when it never is so.
bool rodar_no_unix(const std::vector<std::string>& argv, const std::filesystem::path& caminho, bool existir) {
    static const auto para_windows = funcao_do_wine<WCHAR*(CDECL*)(LPCSTR)>("wine_get_dos_file_name");
    WCHAR* programa = para_windows ? para_windows(("/bin/" + argv.at(0)).c_str()) : nullptr;
    if (!programa) return false;
    const std::wstring nome_programa = programa;
    HeapFree(GetProcessHeap(), 0, programa);
    const HANDLE aviso = FindFirstChangeNotificationW(caminho.parent_path().c_str(), FALSE,
                                                      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    if (aviso == INVALID_HANDLE_VALUE) return false;
    std::wstring linha = plataforma::caminho(plataforma::juntar_linha_comando(argv)).wstring();
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION processo{};
    bool feito = false;
    if (CreateProcessW(nome_programa.c_str(), linha.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                       &processo)) {
        for (const HANDLE h : {processo.hProcess, processo.hThread})
            if (h) CloseHandle(h);
        // The limit only ends the wait for a program that failed.
        while (!(feito = (GetFileAttributesW(caminho.c_str()) != INVALID_FILE_ATTRIBUTES) == existir) &&
               WaitForSingleObject(aviso, 120000) == WAIT_OBJECT_0)
            FindNextChangeNotification(aviso);
    }
    FindCloseChangeNotification(aviso);
    return feito;
}

// The links made so, for their temporary folders to be removed so too.
std::mutex mutex_ligacoes_unix;
std::vector<std::filesystem::path> ligacoes_unix;

bool ligar_no_unix(const std::filesystem::path& alvo, const std::filesystem::path& ligacao) {
    const std::string de = caminho_unix(ligacao), para = caminho_unix(alvo);
    if (de.empty() || para.empty()) return false;
    {
        const std::lock_guard trava(mutex_ligacoes_unix);
        ligacoes_unix.push_back(ligacao);
    }
    if (rodar_no_unix({"ln", "-s", "--", para, de}, ligacao, true)) return true;
    ADD_FAILURE() << "o ln do Unix não fez a ligação " << ligacao;
    return false;
}

// Whether a link made so lies in `pasta`, which then goes as it does.
bool tem_ligacao_unix(const std::filesystem::path& pasta) {
    const std::lock_guard trava(mutex_ligacoes_unix);
    const std::wstring dentro = pasta.native() + L"\\";
    return std::erase_if(ligacoes_unix, [&](const std::filesystem::path& l) {
               return l.native().compare(0, dentro.size(), dentro) == 0;
           }) > 0;
}
#endif
}  // namespace

void pastas_temporarias_em(const std::filesystem::path& pasta) { pasta_das_temporarias() = pasta; }

PastaTemporaria::PastaTemporaria() {
    static std::atomic<unsigned> contador{0};
    std::random_device rd;
    const auto unico = std::to_string(rd()) + "-" + std::to_string(contador++);
    const auto& dentro = pasta_das_temporarias();
    caminho_ = (dentro.empty() ? std::filesystem::temp_directory_path() : dentro) / ("korvana-teste-" + unico);
    std::filesystem::create_directories(caminho_);
}

PastaTemporaria::~PastaTemporaria() {
#ifdef _WIN32
    if (tem_ligacao_unix(caminho_) && !rodar_no_unix({"rm", "-rf", "--", caminho_unix(caminho_)}, caminho_, false))
        ADD_FAILURE() << "o rm do Unix não removeu " << caminho_;
#endif
    std::error_code ignorado;
    std::filesystem::remove_all(caminho_, ignorado);
}

bool sob_wine() {
#ifdef _WIN32
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
#else
    return false;
#endif
}

bool ligar_pasta(const std::filesystem::path& alvo, const std::filesystem::path& ligacao) {
#ifdef _WIN32
    if (sob_wine()) return ligar_no_unix(alvo, ligacao);
    const auto& nativa = plataforma::nativa();
    auto feita = [&] { return nativa.ambiente->e_ligacao(ligacao) && std::filesystem::exists(ligacao); };
    nativa.executor->executar({"cmd", "/c", "mklink", "/J", plataforma::utf8(ligacao), plataforma::utf8(alvo)},
                              std::chrono::seconds(30));
    if (feita()) return true;
    CreateSymbolicLinkW(ligacao.c_str(), alvo.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return feita();
#else
    std::error_code erro;
    std::filesystem::create_directory_symlink(alvo, ligacao, erro);
    return !erro;
#endif
}

bool ligar_arquivo(const std::filesystem::path& alvo, const std::filesystem::path& ligacao) {
#ifdef _WIN32
    if (sob_wine()) return ligar_no_unix(alvo, ligacao);
    return CreateSymbolicLinkW(ligacao.c_str(), alvo.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           plataforma::nativa().ambiente->e_ligacao(ligacao);
#else
    std::error_code erro;
    std::filesystem::create_symlink(alvo, ligacao, erro);
    return !erro;
#endif
}

ValoresPorChave registro_do_modo_jogo() {
    ValoresPorChave r;
    for (const char* c : {backend::REG_GAMEBAR, backend::REG_CAPTURA, backend::REG_DVR})
        r[c] = plataforma::atual().registro->valores(plataforma::Raiz::usuario_atual, c).value_or(ValoresPorChave::mapped_type{});
    return r;
}

ComFakes::ComFakes(bool windows, bool com_registro) {
    fakes.ambiente.variaveis["APPDATA"] = plataforma::utf8(appdata.caminho());
    fakes.ambiente.pessoal = appdata.caminho() / "pessoal";
    plataforma::instalar(fakes.plataforma(windows, com_registro));
    backend::preparar();
}

ComFakes::~ComFakes() {
    // Background work reaches the platform through the fakes: none may be
    // left when they go.
    if (!sem_fundo()) ADD_FAILURE() << "trabalho em fundo ainda rodando quando os fakes iam embora";
    plataforma::instalar(plataforma::nativa());
    backend::preparar();
}

void escrever(const std::filesystem::path& arquivo, const std::string& bytes) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << bytes;
}

std::string ler(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace apoio
