#include "backend/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/eco.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using backend::abrir_console;

constexpr const char* FIM = " & echo. & echo Pronto. Pode fechar esta janela.";

// cmd finds a program named without a folder in its current folder first:
// every console starts in the system folder, the one the system reports.
TEST(Console, SemElevacaoAbreCmdNumConsoleProprioNaPastaDoSistema) {
    apoio::ComFakes f;
    f.fakes.ambiente.sistema = "D:\\Win\\System32";
    EXPECT_TRUE(abrir_console(R"(winget upgrade --id "Foo.Bar" --exact & echo fim)", "Korvana - atualizando programas"));
    const auto soltos = f.fakes.executor.soltos();
    ASSERT_EQ(soltos.size(), 1u);
    EXPECT_EQ(soltos[0].first, std::string("cmd.exe /k title Korvana - atualizando programas & "
                                           R"(winget upgrade --id "Foo.Bar" --exact & echo fim)") + FIM);
    EXPECT_TRUE(soltos[0].second);
    EXPECT_EQ(f.fakes.executor.pastas_soltos(), std::vector<std::string>{"D:\\Win\\System32"});
    EXPECT_TRUE(f.fakes.shell.elevados().empty());
}

TEST(Console, ElevadoPedeRunasAoShellNaPastaDoSistema) {
    apoio::ComFakes f;
    f.fakes.ambiente.sistema = "D:\\Win\\System32";
    EXPECT_TRUE(abrir_console("sfc /scannow", "Korvana - reparo do Windows", true));
    const std::vector<std::vector<std::string>> esperado = {
        {"cmd.exe", std::string("/k title Korvana - reparo do Windows & sfc /scannow") + FIM, "D:\\Win\\System32"}};
    EXPECT_EQ(f.fakes.shell.elevados(), esperado);
    EXPECT_TRUE(f.fakes.executor.soltos().empty());

    f.fakes.shell.aceitar_elevacao = false;  // the user said no
    EXPECT_FALSE(abrir_console("sfc /scannow", "Korvana - reparo do Windows", true));
}

TEST(Console, ForaDoWindowsNadaAbre) {
    apoio::ComFakes f(false);
    EXPECT_FALSE(abrir_console("echo a", "Korvana - x"));
    EXPECT_FALSE(abrir_console("echo a", "Korvana - x", true));
    EXPECT_TRUE(f.fakes.executor.soltos().empty());
    EXPECT_TRUE(f.fakes.shell.elevados().empty());
}

TEST(Console, FalhaAoCriarOConsoleChegaAoChamador) {
    apoio::ComFakes f;
    f.fakes.executor.recusar_solto = "cmd.exe";
    EXPECT_THROW(abrir_console("echo a", "Korvana - x"), plataforma::ErroSistema);
}

// What a console wrote to `arquivo`, once it holds `linhas` lines (or the
// time allowed has run out).
std::string esperar_linhas(const fs::path& arquivo, long linhas) {
    std::string texto;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
        std::ifstream entrada(arquivo, std::ios::binary);
        std::stringstream s;
        s << entrada.rdbuf();
        texto = s.str();
        if (std::count(texto.begin(), texto.end(), '\n') >= linhas) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return texto;
}

// The real cmd: the program it runs must receive exactly the words written,
// quotes and '&' inside quotes included.
class ConsoleNativo : public ::testing::TestWithParam<bool> {};

TEST_P(ConsoleNativo, CmdEntregaAsPalavrasExatasAoPrograma) {
    if (!plataforma::nativa().windows) {
        EXPECT_FALSE(abrir_console("echo a", "Korvana - teste", GetParam()));
        return;
    }
    apoio::PastaTemporaria pasta;
    const fs::path saida = pasta / "saida.txt";
    // The console ends itself once the program has written its answer.
    const std::string comando = "\"" + apoio::ajudante_eco() + R"(" eco "Foo.Bar" "a & b" simples > ")" +
                                plataforma::utf8(saida) + "\" & exit";
    ASSERT_TRUE(abrir_console(comando, "Korvana - teste", GetParam()));
    EXPECT_EQ(apoio::ecoados(esperar_linhas(saida, 3)), (std::vector<std::string>{"Foo.Bar", "a & b", "simples"}));
}

// Started from a folder where anything may lie, the console works in the
// system folder all the same, so that the tools it names are the system's.
TEST_P(ConsoleNativo, ComecaNaPastaDoSistema) {
    if (!plataforma::nativa().windows) GTEST_SKIP() << "consoles só no Windows";
    apoio::PastaTemporaria pasta;
    const fs::path saida = pasta / "pasta.txt";
    const fs::path antes = fs::current_path();
    fs::current_path(pasta.caminho());
    bool aberto = false;
    try {
        aberto = abrir_console("cd > \"" + plataforma::utf8(saida) + "\" & exit", "Korvana - teste", GetParam());
    } catch (...) {
        fs::current_path(antes);
        throw;
    }
    fs::current_path(antes);
    ASSERT_TRUE(aberto);
    std::string texto = esperar_linhas(saida, 1);
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
    ASSERT_FALSE(texto.empty());
    std::error_code erro;
    EXPECT_TRUE(fs::equivalent(plataforma::caminho(texto), plataforma::nativa().ambiente->pasta_sistema(), erro))
        << texto;
}

INSTANTIATE_TEST_SUITE_P(ComESemElevacao, ConsoleNativo, ::testing::Bool());

}  // namespace
