/*
 * Tests listing processes in groups by name, ending them by name and trimming their memory. Most
 * cases fill the fake system's process list, call the backend and then read what the fake
 * recorded: signals, waits, trims and the list that is left. The last ones work on real sleeping
 * copies of this program, and one of them makes a copy end its own name from inside so that its
 * survival can be seen from outside.
 */
#include "backend/processos.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "apoio/copias.hpp"
#include "plataforma/plataforma.hpp"

namespace {

using backend::encerrar;
using backend::liberar_ram;
using backend::processos;
using plataforma::LeituraProcesso;
using plataforma::Sinal;
using namespace std::chrono_literals;

class Processos : public ::testing::Test {
protected:
    apoio::ComFakes f;
    // Refers into f, so it must stay declared after it: members are initialised in the order of
    // declaration.
    plataforma::fake::SistemaFake& sis = f.fakes.sistema;
};

TEST_F(Processos, GroupsByNameHeaviestFirst) {
    sis.logicos = 8;
    // Names are trimmed and matched without regard to case, accented letters included, and the
    // group keeps the spelling met first: Chrome.exe takes 500 + 100 = 600. The process without a
    // name and the one whose memory can't be read make no group.
    sis.lista = {
        {4, "svchost.exe", 10, 10},    {10, "Chrome.exe", 500, 40},   {11, "  jogo.exe ", 50, 0},
        {5, "svchost.exe", 20, 20},    {12, "chrome.EXE", 100, 0},    {13, "", 999, 0},
        {14, "negado.exe", std::nullopt, 0},                          {6, "svchost.exe", 30, 30},
        {15, "A\xC3\x87\xC3\x83O.exe", 40, 0},                       {16, "a\xC3\xA7\xC3\xA3o.exe", 10, 0},
        {17, "empate.exe", 50, 0},
    };
    // A group's CPU is its sum over the 8 logical processors: svchost.exe gives (10 + 20 + 30) / 8
    // = 7.5. Three groups tie at 50 and keep the order in which their names first appear.
    EXPECT_EQ(processos(), Json::parse(R"([
        {"nome": "Chrome.exe", "mem": 600, "qtd": 2, "cpu": 5.0, "protegido": false},
        {"nome": "svchost.exe", "mem": 60, "qtd": 3, "cpu": 7.5, "protegido": true},
        {"nome": "jogo.exe", "mem": 50, "qtd": 1, "cpu": 0.0, "protegido": false},
        {"nome": "A\u00c7\u00c3O.exe", "mem": 50, "qtd": 2, "cpu": 0.0, "protegido": false},
        {"nome": "empate.exe", "mem": 50, "qtd": 1, "cpu": 0.0, "protegido": false}
    ])"));
}

TEST_F(Processos, CpuIsAShareOfTheWholeMachineRoundedToTenths) {
    // soma is divided by the processor count before rounding, so 400 on 4 processors reads as
    // 100.0.
    const struct {
        std::optional<int> logicos;
        double soma, esperado;
    } casos[] = {
        {8, 2.0, 0.2},           // 0.25: halfway, to the even tenth
        {8, 2.8, 0.3},           // 0.35 as a double is 0.3499...
        {std::nullopt, 12.34, 12.3},  // unknown processor count counts as 1
        {4, 400, 100.0},
    };
    for (const auto& c : casos) {
        sis.logicos = c.logicos;
        sis.lista = {{1, "x.exe", 1, c.soma}};
        EXPECT_EQ(processos()[0]["cpu"], c.esperado) << c.soma;
    }
}

TEST_F(Processos, LimitKeepsTheHeaviestGroups) {
    // Memory rises with the index, from 1000 for p0 to 1044 for p44. The default limit of 40
    // therefore drops p0 to p4, and p5 is the last one kept.
    for (std::uint32_t i = 0; i < 45; ++i) sis.lista.push_back({i, "p" + std::to_string(i) + ".exe", 1000 + i, 0});
    const Json lista = processos();
    ASSERT_EQ(lista.size(), 40u);
    EXPECT_EQ(lista.front()["nome"], "p44.exe");
    EXPECT_EQ(lista.back()["nome"], "p5.exe");
    EXPECT_EQ(processos(3).size(), 3u);
    // A limit of zero means no entries, not no limit, and one above the number of groups returns
    // them all.
    EXPECT_EQ(processos(0), Json::array());
    EXPECT_EQ(processos(100).size(), 45u);
}

TEST_F(Processos, ProtectedNameIsRefusedUntouched) {
    sis.lista = {{20, "explorer.exe", 1, 0}};
    EXPECT_EQ(encerrar("Explorer.EXE"), Json::parse(R"({"ok": 0, "falhas": 0, "protegido": true})"));
    // The refusal has to come before the first signal; the counts alone would not show a process
    // that was signalled and then left out of them.
    EXPECT_TRUE(sis.sinais.empty());
    EXPECT_EQ(sis.lista.size(), 1u);
}

// The program's own executable (the fake's is Korvana.exe) is no protected
// name: listed as any other, and ending it by name ends its other copies,
// never the calling process.
TEST_F(Processos, OwnExecutableIsNotProtected) {
    f.fakes.ambiente.pid_proprio = 7;
    sis.lista = {{7, "Korvana.exe", 100, 0}, {9, "KORVANA.EXE", 100, 0}};
    EXPECT_EQ(processos()[0]["protegido"], false);
    EXPECT_EQ(encerrar("korvana.exe"), Json::parse(R"({"ok": 1, "falhas": 0, "protegido": false})"));
    EXPECT_EQ(sis.sinais, (std::vector<std::pair<std::uint32_t, Sinal>>{{9, Sinal::terminar}}));
}

TEST_F(Processos, UnknownNameEndsNothingAtOnce) {
    sis.lista = {{20, "jogo.exe", 1, 0}};
    EXPECT_EQ(encerrar("outro.exe"), Json::parse(R"({"ok": 0, "falhas": 0, "protegido": false})"));
    EXPECT_TRUE(sis.sinais.empty());
    // No wait may be asked for when nothing was signalled, or a name that matches nothing would
    // cost the caller the whole waiting time.
    EXPECT_TRUE(sis.esperas.empty());
}

TEST_F(Processos, EndsEveryMatchButItsOwnProcess) {
    f.fakes.ambiente.pid_proprio = 30;
    sis.lista = {{30, "Jogo.exe", 1, 0}, {31, "jogo.exe", 1, 0}, {32, "JOGO.EXE", 1, 0}, {33, "outro.exe", 1, 0}};
    EXPECT_EQ(encerrar("jogo.exe"), Json::parse(R"({"ok": 2, "falhas": 0, "protegido": false})"));
    EXPECT_EQ(sis.sinais, (std::vector<std::pair<std::uint32_t, Sinal>>{{31, Sinal::terminar}, {32, Sinal::terminar}}));
    // One wait of 4 s covers the whole group, so the time does not grow with the number of
    // matches.
    EXPECT_EQ(sis.esperas, std::vector<std::chrono::milliseconds>{4s});
    ASSERT_EQ(sis.lista.size(), 2u);
    EXPECT_EQ(sis.lista[0].pid, 30u);
}

TEST_F(Processos, StubbornProcessesAreKilledAndRefusalsCounted) {
    sis.lista = {{40, "teimoso.exe", 1, 0}, {41, "teimoso.exe", 1, 0}, {42, "teimoso.exe", 1, 0}};
    // Process 42 goes at the first signal, 40 ignores it and goes at the kill, and 41 outlasts
    // both. That makes ok 2 and falhas 1, and 42 gets no second signal because it is gone by then.
    sis.ignoram_termino = {40};
    sis.recusam_morte = {41};
    EXPECT_EQ(encerrar("teimoso.exe"), Json::parse(R"({"ok": 2, "falhas": 1, "protegido": false})"));
    EXPECT_EQ(sis.sinais, (std::vector<std::pair<std::uint32_t, Sinal>>{
                              {40, Sinal::terminar}, {41, Sinal::terminar}, {42, Sinal::terminar},
                              {40, Sinal::matar}, {41, Sinal::matar}}));
}

TEST_F(Processos, MemoryReleaseTrimsEveryProcessAndSleepsOneSecond) {
    // The calling process is pid 2 and is trimmed like the rest, unlike in encerrar, which passes
    // it over. Three trims of 100 give the 300 reported.
    f.fakes.ambiente.pid_proprio = 2;
    sis.lista = {{1, "a.exe", 1, 0}, {2, "Korvana.exe", 1, 0}, {3, "c.exe", 1, 0}};
    sis.liberado_por_aparo = 100;
    EXPECT_EQ(liberar_ram(), Json::parse(R"({"liberado": 300})"));
    EXPECT_EQ(sis.aparados, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(f.fakes.relogio.dormido(), 1.0);

    // Other programs took more than the release freed.
    sis.tomado_por_aparo = 500;
    // A net loss is reported as 0, not as a negative figure.
    EXPECT_EQ(liberar_ram(), Json::parse(R"({"liberado": 0})"));
}

TEST(ProcessosForaDoWindows, MemoryReleaseDoesNothing) {
    apoio::ComFakes f(false);
    f.fakes.sistema.lista = {{1, "a", 1, 0}};
    EXPECT_EQ(liberar_ram(), Json::parse(R"({"liberado": 0})"));
    EXPECT_TRUE(f.fakes.sistema.aparados.empty());
    EXPECT_EQ(f.fakes.relogio.dormido(), 0.0);
}

// Against real processes: copies of this test program, asleep.
TEST(EncerrarDeVerdade, EndsEveryCopyWhateverTheCase) {
    apoio::CopiasDormindo copias("alvo-encerrar-");
    copias.iniciar(3);
    std::string maiusculo = copias.nome();
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(encerrar(maiusculo), Json::parse(R"({"ok": 3, "falhas": 0, "protegido": false})"));
    EXPECT_TRUE(copias.terminaram(10s));
    EXPECT_TRUE(copias.pids().empty());
}

// Run inside a copy: ends the other copies under its own name, and lives on.
TEST(EncerrarDeVerdade, DISABLED_EncerrarOProprioNome) {
    const auto& p = plataforma::nativa();
    // There are no fakes in this copy, so the name comes from the native platform. The one process
    // counted is the sleeping copy started by SparesTheCallingProcess; the caller is not in the
    // count.
    const Json r = encerrar(p.ambiente->executavel().filename().string());
    EXPECT_EQ(r, Json::parse(R"({"ok": 1, "falhas": 0, "protegido": false})"));
}

TEST(EncerrarDeVerdade, SparesTheCallingProcess) {
    apoio::CopiasDormindo copias("proprio-");
    copias.iniciar(1);
    // An exit code of 0 shows both that the calling copy lived through its own call and that the
    // expectation inside it held.
    const plataforma::Execucao e = copias.rodar_teste("EncerrarDeVerdade.DISABLED_EncerrarOProprioNome");
    EXPECT_TRUE(e.iniciou);
    EXPECT_EQ(e.codigo, 0) << e.saida << e.erros;
    EXPECT_TRUE(copias.terminaram(10s));
}

}  // namespace
