/*
 * Tests the lag monitor's targets and its sampling through the page's call path. The target list
 * is put together on each request from the router, if one is found, three built-in hosts and the
 * ones saved in the config. The monitor samples on background threads that use the fakes, so its
 * test polls the status, stops the monitor and waits for the threads to finish before leaving.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/porta.hpp"
#include "backend/config.hpp"
#include "main/api.hpp"

using korvana::Api;
using plataforma::Execucao;

namespace {

class ApiRede : public ::testing::Test {
protected:
    // Sets what the route query through PowerShell answers. An empty gateway gives empty output,
    // which stands for no router. The text is captured by value because the handler runs after
    // this function has returned.
    void rota(const std::string& gateway) {
        f.fakes.executor.responder_programa("powershell", [gateway](const std::vector<std::string>&) {
            const std::string saida =
                gateway.empty() ? "" : R"({"gateway":")" + gateway + R"(","indice":3,"nome":"Ethernet"})";
            return Execucao{true, false, 0, "", saida, ""};
        });
    }
    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }

    apoio::ComFakes f;
    Api api;
};

}  // namespace

TEST_F(ApiRede, AlvosComESemRoteadorMaisOsDoUsuario) {
    rota("");
    Json alvos = chamar("lag_alvos");
    ASSERT_EQ(alvos.size(), 3u);
    EXPECT_EQ(alvos[0], (Json{{"id", "lol-br"}, {"nome", "League of Legends - BR (São Paulo)"}, {"host", "104.160.152.3"}}));
    EXPECT_EQ(alvos[1]["host"], "1.1.1.1");
    EXPECT_EQ(alvos[2]["host"], "8.8.8.8");

    // An empty or null name falls back to the host, and the id is "u-" plus the host. An empty
    // host is accepted too, giving the id "u-", and the same host may be saved twice.
    EXPECT_EQ(chamar("lag_add_alvo", R"(["", "jogo.example.com"])"), true);
    EXPECT_EQ(chamar("lag_add_alvo", R"(["Meu servidor", "10.0.0.9"])"), true);
    EXPECT_EQ(chamar("lag_add_alvo", R"([null, "10.0.0.9"])"), true);
    EXPECT_EQ(chamar("lag_add_alvo", R"(["x", ""])"), true);
    // The host ends up on ping's command line, so whatever could be read as an option, a further
    // argument or another command is refused and not saved.
    for (const char* mau : {R"(["x", "-t"])", R"(["x", "1.1.1.1 -n 9"])", R"(["x", "/?"])", R"(["x", "a;calc"])"})
        EXPECT_EQ(chamar("lag_add_alvo", mau), false) << mau;

    // The same Api now finds a router, so the route is not fixed at the first call. The list
    // becomes 1 router, 3 built-in hosts and 4 saved ones, 8 in all, with the user's starting at
    // index 4.
    rota("192.168.0.1");
    alvos = chamar("lag_alvos");
    ASSERT_EQ(alvos.size(), 8u);
    EXPECT_EQ(alvos[0], (Json{{"id", "roteador"}, {"nome", "Seu roteador"}, {"host", "192.168.0.1"}}));
    EXPECT_EQ(alvos[4], (Json{{"id", "u-jogo.example.com"}, {"nome", "jogo.example.com"}, {"host", "jogo.example.com"}}));
    EXPECT_EQ(alvos[5]["nome"], "Meu servidor");
    EXPECT_EQ(alvos[6]["id"], "u-10.0.0.9");
    EXPECT_EQ(alvos[7], (Json{{"id", "u-"}, {"nome", "x"}, {"host", ""}}));
    EXPECT_EQ(backend::ler_config()["alvos_ping"].size(), 4u);
}

TEST_F(ApiRede, AlvosQueNaoSaoListaContamComoNenhumEONovoComecaUmaLista) {
    rota("");
    // A damaged config value must not break the page: reading treats it as no saved targets, and
    // the next addition replaces it with a fresh list.
    backend::atualizar_config([](Json& cfg) { cfg["alvos_ping"] = "quebrado"; });
    EXPECT_EQ(chamar("lag_alvos").size(), 3u);
    EXPECT_EQ(chamar("lag_add_alvo", R"(["a", "10.0.0.9"])"), true);
    EXPECT_EQ(backend::ler_config()["alvos_ping"],
              Json::array({{{"id", "u-10.0.0.9"}, {"nome", "a"}, {"host", "10.0.0.9"}}}));
}

TEST_F(ApiRede, MonitorPelaPonte) {
    rota("");
    f.fakes.executor.responder_programa("ping", [](const std::vector<std::string>&) {
        // The time is taken from the "tempo=7ms" part. As all the replies are alike, the average
        // must be exactly 7.
        return Execucao{true, false, 0, "", "Resposta de x: bytes=32 tempo=7ms TTL=50", ""};
    });
    EXPECT_EQ(chamar("lag_iniciar", R"(["127.0.0.7", "Teste"])"), true);
    // Samples arrive in the background, so this waits for five of them, with a limit of 30 s.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (chamar("lag_status")["serie"].size() < 5 && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(chamar("lag_parar"), true);
    ASSERT_TRUE(apoio::sem_fundo()) << "amostradores ainda rodando";  // they ping through the fakes
    const Json s = chamar("lag_status");
    EXPECT_EQ(s["rodando"], false);
    // Stopping ends the sampling but keeps the target and the figures, so the page can still show
    // the last run.
    EXPECT_EQ(s["alvo"], (Json{{"host", "127.0.0.7"}, {"nome", "Teste"}}));
    EXPECT_EQ(s["stats"]["media"], 7.0);
    // The speed of the monitor's run leaves this other test's state alone: it was never started
    // and stays "parado".
    EXPECT_EQ(chamar("teste_status"), (Json{{"fase", "parado"}}));
}
