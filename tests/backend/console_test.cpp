#include "backend/console.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/eco.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using backend::abrir_console;

constexpr const char* FIM = " & echo. & echo Pronto. Pode fechar esta janela.";

TEST(Console, SemElevacaoAbreCmdNumConsoleProprio) {
    apoio::ComFakes f;
    EXPECT_TRUE(abrir_console(R"(winget upgrade --id "Foo.Bar" --exact & echo fim)", "Korvana - atualizando programas"));
    const auto soltos = f.fakes.executor.soltos();
    ASSERT_EQ(soltos.size(), 1u);
    EXPECT_EQ(soltos[0].first, std::string("cmd.exe /k title Korvana - atualizando programas & "
                                           R"(winget upgrade --id "Foo.Bar" --exact & echo fim)") + FIM);
    EXPECT_TRUE(soltos[0].second);
    EXPECT_TRUE(f.fakes.shell.elevados().empty());
}

TEST(Console, ElevadoPedeRunasAoShell) {
    apoio::ComFakes f;
    EXPECT_TRUE(abrir_console("sfc /scannow", "Korvana - reparo do Windows", true));
    const std::vector<std::vector<std::string>> esperado = {
        {"cmd.exe", std::string("/k title Korvana - reparo do Windows & sfc /scannow") + FIM, ""}};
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

    std::string texto;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limite) {
        std::ifstream arquivo(saida, std::ios::binary);
        std::stringstream s;
        s << arquivo.rdbuf();
        texto = s.str();
        if (std::count(texto.begin(), texto.end(), '\n') >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(apoio::ecoados(texto), (std::vector<std::string>{"Foo.Bar", "a & b", "simples"}));
}

INSTANTIATE_TEST_SUITE_P(ComESemElevacao, ConsoleNativo, ::testing::Bool());

}  // namespace
