/*
 * Checks the network repair through the fake shell, which records the elevated command instead of
 * running it.
 */
#include "antilag/reparo_rede.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"

namespace {

TEST(ReparoRede, AbreUmConsoleElevadoComOsPassosNaOrdem) {
    apoio::ComFakes f;
    EXPECT_TRUE(antilag::reparar_rede());
    ASSERT_EQ(f.fakes.shell.elevados().size(), 1u);
    const auto e = f.fakes.shell.elevados()[0];
    EXPECT_EQ(e[0], "cmd.exe");
    // A single & runs each step even when the one before it failed, and /k keeps the window open
    // to show the results.
    EXPECT_EQ(e[1],
              "/k title Korvana - reparando a rede & ipconfig /flushdns & ipconfig /release & ipconfig /renew & "
              "netsh winsock reset & netsh int ip reset & echo. & echo REINICIE O PC para concluir. & echo. & "
              "echo Pronto. Pode fechar esta janela.");

    // A refused elevation must come back as false.
    f.fakes.shell.aceitar_elevacao = false;
    EXPECT_FALSE(antilag::reparar_rede());
}

TEST(ReparoRede, ForaDoWindowsNaoFazNada) {
    apoio::ComFakes f(false);
    EXPECT_FALSE(antilag::reparar_rede());
    EXPECT_TRUE(f.fakes.shell.elevados().empty());
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

}  // namespace
