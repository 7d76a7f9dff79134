/*
 * Checks how repeated connection times and pings become a ranking of regions for each game. The
 * first two tests run on the fake platform, where scripted hosts answer with set times and the
 * others fail, so medians, loss, order and connection counts are exact. The table test then looks
 * at the built-in games and data centres, and the last one leaves the fakes to time a real TCP
 * connection on the loopback.
 */
#include <gtest/gtest.h>

#include "antilag/regioes.hpp"
#include "apoio/apoio.hpp"
#include "apoio/servidor_http.hpp"

namespace antilag {

using plataforma::Execucao;

TEST(Regioes, MedianaEPerda) {
    using V = std::vector<std::optional<double>>;
    // Missing samples are dropped before sorting. The four left are 10, 20, 30 and 40, and an even
    // count gives the upper of the middle two, 30, not their mean of 25.
    EXPECT_EQ(_mediana(V{30.0, 10.0, std::nullopt, 40.0, 20.0}), 30.0);
    EXPECT_EQ(_mediana(V{std::nullopt, 5.0, 9.0, std::nullopt, 7.0}), 7.0);
    // The result is rounded to one decimal place.
    EXPECT_EQ(_mediana(V{23.456}), 23.5);
    EXPECT_TRUE(_mediana(V{std::nullopt}).is_null());

    apoio::ComFakes f(true);
    f.fakes.rede.tcp = {{"dc.teste", 12.0}};
    EXPECT_EQ(_medir_alvo("dc.teste", false), (Json{{"ms", 12.0}, {"perda", 0}}));
    EXPECT_EQ(_medir_alvo("sumiu.teste", false), (Json{{"ms", nullptr}, {"perda", 100}}));
    // Five tries per call, for the host that fails too: a failure does not cut the series short.
    EXPECT_EQ(f.fakes.rede.conexoes.size(), 10u);
    EXPECT_EQ(f.fakes.rede.conexoes[0].second, 443);
}

TEST(Regioes, DocumentoComMelhorRegiaoEOrdem) {
    apoio::ComFakes f(true);
    // "va" and "oh" tie on purpose, and "fr" is left out so that its connections fail.
    f.fakes.rede.tcp = {{"sp.teste", 40.0}, {"va.teste", 20.0}, {"oh.teste", 20.0}};
    f.fakes.executor.responder_programa("ping", [](const std::vector<std::string>& a) {
        const bool vivo = a.back() == "127.0.0.5";
        return Execucao{true, false, 0, "", vivo ? "Reply from x: bytes=32 time=9ms TTL=50" : "Request timed out.", ""};
    });
    const std::vector<Datacenter> dcs = {{"sp", "São Paulo", "sp.teste"},
                                         {"va", "Virgínia (EUA)", "va.teste"},
                                         {"oh", "Ohio (EUA)", "oh.teste"},
                                         {"fr", "Frankfurt (Europa)", "fr.teste"}};
    std::vector<JogoRegioes> jogos = {
        {"a", "Jogo A", {"jogo a"}, true, 123, "como a",
         {{"Brasil", "sp", "", false}, {"Leste", "va", "", false}, {"Central", "oh", "", false},
          {"Europa", "fr", "", false}}},
        {"b", "Jogo B", {"jogo b"}, false, std::nullopt, "como b",
         {{"BR", "", "127.0.0.4", true}, {"NA", "", "127.0.0.5", true}}},
        {"c", "Jogo C", {"jogo c"}, false, std::nullopt, "como c", {{"Europa", "fr", "", false}}},
    };
    const Json r = medir_regioes(dcs, jogos, 8443);
    ASSERT_EQ(r["jogos"].size(), 3u);
    const Json& a = r["jogos"][0];
    EXPECT_EQ(a["melhor"], "Leste");  // tie with Central: the earlier one
    EXPECT_EQ(a["steam"], 123);
    std::vector<std::string> ordem;
    for (const auto& reg : a["regioes"]) ordem.push_back(reg["nome"]);
    // Sorted by time: 20, 20, 40, then the region with no answer. The tie keeps the table's order.
    EXPECT_EQ(ordem, (std::vector<std::string>{"Leste", "Central", "Brasil", "Europa"}));
    EXPECT_EQ(a["regioes"][0]["melhor"], true);
    EXPECT_EQ(a["regioes"][1]["melhor"], false);
    EXPECT_EQ(a["regioes"][2]["local"], "São Paulo");
    EXPECT_EQ(a["regioes"][3]["perda"], 100);
    const Json& b = r["jogos"][1];
    EXPECT_EQ(b["melhor"], "NA");
    // "NA" comes second in the input but moves up, since "BR" got no reply. With no data centre to
    // name, the place shown is the host itself.
    EXPECT_EQ(b["regioes"][0]["local"], "127.0.0.5");
    EXPECT_EQ(b["regioes"][0]["ms"], 9.0);
    EXPECT_TRUE(b["steam"].is_null());
    const Json& c = r["jogos"][2];
    // When no region answers there is no best one, neither in the game's field nor in a region's
    // flag.
    EXPECT_TRUE(c["melhor"].is_null());
    EXPECT_EQ(c["regioes"][0]["melhor"], false);
    EXPECT_EQ(r["quando"].get<std::string>().size(), 5u);
    // Each place once: four data centres, five tries each.
    EXPECT_EQ(f.fakes.rede.conexoes.size(), 20u);
    // The port given to medir_regioes reaches the connections. The two pinged hosts are not among
    // the 20.
    EXPECT_EQ(f.fakes.rede.conexoes[0].second, 8443);
}

TEST(Regioes, TabelasFixas) {
    ASSERT_EQ(JOGOS_REGIOES.size(), 6u);
    ASSERT_EQ(DATACENTERS.size(), 5u);
    EXPECT_EQ(DATACENTERS[0].host, "dynamodb.sa-east-1.amazonaws.com");
    EXPECT_EQ(JOGOS_REGIOES[1].steam, 252950);
    EXPECT_EQ(JOGOS_REGIOES[5].steam, 1938090);
    // A region with neither a data centre nor a host would have nothing to measure.
    for (const auto& j : JOGOS_REGIOES)
        for (const auto& r : j.regioes) EXPECT_TRUE(!r.dc.empty() || !r.host.empty()) << j.id << r.nome;
}

TEST(Regioes, ConexaoTcpDeVerdadeNoLoopback) {
    apoio::ServidorHttp s(apoio::ServidorHttp::Modo::http);
    const auto ms = plataforma::nativa().rede->conectar_tcp("127.0.0.1", s.porta(), 2.0);
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 0.0);
    EXPECT_LT(*ms, 2000.0);
    std::uint16_t fechada;
    {
        apoio::ServidorHttp outro(apoio::ServidorHttp::Modo::http);
        // The port is taken from a server that is gone by the end of this block, so the connection
        // below finds no listener.
        fechada = outro.porta();
    }
    EXPECT_EQ(plataforma::nativa().rede->conectar_tcp("127.0.0.1", fechada, 2.0), std::nullopt);
}

}  // namespace antilag
