// The native system facility against the machine the tests run on.
#include "plataforma/sistema.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "apoio/copias.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using namespace std::chrono_literals;

plataforma::Sistema& sistema() { return *plataforma::nativa().sistema; }

// Processor time this process has used, in seconds, as its system counts it.
double tempo_de_cpu_proprio() {
#ifdef _WIN32
    // GetProcessTimes fills four values and needs a place for each, although only kernel and user
    // time are summed.
    FILETIME criado, fim, nucleo, usuario;
    GetProcessTimes(GetCurrentProcess(), &criado, &fim, &nucleo, &usuario);
    const auto s = [](const FILETIME& t) {
        // A FILETIME counts units of 100 ns in two 32-bit halves. The high half is widened before
        // the shift, since shifting a 32-bit value by 32 is undefined. A low half of 3,000,000
        // with a high half of 0 gives 0.3 seconds.
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return s(nucleo) + s(usuario);
#else
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(r.ru_utime) + s(r.ru_stime);
#endif
}

std::string raiz() { return plataforma::nativa().windows ? "C:\\" : "/"; }

TEST(SistemaNativo, FiguresAreSane) {
    auto& s = sistema();

    const auto t1 = s.tempos_cpu();
    EXPECT_GT(t1.total, 0);
    EXPECT_GE(t1.ocioso, 0);
    EXPECT_LE(t1.ocioso, t1.total);
    // This first result is dropped; the range is checked on the second call, which has an earlier
    // one behind it.
    s.carga_cpu();
    const double carga = s.carga_cpu();
    EXPECT_GE(carga, 0.0);
    EXPECT_LE(carga, 100.0);

    const auto m = s.memoria();
    EXPECT_GT(m.total, 64ull << 20);
    EXPECT_LE(m.disponivel, m.total);
    // Exact equality: used memory is whatever is not available, not a separately measured figure
    // that could drift from the other two.
    EXPECT_EQ(m.usada, m.total - m.disponivel);
    // Both bounds are strict because a running machine has some memory in use and some left. The
    // disk check below allows 0 and 100, since a volume can be empty or full.
    EXPECT_GT(m.percentual, 0.0);
    EXPECT_LT(m.percentual, 100.0);

    const auto d = s.uso_disco(raiz());
    EXPECT_GT(d.total, 0u);
    EXPECT_LE(d.livre, d.total);
    EXPECT_GE(d.percentual, 0.0);
    EXPECT_LE(d.percentual, 100.0);

    const double agora =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // 1e9 seconds after the epoch falls in 2001, so an uptime returned in place of a boot date
    // would fail here.
    EXPECT_GT(s.hora_boot(), 1e9);
    EXPECT_LT(s.hora_boot(), agora);

    const auto logicos = s.nucleos_logicos();
    ASSERT_TRUE(logicos.has_value());
    EXPECT_GE(*logicos, 1);
    // The physical count may be unavailable and is then not checked, while the logical count is
    // required. The battery below is optional in the same way.
    if (const auto fisicos = s.nucleos_fisicos()) {
        EXPECT_GE(*fisicos, 1);
        EXPECT_LE(*fisicos, *logicos);
    }
    if (const auto b = s.bateria()) {
        EXPECT_GE(b->percentual, 0.0);
        EXPECT_LE(b->percentual, 100.0);
    }
    EXPECT_FALSE(s.nome_host().empty());
    EXPECT_FALSE(s.tipo_maquina().empty());
    EXPECT_FALSE(s.descricao_so().empty());

    const auto r1 = s.contadores_rede();
    const auto r2 = s.contadores_rede();
    // The counters are running totals, so they may stand still between two calls but must not go
    // down.
    EXPECT_GE(r2.recebidos, r1.recebidos);
    EXPECT_GE(r2.enviados, r1.enviados);
}

TEST(SistemaNativo, DiskOfAMissingPathIsASystemError) {
    const std::string falta = plataforma::nativa().windows ? "Q:\\nao\\existe\\" : "/nao/existe/mesmo";
    EXPECT_THROW(sistema().uso_disco(falta), plataforma::ErroSistema);
}

TEST(SistemaNativo, OwnProcessIsListedWithNameMemoryAndCpu) {
    auto& s = sistema();
    auto& ambiente = *plataforma::nativa().ambiente;
    const std::uint32_t eu = ambiente.pid();
    const std::string nome = plataforma::utf8(ambiente.executavel().filename());

    const auto ids = s.pids();
    EXPECT_NE(std::find(ids.begin(), ids.end(), eu), ids.end());

    // Each call walks the process list afresh and returns a copy of this process's entry. If the
    // entry is missing, the failure is recorded and an empty reading returned, so the lambda still
    // has a value to give.
    auto proprio = [&] {
        for (auto& p : s.processos())
            if (p.pid == eu) return p;
        ADD_FAILURE() << "own process not in the walk";
        return plataforma::LeituraProcesso{};
    };
    // Keep one processor busy for 0.3 s of this process's own processor
    // time, so the next reading of this process shows it. A loaded machine
    // gives the loop only part of a processor: the reading is compared with
    // the share this process measured for itself over the same span.
    const double cpu_antes = tempo_de_cpu_proprio();
    const auto antes = std::chrono::steady_clock::now();
    // The result is not needed: this walk marks the start of the span that the next reading's
    // processor share covers.
    proprio();
    // volatile keeps the compiler from removing the additions as unused work.
    volatile std::uint64_t n = 0;
    while (tempo_de_cpu_proprio() - cpu_antes < 0.3) n = n + 1;
    const auto p = proprio();
    // With 0.3 s of processor time over 0.6 s of clock time the share is 50, and the checks below
    // accept a reading between 25 and 100.
    const double parcela = 100.0 * (tempo_de_cpu_proprio() - cpu_antes) /
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count();
    // The test program's name is longer than the 15 bytes Linux keeps.
    EXPECT_EQ(p.nome, nome);
    ASSERT_TRUE(p.memoria.has_value());
    EXPECT_GT(*p.memoria, 1u << 20);
    EXPECT_GT(p.cpu, parcela / 2) << "medido por este processo: " << parcela;
    EXPECT_LT(p.cpu, parcela * 2) << "medido por este processo: " << parcela;

    const auto nomes = s.nomes_processos();
    EXPECT_TRUE(std::any_of(nomes.begin(), nomes.end(), [&](const auto& q) { return q.pid == eu && q.nome == nome; }));
}

TEST(SistemaNativo, ChildIsTerminatedAndWaitedFor) {
    auto& s = sistema();
    apoio::CopiasDormindo copia("filho-");
    copia.iniciar(1);
    const auto ids = copia.pids();
    ASSERT_EQ(ids.size(), 1u);
    const std::uint32_t pid = ids[0];

    // esperar returns the ids still running when the time is up, so getting the pid back shows the
    // child was alive before the signal.
    EXPECT_EQ(s.esperar({pid}, 50ms), std::vector<std::uint32_t>{pid});
    EXPECT_TRUE(s.sinalizar(pid, plataforma::Sinal::terminar));
    // An empty list means that no process was left running within the limit.
    EXPECT_TRUE(s.esperar({pid}, 10s).empty());
    EXPECT_TRUE(copia.terminaram(10s));
    EXPECT_TRUE(copia.pids().empty());
}

TEST(SistemaNativo, GoneProcessCannotBeSignalled) {
    auto& s = sistema();
    apoio::CopiasDormindo copia("morto-");
    copia.iniciar(1);
    // The pid is kept from before the kill, because the later calls need the id of a process that
    // has ended.
    const std::uint32_t pid = copia.pids().at(0);
    ASSERT_TRUE(s.sinalizar(pid, plataforma::Sinal::matar));
    // The end must be confirmed first; a process still on its way out could accept the second
    // signal.
    ASSERT_TRUE(copia.terminaram(10s));
    EXPECT_FALSE(s.sinalizar(pid, plataforma::Sinal::matar));
    // A process already gone counts as finished, so it is not reported as still running.
    EXPECT_TRUE(s.esperar({pid}, 1s).empty());
}

}  // namespace
