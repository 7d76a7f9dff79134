// Windows programs named without a folder (cmd, ping, powershell...) come
// from the system, never from the current folder or the program's own, where
// anything downloaded may lie; and a program started without this process's
// elevation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/eco.hpp"
#include "plataforma/ambiente.hpp"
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
    nativa().shell->iniciar_sem_elevacao({"cmd.exe", "/c", "mkdir", utf8(plantados.pasta() / "sem-elevacao")});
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

#endif

// Whatever the process's rights, the program starts with its arguments.
TEST(ShellIniciarSemElevacao, IniciaOProgramaComOsArgumentos) {
    apoio::PastaTemporaria pasta;
    const fs::path arquivo = pasta / "saida.txt";
    nativa().shell->iniciar_sem_elevacao({apoio::ajudante_eco(), "gravar", utf8(arquivo), "com espaço", ""});
    ASSERT_TRUE(esperar_existir(arquivo));
    EXPECT_EQ(nativa().ambiente->ler_arquivo(arquivo), "636f6d2065737061c3a76f\n\n");
}

}  // namespace
}  // namespace plataforma
