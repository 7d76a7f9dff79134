// The web view's profile folders: names that carry their owner, and the sweep
// that removes only those of runs that have ended.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/perfil_navegador.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace plataforma::perfil {
namespace {

TEST(PerfilNavegador, NomeLevaPidEInicioDoProcessoELeSoNomesAssim) {
    const Dono d{4242, 0x01db2f00aabbccddULL};
    EXPECT_EQ(nome(d), "4242-01db2f00aabbccdd");
    EXPECT_EQ(dono(nome(d)), d);
    EXPECT_EQ(dono(nome({4294967295u, 0})), (Dono{4294967295u, 0}));
    EXPECT_NE(nome({1, 2}), nome({1, 3}));  // a pid used again by a later process
    for (const std::string outro : {"", "4242", "4242-", "-01db2f00aabbccdd", "4242-01db2f00aabbccd",
                                    "4242-01db2f00aabbccddee", "4242-01DB2F00AABBCCDD", "04242-01db2f00aabbccdd",
                                    "42x2-01db2f00aabbccdd", "4242-01db2f00aabbccdg", "4294967296-0000000000000000",
                                    "+42-01db2f00aabbccdd", "EBWebView", "4242-01db2f00aabbccdd.tmp"})
        EXPECT_FALSE(dono(outro)) << outro;
}

TEST(PerfilNavegador, VarreduraRemoveSoPastasDeExecucoesQueTerminaram) {
    apoio::PastaTemporaria base;
    const Dono morto{10, 1}, vivo{11, 2}, reusado{10, 5};
    for (const Dono& d : {morto, vivo, reusado}) {
        std::filesystem::create_directories(base / nome(d) / "EBWebView" / "Default");
        std::ofstream(base / nome(d) / "EBWebView" / "Default" / "Cookies") << "x";
    }
    std::filesystem::create_directories(base / "outra-coisa");
    std::ofstream(base / nome({12, 3})) << "um arquivo, não uma pasta";

    std::vector<Dono> perguntados;
    const int removidas = varrer(base.caminho(), [&](const Dono& d) {
        perguntados.push_back(d);
        return d == vivo || d == reusado;
    });

    EXPECT_EQ(removidas, 1);
    EXPECT_FALSE(std::filesystem::exists(base / nome(morto)));
    EXPECT_TRUE(std::filesystem::exists(base / nome(vivo) / "EBWebView" / "Default" / "Cookies"));
    EXPECT_TRUE(std::filesystem::exists(base / nome(reusado)));
    EXPECT_TRUE(std::filesystem::exists(base / "outra-coisa"));
    EXPECT_TRUE(std::filesystem::exists(base / nome({12, 3})));
    EXPECT_EQ(perguntados.size(), 4u);  // the file too, named like a profile

    // A base folder that is not there yet is nothing to sweep.
    EXPECT_EQ(varrer(base / "ainda-nao", [](const Dono&) { return false; }), 0);
}

// Whether this process holds `pasta` open: on Windows so that no one else may
// delete it, elsewhere at all.
bool presa(const std::filesystem::path& pasta) {
#ifdef _WIN32
    const HANDLE h = CreateFileW(pasta.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
#else
    const auto alvo = std::filesystem::weakly_canonical(pasta);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code erro;
        if (std::filesystem::read_symlink(fd.path(), erro) == alvo) return true;
    }
    return false;
#endif
}

// The profile of a run still going is in use: the sweep opens nothing before
// it knows the run has ended, so while it asks, no profile is held.
TEST(PerfilNavegador, VarreduraNaoAbreUmPerfilAntesDeSaberQueSuaExecucaoTerminou) {
    apoio::PastaTemporaria base;
    const Dono morto{10, 1}, vivo{11, 2};
    for (const Dono& d : {morto, vivo}) apoio::escrever(base / nome(d) / "EBWebView" / "Cookies", "x");
    std::vector<std::string> presas;
    int perguntas = 0;
    EXPECT_EQ(varrer(base.caminho(),
                     [&](const Dono& d) {
                         ++perguntas;
                         for (const Dono& outro : {morto, vivo})
                             if (presa(base / nome(outro)))
                                 presas.push_back(nome(outro) + " ao perguntar de " + nome(d));
                         return d == vivo;
                     }),
              1);
    EXPECT_EQ(perguntas, 2);
    EXPECT_EQ(presas, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(base / nome(morto)));
    EXPECT_TRUE(std::filesystem::exists(base / nome(vivo) / "EBWebView" / "Cookies"));
}

// Any program of the user can plant a link where the sweep looks: what it
// points at stays, whether the link is named like a profile or lies inside one.
// The one inside goes as a link, and its profile with it, except under Wine,
// where a Unix link opens only as what it leads to and so stays, with its
// profile.
TEST(PerfilNavegador, VarreduraNaoSegueLigacoes) {
    apoio::PastaTemporaria base, alvo;
    std::ofstream(alvo / "precioso.txt") << "x";
    const Dono morto{10, 1}, plantado{13, 4};
    std::filesystem::create_directories(base / nome(morto));
    std::ofstream(base / nome(morto) / "Cookies") << "x";
    if (!apoio::ligar_pasta(alvo.caminho(), base / nome(morto) / "EBWebView") ||
        !apoio::ligar_pasta(alvo.caminho(), base / nome(plantado)))
        GTEST_SKIP() << "este sistema não cria ligações aqui";

    EXPECT_EQ(varrer(base.caminho(), [](const Dono&) { return false; }), apoio::sob_wine() ? 0 : 1);

    EXPECT_EQ(std::filesystem::exists(base / nome(morto)), apoio::sob_wine());
    EXPECT_FALSE(std::filesystem::exists(base / nome(morto) / "Cookies"));
    EXPECT_TRUE(std::filesystem::exists(alvo / "precioso.txt"));
}

}  // namespace
}  // namespace plataforma::perfil
