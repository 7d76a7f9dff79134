/*
 * Checks the lag monitor and its diagnosis on a fake network, where pings are answered from a
 * table of times by host and the router comes from a scripted PowerShell. The monitor samples on
 * background threads, so a test starts it, polls the status until the series are long enough, and
 * then stops it. The fakes' answers are shared between those threads and the test, and a mutex
 * guards them while sampling runs. Samplers must end before the fakes they use are destroyed, so
 * each started monitor is stopped through a helper that waits for them. The diagnosis and the
 * statistics are called directly, with no threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "antilag/diagnostico.hpp"
#include "antilag/monitor_lag.hpp"
#include "apoio/apoio.hpp"
#include "apoio/porta.hpp"

namespace antilag {

using plataforma::Execucao;
using namespace std::chrono_literals;

namespace {

// The measures are Json and not double so that they can be null, as when no ping was answered.
Json stats(int n, Json media, Json perda, Json jitter) {
    return {{"media", media}, {"perda", perda}, {"jitter", jitter}, {"n", n}};
}

// Fakes where the ping of each host answers as the test says, the route
// query gives `gateway`, and sleeping returns at once.
struct Rede {
    // The answers capture this object, so it has to stay in place for as long as a sampler may
    // call them.
    explicit Rede(std::string gateway) : f(true), gateway_(std::move(gateway)) {
        f.fakes.executor.responder_programa("ping", [this](const std::vector<std::string>& a) {
            std::lock_guard t(m);
            // The host is the last argument of ping. A host missing from the table and one set to
            // nullopt both time out.
            const auto it = tempos.find(a.back());
            const std::string saida = it == tempos.end() || !it->second
                                          ? "Esgotado o tempo limite do pedido.\n"
                                          : "Resposta de " + a.back() + ": bytes=32 tempo=" +
                                                std::to_string(*it->second) + "ms TTL=64\n";
            // The exit code is 0 for a timeout too, so a lost ping can be told only from the text.
            return Execucao{true, false, 0, "", saida, ""};
        });
        f.fakes.executor.responder_programa("powershell", [this](const std::vector<std::string>&) {
            std::lock_guard t(m);
            // Counts every PowerShell run, whatever its script. The restart test uses it to see
            // one route query for each start.
            ++rotas;
            const std::string saida =
                gateway_.empty() ? "" : R"({"gateway":")" + gateway_ + R"(","indice":4,"nome":"Ethernet"})";
            return Execucao{true, false, 0, "", saida, ""};
        });
    }
    void tempo(const std::string& host, std::optional<int> ms) {
        std::lock_guard t(m);
        tempos[host] = ms;
    }
    void rota(std::string g) {
        std::lock_guard t(m);
        gateway_ = std::move(g);
    }

    apoio::ComFakes f;
    std::mutex m;
    std::map<std::string, std::optional<int>> tempos;
    int rotas = 0;

private:
    std::string gateway_;
};

// Waits (in real time, briefly) until the status satisfies `pronto`.
template <typename F>
Json esperar(const MonitorLag& m, F pronto) {
    // The limit uses the real clock. If the condition is never met, the last status is returned
    // and the caller's expectations fail, instead of the test hanging.
    const auto fim = std::chrono::steady_clock::now() + 30s;
    Json s = m.status();
    while (!pronto(s) && std::chrono::steady_clock::now() < fim) {
        std::this_thread::sleep_for(2ms);
        s = m.status();
    }
    return s;
}

// Stops the monitor and waits for its samplers: the fakes they ping through
// must outlive their last round.
void parar(MonitorLag& m) {
    m.parar();
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(apoio::sem_fundo()) << "amostradores ainda rodando";
}

}  // namespace

TEST(Diagnostico, RegrasEmOrdem) {
    // A target with no fault of its own, so a bad verdict in the rows that use it comes from the
    // router.
    const Json bom = stats(60, 10.0, 0.0, 1.0);
    const Json vazio = stats(0, nullptr, nullptr, nullptr);
    struct Caso {
        Json s, r;
        bool tem_roteador;
        const char* nivel;
        // Only the start of the text is compared, since the advice after it is long.
        const char* comeco;
    };
    // The rows sit on both sides of the limits. Four samples of the target only collect data,
    // while five allow a verdict. A router with a mean of 15.0, a loss of 1.0 and a jitter of 8.0
    // is still good, but a mean of 15.1 or a jitter of 8.1 is not. A router with four samples, or
    // one said not to exist, is ignored however bad its numbers are. For the target, a loss of 2.0
    // passes and 3.3 does not, a jitter of 15.1 is oscillation, and a mean of 80.1 is no longer
    // low.
    const Caso casos[] = {
        {stats(4, nullptr, 100.0, 0.0), stats(60, 90.0, 50.0, 30.0), true, "info", "Coletando dados"},
        {stats(5, nullptr, 100.0, 0.0), stats(60, 90.0, 50.0, 30.0), true, "ruim", "Esse servidor não respondeu"},
        {bom, stats(5, nullptr, 100.0, 0.0), true, "ruim", "O problema está entre o PC e o roteador"},
        {bom, stats(10, 15.1, 0.0, 0.0), true, "ruim", "O problema está entre o PC e o roteador"},
        {bom, stats(10, 15.0, 1.0, 8.0), true, "bom", "Conexão boa"},
        {bom, stats(10, 2.0, 0.0, 8.1), true, "ruim", "O problema está entre o PC e o roteador"},
        {bom, stats(10, 99.0, 50.0, 50.0), false, "bom", "Conexão boa"},
        {stats(60, 20.0, 3.3, 1.0), stats(4, 99.0, 50.0, 50.0), true, "ruim",
         "Perda de pacotes de 3.3%: causa teleporte e travadas. Como o roteador está bem"},
        {stats(60, 20.0, 100.0, 1.0), vazio, true, "ruim", "Perda de pacotes de 100.0%:"},
        {stats(60, 20.0, 5.0, 1.0), vazio, true, "ruim", "Perda de pacotes de 5.0%:"},
        {stats(50, 20.0, 2.0, 1.0), vazio, true, "bom", "Conexão boa"},
        {stats(50, 20.0, 0.0, 15.1), vazio, true, "medio", "O ping está oscilando"},
        {stats(50, 80.0, 0.0, 5.0), vazio, true, "bom", "Conexão boa para jogar: ping baixo"},
        {stats(50, 80.1, 0.0, 5.0), vazio, true, "medio", "Ping alto, mas estável"},
    };
    for (const auto& c : casos) {
        const Json d = diagnosticar(c.s, c.r, c.tem_roteador);
        EXPECT_EQ(d["nivel"], c.nivel) << c.s.dump() << c.r.dump();
        EXPECT_TRUE(d["texto"].get<std::string>().starts_with(c.comeco)) << d["texto"];
    }
    EXPECT_TRUE(diagnosticar(stats(60, 20.0, 3.3, 1.0), vazio, true)["texto"].get<std::string>().ends_with(
        "use um app de rotas como o ExitLag."));
}

TEST(MonitorLag, Estatisticas) {
    using S = MonitorLag::Serie;
    const Json tudo_nulo = {{"atual", nullptr}, {"media", nullptr}, {"min", nullptr}, {"max", nullptr},
                            {"jitter", nullptr}, {"perda", nullptr}, {"n", 0}};
    EXPECT_EQ(MonitorLag::_stats(S{}), tudo_nulo);
    // The lost ping counts in the loss, 1 of 3 or 33.3, but not in the times: the mean of 10 and
    // 30 is 20, and the jitter is the step between these two answered pings, also 20.
    EXPECT_EQ(MonitorLag::_stats(S{10.0, std::nullopt, 30.0}),
              (Json{{"atual", 30.0}, {"media", 20.0}, {"min", 10.0}, {"max", 30.0}, {"jitter", 20.0},
                    {"perda", 33.3}, {"n", 3}}));
    // With samples but no answer, the times are null while the jitter is 0.0; only an empty series
    // has a null jitter.
    EXPECT_EQ(MonitorLag::_stats(S{std::nullopt, std::nullopt}),
              (Json{{"atual", nullptr}, {"media", nullptr}, {"min", nullptr}, {"max", nullptr}, {"jitter", 0.0},
                    {"perda", 100.0}, {"n", 2}}));
    EXPECT_EQ(MonitorLag::_stats(S{7.0})["jitter"], 0.0);
    // 12, 12, 12, 13: mean 12.25, an exact half, goes to the even tenth.
    EXPECT_EQ(MonitorLag::_stats(S{12.0, 12.0, 12.0, 13.0})["media"], 12.2);
    // Only the window counts.
    S longa(100, 50.0);
    // The 100 old values of 50 lie before the last 60, the default window. Even one of them inside
    // it would lift the mean above 10.0.
    longa.insert(longa.end(), 60, 10.0);
    const Json j = MonitorLag::_stats(longa);
    EXPECT_EQ(j["media"], 10.0);
    EXPECT_EQ(j["n"], 60);
    EXPECT_EQ(MonitorLag::_stats(longa, 3)["n"], 3);
}

TEST(MonitorLag, ParadoAntesDeIniciar) {
    // Installed although nothing starts, so that the last check can show that reading the status
    // runs no program.
    Rede rede("");
    MonitorLag m;
    const Json s = m.status();
    EXPECT_EQ(s["rodando"], false);
    EXPECT_TRUE(s["alvo"].is_null());
    EXPECT_EQ(s["gateway"], "");
    EXPECT_TRUE(s["serie"].empty());
    EXPECT_TRUE(s["serie_roteador"].empty());
    EXPECT_EQ(s["stats"]["n"], 0);
    EXPECT_EQ(s["diagnostico"]["nivel"], "info");
    EXPECT_TRUE(rede.f.fakes.executor.chamadas().empty());
}

TEST(MonitorLag, AlvoERoteadorLadoALadoComDiagnostico) {
    Rede rede("127.0.0.1");
    rede.tempo("127.0.0.9", 20);
    rede.tempo("127.0.0.1", std::nullopt);  // the router drops every ping
    MonitorLag m;
    EXPECT_TRUE(m.iniciar("127.0.0.9", "Servidor"));
    // 60 is the most that the status shows of each series, so this waits for both windows to be
    // full.
    const Json s = esperar(m, [](const Json& s) { return s["serie"].size() == 60 && s["serie_roteador"].size() == 60; });
    parar(m);
    // This status was taken before the stop, so it still says running; the later one does not.
    EXPECT_EQ(s["rodando"], true);
    EXPECT_EQ(s["alvo"], (Json{{"host", "127.0.0.9"}, {"nome", "Servidor"}}));
    EXPECT_EQ(s["gateway"], "127.0.0.1");
    EXPECT_EQ(s["stats"]["media"], 20.0);
    EXPECT_EQ(s["stats"]["perda"], 0.0);
    EXPECT_EQ(s["roteador"]["perda"], 100.0);
    // The target's own numbers are perfect, but the router's loss is judged first and decides the
    // verdict.
    EXPECT_EQ(s["diagnostico"]["nivel"], "ruim");
    EXPECT_TRUE(s["diagnostico"]["texto"].get<std::string>().starts_with("O problema está entre o PC e o roteador"));
    // The series are capped: thousands of rounds later the window still shows 60.
    const Json depois = m.status();
    // Stopping changes only this flag: the series and the target stay readable.
    EXPECT_EQ(depois["rodando"], false);
    EXPECT_EQ(depois["serie"].size(), 60u);
    EXPECT_EQ(depois["alvo"], s["alvo"]);
}

TEST(MonitorLag, ListasLimitadasA600) {
    Rede rede("");
    rede.tempo("127.0.0.9", 5);
    MonitorLag m;
    m.iniciar("127.0.0.9", "x");
    // Long enough for well over 600 rounds on the instant fake clock.
    const auto fim = std::chrono::steady_clock::now() + 60s;
    // The calls include the route query, not just pings, so 700 leaves a margin over 600 rounds.
    // The deadline keeps a stuck sampler from hanging the test, and the assertion after the stop
    // then reports it.
    while (rede.f.fakes.executor.chamadas().size() < 700 && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(5ms);
    parar(m);
    ASSERT_GE(rede.f.fakes.executor.chamadas().size(), 700u);
    const Json s = m.status();
    EXPECT_EQ(s["serie"].size(), 60u);
    EXPECT_EQ(s["stats"]["n"], 60);
}

TEST(MonitorLag, ReinicioTrocaAlvoEProcuraORoteadorDeNovo) {
    Rede rede("127.0.0.1");
    rede.tempo("127.0.0.8", 50);
    rede.tempo("127.0.0.9", 10);
    rede.tempo("127.0.0.1", 2);
    MonitorLag m;
    m.iniciar("127.0.0.8", "Velho");
    esperar(m, [](const Json& s) { return s["serie"].size() >= 10; });
    // Must come before the second start, which asks for the route again.
    rede.rota("");  // moved to a network whose router is unknown
    m.iniciar("127.0.0.9", "Novo");
    const Json s = esperar(m, [](const Json& s) { return s["serie"].size() >= 20; });
    parar(m);
    // Read without the lock, which is fine here because the samplers have ended.
    EXPECT_EQ(rede.rotas, 2);
    EXPECT_EQ(s["gateway"], "");
    EXPECT_EQ(s["alvo"]["nome"], "Novo");
    // A single 50 left over from the old target would show here, so a restart has to begin with an
    // empty series.
    for (const auto& v : s["serie"]) EXPECT_EQ(v, 10.0);
    EXPECT_TRUE(s["serie_roteador"].empty());
}

// A clock that records every sleep; its wall time is moved by the test.
class RelogioDosSonos : public plataforma::fake::RelogioFake {
public:
    // Called from the sampler's thread while the test may read, hence a mutex of its own.
    void dormir(std::chrono::duration<double> tempo) override {
        RelogioFake::dormir(tempo);
        std::lock_guard t(m_);
        sonos_.push_back(tempo.count());
    }
    std::vector<double> sonos() {
        std::lock_guard t(m_);
        return sonos_;
    }

private:
    std::mutex m_;
    std::vector<double> sonos_;
};

TEST(MonitorLag, UmPingPorSegundoMesmoQuandoAHoraDoSistemaMuda) {
    Rede rede("");
    RelogioDosSonos relogio;
    // Takes the installed set of fakes, swaps only the clock and installs the set again. The clock
    // is a local of this test, so the samplers must end before it goes out of scope.
    auto p = rede.f.fakes.plataforma();
    p.relogio = &relogio;
    plataforma::instalar(p);
    // Every ping sees the system time set an hour back, then an hour forward.
    int pings = 0;
    rede.f.fakes.executor.responder_programa("ping", [&](const std::vector<std::string>&) {
        // Odd pings move the wall time back by 3600 seconds and even ones forward, so a pause
        // computed from it would be wrong by an hour.
        relogio.acertar(relogio.agora() + (++pings % 2 ? -3600 : 3600));
        return Execucao{true, false, 0, "", "Resposta de 127.0.0.9: bytes=32 tempo=5ms TTL=64\n", ""};
    });
    MonitorLag m;
    m.iniciar("127.0.0.9", "x");
    esperar(m, [](const Json& s) { return s["serie"].size() >= 10; });
    parar(m);
    const auto sonos = relogio.sonos();
    ASSERT_GE(sonos.size(), 10u);
    EXPECT_DOUBLE_EQ(sonos[0], 0.05);  // the pause of a start
    // After the first pause each one is exactly 1.0, because the fake ping takes no measurable
    // time to subtract from the second.
    for (std::size_t i = 1; i < sonos.size(); ++i) EXPECT_DOUBLE_EQ(sonos[i], 1.0) << "pausa " << i;
}

TEST(MonitorLag, AlvoIgualAoRoteadorTemUmAmostradorSo) {
    Rede rede("127.0.0.1");
    rede.tempo("127.0.0.1", 1);
    MonitorLag m;
    m.iniciar("127.0.0.1", "Seu roteador");
    const Json s = esperar(m, [](const Json& s) { return s["serie"].size() >= 10; });
    parar(m);
    EXPECT_EQ(s["gateway"], "127.0.0.1");
    // The router is still reported as the gateway, but it is not pinged twice: its series stays
    // empty, and with n at 0 it takes no part in the diagnosis.
    EXPECT_TRUE(s["serie_roteador"].empty());
    EXPECT_EQ(s["roteador"]["n"], 0);
    EXPECT_EQ(s["diagnostico"]["nivel"], "bom");
}

}  // namespace antilag
