/*
 * Checks which programs are listed as using the network, which are offered for a higher priority,
 * and how the raise reports its results. Most tests fill the fake system's tables of processes,
 * sockets and counters, which are tied together by process id, then call a function and compare
 * its JSON. The tables are read again on each call, so a test can change them in between. The last
 * test, built only off Windows, uses the real system: a child process opens a connection in its
 * own network namespace and must find itself in the list.
 */
#include "antilag/programas.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

#include "apoio/apoio.hpp"
#include "plataforma/erro.hpp"

namespace {

using plataforma::ConexaoRede;
using plataforma::ContadoresIo;

class ProgramasNaRede : public ::testing::Test {
protected:
    apoio::ComFakes f;
    // Refers into the member above, which therefore has to be declared first.
    plataforma::fake::SistemaFake& sis = f.fakes.sistema;
};

TEST_F(ProgramasNaRede, ContaConexoesComOutrasMaquinasPorNomeESomaOEntradaESaida) {
    // Processes 10 and 11 differ only in the case of their names and form one group, shown under
    // the first spelling.
    sis.lista = {{10, "Chrome.exe", 1, 0}, {11, "chrome.EXE", 1, 0}, {20, "svchost.exe", 1, 0},
                 {30, "jogo.exe", 1, 0},   {40, "fechado.exe", 1, 0}, {50, "semio.exe", 1, 0}};
    // The three counters of each process are added up, and then those of its group: 100 + 20 + 3 +
    // 1000 gives the 1123 expected for Chrome.
    sis.io = {{10, {100, 20, 3}}, {11, {1000, 0, 0}}, {20, {5, 5, 0}}, {30, {7, 0, 0}}, {40, {1, 1, 1}}};
    // Its counters have values but reading them is refused. That drops the whole program, although
    // its three connections would tie for first place.
    sis.recusam_io = {40};
    sis.soquetes = {
        {30, "52.1.2.3"},                                    // the game first: groups keep that order on ties
        {10, "142.250.1.1"}, {11, "2800:3f0::1"}, {10, "192.168.0.10"},  // the local network counts
        {10, "127.0.0.1"}, {10, "::1"}, {10, "::"}, {10, "0.0.0.0"}, {10, ""},  // this machine or no peer
        {0, "8.8.8.8"},                                      // no owner
        {20, "20.1.1.1"},
        {40, "1.2.3.4"}, {40, "1.2.3.5"}, {40, "1.2.3.6"},   // counters closed to us: left out
        {50, "9.9.9.9"},                                     // no counters on this system: io 0
        {99, "9.9.9.9"},                                     // ended meanwhile
    };
    // Ordered by the number of connections, not by I/O: the game, with 7 bytes, comes before
    // svchost, with 10. A protected program is listed and marked, not hidden.
    EXPECT_EQ(antilag::apps_na_internet(), Json::parse(R"([
        {"nome": "Chrome.exe", "conexoes": 3, "io": 1123, "protegido": false},
        {"nome": "jogo.exe", "conexoes": 1, "io": 7, "protegido": false},
        {"nome": "svchost.exe", "conexoes": 1, "io": 10, "protegido": true},
        {"nome": "semio.exe", "conexoes": 1, "io": 0, "protegido": false}
    ])"));
}

TEST_F(ProgramasNaRede, ListaNoMaximo25ProgramasEDesempataPelaOrdemDeChegada) {
    for (std::uint32_t i = 1; i <= 30; ++i) {
        sis.lista.push_back({i, "p" + std::to_string(i) + ".exe", 1, 0});
        // Process i gets i % 3 connections, so the ten multiples of 3 get none and 20 programs
        // remain.
        for (std::uint32_t k = 0; k < (i % 3); ++k) sis.soquetes.push_back({i, "1.1.1." + std::to_string(k)});
    }
    const Json r = antilag::apps_na_internet();
    ASSERT_EQ(r.size(), 20u);  // the ten with no connection never qualify
    sis.soquetes.clear();
    // Now all 30 qualify, the odd ids with two connections and the even ones with one. The limit
    // of 25 keeps the 15 odd ones and then the first ten even ones, p2 to p20.
    for (std::uint32_t i = 1; i <= 30; ++i)
        for (std::uint32_t k = 0; k <= (i % 2); ++k) sis.soquetes.push_back({i, "1.1.1." + std::to_string(k)});
    const Json t = antilag::apps_na_internet();
    ASSERT_EQ(t.size(), 25u);
    std::vector<std::string> nomes;
    for (const auto& p : t) nomes.push_back(p["nome"]);
    EXPECT_EQ(nomes[0], "p1.exe");
    EXPECT_EQ(nomes[14], "p29.exe");  // the 15 with two connections, in order of arrival
    EXPECT_EQ(nomes[15], "p2.exe");
    EXPECT_EQ(nomes[24], "p20.exe");
}

TEST_F(ProgramasNaRede, ListagemRecusadaDaListaVazia) {
    sis.lista = {{10, "a.exe", 1, 0}};
    sis.soquetes = {{10, "1.1.1.1"}};
    // The refusal must not escape as an exception; the caller sees an empty list.
    sis.erro_conexoes = plataforma::ErroSistema(5, "[WinError 5] Acesso negado", true);
    EXPECT_EQ(antilag::apps_na_internet(), Json::array());
}

TEST_F(ProgramasNaRede, CandidatosAPrioridadeSaoOsGrandesUmPorNomeSemOsProtegidos) {
    constexpr std::uint64_t MIB = 1024 * 1024;
    // The limit of 150 MiB is inclusive, so one byte less is out. Size is checked before names are
    // merged, which is why the small editor does not hide the large one. Processes with no name or
    // with unknown memory are left out.
    sis.lista = {
        {90, "Jogo.exe", 900 * MIB, 0},        {30, "jogo.exe", 400 * MIB, 0},  // the lower pid wins its name
        {5, "editor.exe", 150 * MIB - 1, 0},  {6, "Editor.exe", 150 * MIB, 0},  // a small one does not take the name
        {7, "csrss.exe", 2000 * MIB, 0},      {8, "", 2000 * MIB, 0},
        {9, "negado.exe", std::nullopt, 0},   {10, "empate.exe", 400 * MIB, 0},
    };
    // Largest first. The two at 400 MiB, or 419430400 bytes, tie, and process 10 comes before
    // process 30 although it stands later in the table.
    EXPECT_EQ(antilag::processos_para_prioridade(), Json::parse(R"([
        {"nome": "empate.exe", "mem": 419430400},
        {"nome": "jogo.exe", "mem": 419430400},
        {"nome": "Editor.exe", "mem": 157286400}
    ])"));
    sis.lista.clear();
    // Sizes run from 201 to 225 MiB, so all 25 qualify and the cut to 20 drops the five smallest,
    // p1 to p5.
    for (std::uint32_t i = 1; i <= 25; ++i) sis.lista.push_back({i, "p" + std::to_string(i), (200 + i) * MIB, 0});
    const Json r = antilag::processos_para_prioridade();
    ASSERT_EQ(r.size(), 20u);
    EXPECT_EQ(r[0]["nome"], "p25");
    EXPECT_EQ(r[19]["nome"], "p6");
}

TEST_F(ProgramasNaRede, PrioridadeAltaEmTodosOsProcessosDoNomeContandoAsRecusas) {
    sis.lista = {{10, "Jogo.exe", 1, 0}, {11, "jogo.EXE", 1, 0}, {12, "outro.exe", 1, 0}, {13, "svchost.exe", 1, 0}};
    sis.recusam_prioridade = {11};
    // One success is enough for ok; the refused process shows only in the failures.
    EXPECT_EQ(antilag::prioridade_alta("JOGO.exe"), (Json{{"ok", true}, {"feitos", 1}, {"falhas", 1}}));
    EXPECT_EQ(sis.elevados, std::vector<std::uint32_t>{10});
    EXPECT_EQ(antilag::prioridade_alta("nenhum.exe"), (Json{{"ok", false}, {"feitos", 0}, {"falhas", 0}}));
    // The protected list only keeps a name out of the offers; what the system allows is done.
    EXPECT_EQ(antilag::prioridade_alta("SvcHost.exe"), (Json{{"ok", true}, {"feitos", 1}, {"falhas", 0}}));
    // The fake keeps adding to this list, so it holds the raises of both successful calls.
    EXPECT_EQ(sis.elevados, (std::vector<std::uint32_t>{10, 13}));
}

#ifndef _WIN32
// Runs `corpo` in a child process in a network namespace of its own, where lo
// holds 10.77.0.1 and nothing else lives; the child's text comes back.
// nullopt when this system does not let us make the namespace.
std::optional<std::string> num_namespace_de_rede(const std::function<std::string()>& corpo) {
    int canal[2];
    if (::pipe(canal) != 0) return std::nullopt;
    const pid_t filho = ::fork();
    // The child leaves only through _exit, so it never returns into the test runner or flushes
    // output buffers copied from the parent.
    if (filho == 0) {
        ::close(canal[0]);
        // 77 is the one code the parent turns into "not possible here". The other codes make the
        // test fail.
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq ifr{};
        std::strcpy(ifr.ifr_name, "lo");
        auto* a = reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, "10.77.0.1", &a->sin_addr);
        // A new namespace starts with lo down, so it gets its address here and is brought up just
        // after.
        if (::ioctl(s, SIOCSIFADDR, &ifr) != 0) ::_exit(78);
        ifr.ifr_flags = IFF_UP | IFF_RUNNING;
        if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) ::_exit(78);
        ::close(s);
        const std::string texto = corpo();
        const ssize_t escrito = ::write(canal[1], texto.data(), texto.size());
        ::_exit(escrito == static_cast<ssize_t>(texto.size()) ? 0 : 79);
    }
    ::close(canal[1]);
    std::string texto;
    char bloco[4096];
    // The read ends only when every write end is closed, which is why the parent closes its own
    // first. Reading before waiting also keeps a long text from blocking the child on a full pipe.
    for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;) texto.append(bloco, static_cast<size_t>(n));
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(filho, &estado, 0);
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 77) return std::nullopt;
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
    return texto;
}

TEST(ProgramasNaRedeLinux, AchaEsteProcessoComAConexaoQueAbriu) {
    const auto saida = num_namespace_de_rede([] {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, "10.77.0.1", &a.sin_addr);
        const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t n = sizeof a;
        // The port is left at 0, so the system picks a free one, and getsockname then fetches it
        // for the connect. A failure returns a plain word that is not JSON, so the parse in the
        // parent fails and the test with it.
        if (::bind(escuta, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(escuta, 1) != 0) return std::string("bind");
        ::getsockname(escuta, reinterpret_cast<sockaddr*>(&a), &n);
        const int cliente = ::socket(AF_INET, SOCK_STREAM, 0);
        // The connection completes in the listener's queue, so a single thread can connect first
        // and accept afterwards.
        if (::connect(cliente, reinterpret_cast<sockaddr*>(&a), n) != 0) return std::string("connect");
        const int aceito = ::accept(escuta, nullptr, nullptr);
        if (::write(cliente, "oi", 2) != 2) return std::string("write");
        char b[2];
        if (::read(aceito, b, 2) != 2) return std::string("read");
        // Runs in the child, where the sockets are still open and the namespace is visible.
        return antilag::apps_na_internet().dump();
    });
    if (!saida) GTEST_SKIP() << "sem permissão para criar um namespace de rede";
    const Json lista = Json::parse(*saida);
    ASSERT_EQ(lista.size(), 1u) << *saida;
    // This is the name of the test executable, so renaming that breaks the check.
    EXPECT_EQ(lista[0]["nome"], "testes_antilag");
    EXPECT_EQ(lista[0]["conexoes"], 2);  // both ends of the connection; the listening socket does not count
    EXPECT_GT(lista[0]["io"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(lista[0]["protegido"], false);
}
#endif

}  // namespace
