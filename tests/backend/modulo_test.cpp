/*
 * Checks the data paths, the platform flag, the list of protected process names and the shell
 * helpers, mostly on the fakes that ComFakes holds in place for one test. The question about the
 * folder before set-up needs a process in which set-up has not run, so that case is disabled here
 * and a second test starts it in a copy of this program.
 */
#include "backend/modulo.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "apoio/apoio.hpp"
#include "apoio/copias.hpp"
#include "backend/shell.hpp"

namespace {

using namespace std::chrono_literals;

// Runs in a copy of its own, where nothing has set the module up yet.
TEST(ModuloCopia, DISABLED_PastaPedidaAntesDaPreparacao) {
    // Asked before preparar on purpose: the first answer must already be right, and the settings
    // file named after set-up must lie in that same folder.
    const auto pasta = backend::PASTA_DADOS();
    EXPECT_EQ(pasta.filename(), "Korvana");
    backend::preparar();
    EXPECT_EQ(backend::ARQ_CONFIG(), pasta / "config.json");
}

TEST(Modulo, PastaPedidaAntesDaPreparacaoNaoTrava) {
    // The 60 s limit turns a deadlock into a failed check instead of a hung run. expirou tells
    // that apart from a wrong answer, which shows in the exit code.
    const auto copia = apoio::rodar_este_teste("ModuloCopia.DISABLED_PastaPedidaAntesDaPreparacao", {}, 60s);
    EXPECT_FALSE(copia.expirou) << "a primeira pergunta pela pasta travou";
    EXPECT_EQ(copia.codigo, 0) << copia.saida;
}

TEST(Modulo, LoadsWithoutARegistry) {
    apoio::ComFakes f(/*windows=*/true, /*com_registro=*/false);
    EXPECT_TRUE(backend::WINDOWS());
    EXPECT_EQ(plataforma::atual().registro, nullptr);
    EXPECT_EQ(backend::ARQ_CONFIG(), f.appdata.caminho() / "Korvana" / "config.json");
}

TEST(Modulo, ProtectedNamesAreLowerCaseAndHoldTheSystemProcesses) {
    EXPECT_EQ(backend::PROTEGIDOS.size(), 33u);
    for (const auto& nome : backend::PROTEGIDOS)
        for (char c : nome) EXPECT_FALSE(c >= 'A' && c <= 'Z') << nome;
    for (const char* nome : {"explorer.exe", "system idle process", "memory compression", "msedgewebview2.exe"})
        EXPECT_TRUE(backend::PROTEGIDOS.count(nome)) << nome;
}

TEST(Shell, OpensOnlyOnWindowsAndPassesTheShellsRefusalOn) {
    {
        apoio::ComFakes f(/*windows=*/false);
        EXPECT_FALSE(backend::abrir("ms-settings:display"));
        EXPECT_TRUE(f.fakes.shell.abertos().empty());
    }
    apoio::ComFakes f;
    EXPECT_TRUE(backend::abrir("ms-settings:display"));
    EXPECT_EQ(f.fakes.shell.abertos(), std::vector<std::string>{"ms-settings:display"});
    f.fakes.shell.recusar = "C:\\nada.exe";
    EXPECT_THROW(backend::abrir("C:\\nada.exe"), plataforma::ErroSistema);
}

TEST(Shell, AdminFollowsTheShellAndAFailingCheckIsFalse) {
    apoio::ComFakes f;
    EXPECT_FALSE(backend::is_admin());
    f.fakes.shell.admin = true;
    EXPECT_TRUE(backend::is_admin());
}

}  // namespace
