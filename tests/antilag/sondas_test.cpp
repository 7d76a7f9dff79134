/*
 * Checks the two probes that rest on system programs: ping for the latency and PowerShell for the
 * default gateway. Most tests script the program's output on the fake executor, then compare both
 * the parsed value and the command line and time limit that were used. One test runs the real ping
 * on the loopback, where it is installed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "antilag/sondas.hpp"
#include "apoio/apoio.hpp"

namespace antilag {

using plataforma::Execucao;

TEST(Sondas, TempoDoPingNasSaidasReais) {
    struct Caso {
        const char* saida;
        std::optional<double> esperado;
    };
    // "<1ms" counts as 0.5, a decimal comma is accepted and the case of the letters does not
    // matter. The summary's "time 0ms" has no = or < and so is not a reading, which keeps a lost
    // packet from passing as 0 ms. A malformed number such as 1.2.3 gives nothing, not 1.2.
    const Caso casos[] = {
        {"Disparando 1.1.1.1 com 32 bytes de dados:\nResposta de 1.1.1.1: bytes=32 tempo=12ms TTL=57\n", 12.0},
        {"Resposta de 192.168.0.1: bytes=32 tempo<1ms TTL=64\n", 0.5},
        {"Reply from 8.8.8.8: bytes=32 time=1ms TTL=117\n", 1.0},
        {"Reply from 127.0.0.1: bytes=32 time<1ms TTL=128\n", 0.5},
        {"64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n\n--- 127.0.0.1 ping statistics ---\n"
         "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n",
         0.045},
        {"64 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=12,5 ms\n", 12.5},
        {"Esgotado o tempo limite do pedido.\n", std::nullopt},
        {"Resposta de 192.168.0.10: Host de destino inacessível.\n", std::nullopt},
        {"Request timed out.\n", std::nullopt},
        {"1 packets transmitted, 0 received, 100% packet loss, time 0ms\n", std::nullopt},
        {"", std::nullopt},
        {"TEMPO=7ms", 7.0},
        {"time=1.2.3 ms", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(ler_tempo_ping(c.saida), c.esperado) << c.saida;
}

TEST(Sondas, PingMontaOComandoDeCadaSistema) {
    for (bool windows : {true, false}) {
        apoio::ComFakes f(windows);
        f.fakes.executor.responder_programa("ping", [](const std::vector<std::string>&) {
            return Execucao{true, false, 0, "", "Reply from 10.0.0.1: bytes=32 time=3ms TTL=64\n", ""};
        });
        EXPECT_EQ(ping_uma_vez("10.0.0.1", 400), 3.0);
        EXPECT_EQ(ping_uma_vez("roteador.lan"), 3.0);
        const auto chamadas = f.fakes.executor.chamadas();
        const auto tempos = f.fakes.executor.tempos();
        ASSERT_EQ(chamadas.size(), 2u);
        if (windows) {
            EXPECT_EQ(chamadas[0], (std::vector<std::string>{"ping", "-n", "1", "-w", "400", "10.0.0.1"}));
        } else {
            // Here -W takes whole seconds, so 400 ms is rounded up to 1; the Windows -w above
            // takes the milliseconds as they are.
            EXPECT_EQ(chamadas[0], (std::vector<std::string>{"ping", "-c", "1", "-W", "1", "10.0.0.1"}));
            EXPECT_EQ(chamadas[1], (std::vector<std::string>{"ping", "-c", "1", "-W", "1", "roteador.lan"}));
        }
        // The process gets 3000 ms more than the ping's own timeout: 400 gives 3400. The call
        // without a timeout gets 4000, from a default of 1000.
        EXPECT_EQ(tempos[0].count(), 3400);
        EXPECT_EQ(tempos[1].count(), 4000);
    }
}

TEST(Sondas, HostInvalidoNaoRodaNada) {
    apoio::ComFakes f(true);
    // Names that ping would read as options, that hold spaces or shell separators, or that are not
    // ASCII. The empty call list at the end shows that they are turned down before a process is
    // started.
    for (const char* h : {"", "-t", "/?", "1.1.1.1 -n 999", "a;b", "x&calc", "--help", ".", "ação.com"})
        EXPECT_EQ(ping_uma_vez(h), std::nullopt) << h;
    // 253 characters is the longest a DNS name can be in text form.
    EXPECT_FALSE(host_valido(std::string(254, 'a')));
    EXPECT_TRUE(host_valido(std::string(253, 'a')));
    EXPECT_TRUE(host_valido("104.160.152.3"));
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

TEST(Sondas, PingQueNaoRodaDaNull) {
    apoio::ComFakes f(true);  // no script: the program does not start
    EXPECT_EQ(ping_uma_vez("127.0.0.1"), std::nullopt);
}

TEST(Sondas, PingDeVerdadeNoLoopback) {
    // The fakes are not installed in this test, so the real program has to be there.
    if (plataforma::nativa().windows || !std::filesystem::exists("/usr/bin/ping"))
        GTEST_SKIP() << "sem /usr/bin/ping (iputils-ping)";
    const auto t = ping_uma_vez("127.0.0.1", 1000);
    ASSERT_TRUE(t.has_value());
    EXPECT_GT(*t, 0.0);
    EXPECT_LT(*t, 1000.0);
}

TEST(Sondas, GatewayPelaRotaPadrao) {
    struct Caso {
        const char* saida;
        Json esperado;
    };
    const Json vazio = {{"gateway", ""}, {"indice", nullptr}, {"nome", ""}};
    const Caso casos[] = {
        {R"({"gateway":"192.168.0.1","indice":12,"nome":"Wi-Fi"})",
         {{"gateway", "192.168.0.1"}, {"indice", 12}, {"nome", "Wi-Fi"}}},
        {R"([{"gateway":"10.0.0.1","indice":3,"nome":"Ethernet"}])",
         {{"gateway", "10.0.0.1"}, {"indice", 3}, {"nome", "Ethernet"}}},
        {R"({"gateway":"0.0.0.0","indice":7,"nome":"VPN"})", {{"gateway", ""}, {"indice", 7}, {"nome", "VPN"}}},
        {"", vazio},
        {"não é json", vazio},
    };
    for (const auto& c : casos) {
        apoio::ComFakes f(true);
        std::string script;
        const std::string saida = c.saida;
        f.fakes.executor.responder_programa("powershell", [&](const std::vector<std::string>& a) {
            // The script is the last argument; it is kept here to be looked at after the call.
            script = a.back();
            return Execucao{true, false, 0, "", saida, ""};
        });
        EXPECT_EQ(gateway_e_interface(), c.esperado) << c.saida;
        EXPECT_NE(script.find("Get-NetRoute -DestinationPrefix '0.0.0.0/0'"), std::string::npos);
        // The script has to weigh the route's metric and the interface's together, as Windows does
        // when it picks among several default routes.
        EXPECT_NE(script.find("RouteMetric + $_.InterfaceMetric"), std::string::npos);
        EXPECT_EQ(f.fakes.executor.tempos().back().count(), 20000);
    }
    // Off Windows the answer is the empty one and no program is started.
    apoio::ComFakes linux(false);
    EXPECT_EQ(gateway_e_interface(), vazio);
    EXPECT_TRUE(linux.fakes.executor.chamadas().empty());
}

}  // namespace antilag
