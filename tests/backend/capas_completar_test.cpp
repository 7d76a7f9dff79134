// Cover completion against a loopback store of the test.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/servidor_http.hpp"
#include "backend/capas.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PedidoRecebido;
using apoio::RespostaTeste;
using apoio::ServidorHttp;

using apoio::PNG;

using apoio::escrever;

// Runs the real HTTP client against a local server while the rest of the platform stays fake, so
// searches, cache and settings are exercised together.
class Completar : public ::testing::Test {
protected:
    Completar() : servidor(apoio::MODO_PADRAO) {
        auto p = f.fakes.plataforma();
        // Only the HTTP part is replaced, and it must be installed before the first search.
        p.http = plataforma::nativa().http;
        plataforma::instalar(p);
        f.fakes.ambiente.programa = f.appdata / "programa" / "korvana.exe";
        const auto b = servidor.base();
        // Every service address points to the one test server, told apart by path prefix; the
        // certificate authority goes along so that the HTTPS client accepts it.
        backend::definir_servicos_capas({b, b + "/img", b + "/api/v2", b + "/pt", b + "/en", servidor.ca_pem()});
        // The store knows one game; every other name is definitely not there.
        servidor.rota("/api/storesearch/", [](const PedidoRecebido& p) {
            if (p.alvo.ends_with("term=Hades"))
                return RespostaTeste{200, {}, R"({"items":[{"name":"Hades","id":1145360}]})", {}};
            return RespostaTeste{200, {}, R"({"items":[]})", {}};
        });
    }
    // Resets the addresses while the server still exists, since members are destroyed after this
    // body. Otherwise a later test could inherit the address of a closed port.
    ~Completar() override { backend::definir_servicos_capas({}); }

    std::string img(const std::string& resto) const { return servidor.base() + "/img/steam/apps/" + resto; }
    // Compares the path without its query, so requests to the image or SteamGridDB routes are not
    // counted.
    int buscas() const {
        int n = 0;
        for (const auto& p : servidor.recebidos()) n += p.caminho == "/api/storesearch/";
        return n;
    }

    apoio::ComFakes f;
    ServidorHttp servidor;
};

TEST_F(Completar, OrdemDePreferencia) {
    const fs::path exe = f.appdata / "jogos" / "x.exe";
    escrever(exe, "MZ");
    escrever(f.appdata / "propria.png", PNG);
    ASSERT_TRUE(backend::definir_capa("steam-1", plataforma::utf8(f.appdata / "propria.png")));
    const std::string propria = backend::ler_config()["capas_personalizadas"]["steam-1"];
    escrever(f.appdata / "programa" / "capas" / "fortnite.jpg", "jpg");
    const std::string embutida = plataforma::utf8(f.appdata / "programa" / "capas" / "fortnite.jpg");
    // "Antigo" has a cached address of the smaller picture, "Vazio" an empty entry, meaning an
    // earlier search found nothing, and "epic-sumiu" a custom cover whose file does not exist.
    backend::atualizar_config([&](Json& cfg) {
        cfg["capas_cache"] = {{"Antigo", "https://c/steam/apps/5/library_600x900.jpg"}, {"Vazio", ""}};
        cfg["capas_personalizadas"]["epic-sumiu"] = plataforma::utf8(backend::PASTA_CAPAS() / "sumiu.png");
    });

    Json jogos = {
        {{"id", "steam-1"}, {"nome", "Com capa própria"}, {"loja", "Steam"}, {"capa", "https://s/1.jpg"}, {"capa_local", "/lc/1.jpg"}},
        {{"id", "steam-2"}, {"nome", "Só Steam"}, {"loja", "Steam"}, {"capa", "https://s/2.jpg"}, {"capa_local", "/lc/2.jpg"}},
        {{"id", "epic-f"}, {"nome", "Fortnite"}, {"loja", "Epic"}, {"capa", ""}, {"capa_local", ""}},
        {{"id", "epic-h"}, {"nome", "Hades"}, {"loja", "Epic"}, {"capa", ""}, {"capa_local", ""}},
        {{"id", "epic-a"}, {"nome", "Antigo"}, {"loja", "Epic"}, {"capa", ""}, {"capa_local", ""}},
        {{"id", "riot-c"}, {"nome", "Call of Duty®"}, {"loja", "Riot"}, {"capa", ""}, {"capa_local", ""}},
        {{"id", "epic-v"}, {"nome", "Vazio"}, {"loja", "Epic"}, {"capa", ""}, {"capa_local", ""},
         {"icone_exe", plataforma::utf8(exe)}},
        {{"id", "epic-sumiu"}, {"nome", "Sumiu"}, {"loja", "Epic"}, {"capa", ""}, {"capa_local", ""}},
        {{"id", "epic-o"}, {"nome", "Outra Loja"}, {"loja", "Epic"}, {"capa", "https://o/o.jpg"}, {"capa_local", ""}},
    };
    backend::completar_capas(jogos);

    // A missing field reads as "<ausente>", which keeps it apart from a field that is present but
    // empty.
    const auto ver = [&](std::size_t i, const char* campo) { return jogos[i].value(campo, Json("<ausente>")); };
    // The user's own cover comes first: the remote address is cleared, and the former local
    // picture is kept as the reserve.
    EXPECT_EQ(ver(0, "capa_local"), propria);
    EXPECT_EQ(ver(0, "capa"), "");
    EXPECT_EQ(ver(0, "capa_reserva_local"), "/lc/1.jpg");
    // Without a custom cover a Steam game keeps its remote address, and its local picture moves to
    // the reserve.
    EXPECT_EQ(ver(1, "capa"), "https://s/2.jpg");
    EXPECT_EQ(ver(1, "capa_local"), "");
    EXPECT_EQ(ver(1, "capa_reserva_local"), "/lc/2.jpg");
    EXPECT_EQ(ver(1, "icone_local"), "<ausente>");
    EXPECT_EQ(ver(2, "capa_local"), embutida);
    // The id 1145360 from the store's answer becomes part of the picture address.
    EXPECT_EQ(ver(3, "capa"), img("1145360/library_600x900_2x.jpg"));
    // The cached address ends in library_600x900.jpg and is raised to the _2x size without a new
    // search.
    EXPECT_EQ(ver(4, "capa"), "https://c/steam/apps/5/library_600x900_2x.jpg");
    EXPECT_EQ(ver(5, "capa"), img("1938090/library_600x900_2x.jpg"));  // known Steam cover, no SteamGridDB
    // The empty cache entry rules out another search, so the executable's icon is used.
    EXPECT_NE(ver(6, "icone_local"), "");
    EXPECT_EQ(ver(6, "capa"), "");
    EXPECT_EQ(ver(7, "icone_local"), "");  // a custom cover whose file is gone: not searched, no picture
    EXPECT_EQ(ver(8, "capa"), "https://o/o.jpg");

    // Searched: Hades, Call of Duty®, Outra Loja (and Fortnite, which has a supplied cover).
    EXPECT_EQ(buscas(), 4);
    const Json cache = backend::ler_config()["capas_cache"];
    EXPECT_EQ(cache["Hades"], img("1145360/library_600x900_2x.jpg"));
    // An empty text records that the search gave a definite no, which spares the next listing the
    // request.
    EXPECT_EQ(cache["Call of Duty®"], "");
    EXPECT_EQ(cache["Outra Loja"], "");
    EXPECT_FALSE(cache.contains("Sumiu"));

    // A second listing is served from the cache alone.
    Json de_novo = jogos;
    // The copy already carries the results of the first pass, and the four names searched then
    // must not be asked for again.
    backend::completar_capas(de_novo);
    EXPECT_EQ(buscas(), 4);
}

TEST_F(Completar, FalhaPassageiraNaoFicaNoCacheEQuarentaPorVez) {
    Json jogos = Json::array();
    // Five more games than the forty that one call searches for.
    for (int i = 0; i < 45; ++i)
        jogos.push_back({{"id", "epic-" + std::to_string(i)}, {"nome", "Jogo " + std::to_string(i)}, {"loja", "Epic"}});
    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) { return RespostaTeste{503, {}, "ocupado", {}}; });
    Json primeira = jogos;
    backend::completar_capas(primeira);
    EXPECT_EQ(buscas(), 40);
    // A 503 says nothing about the game, so caching it as "no cover" would hide the cover for
    // good. With nothing learnt, the settings file is not written at all.
    EXPECT_FALSE(backend::ler_config().contains("capas_cache"));
    EXPECT_FALSE(fs::exists(backend::ARQ_CONFIG()));

    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) { return RespostaTeste{200, {}, R"({"items":[]})", {}}; });
    Json segunda = jogos;
    backend::completar_capas(segunda);
    // The count runs on from the first pass: 40 failed searches plus 40 answered ones.
    EXPECT_EQ(buscas(), 80);
    EXPECT_EQ(backend::ler_config()["capas_cache"].size(), 40u);
    Json terceira = jogos;
    backend::completar_capas(terceira);
    EXPECT_EQ(backend::ler_config()["capas_cache"].size(), 45u);  // the last five, now
}

TEST_F(Completar, ChamadasAoMesmoTempoNaoPerdemConfiguracao) {
    servidor.atrasar(std::chrono::milliseconds(100));  // the searches overlap the cover changes
    escrever(f.appdata / "a.png", PNG);
    std::vector<std::thread> threads;
    // Four searches and four cover changes all read, alter and write the same settings. If one of
    // them saved a copy read before another's write, that entry would vanish and a count below
    // would fall under 4.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            Json jogos = {{{"id", "epic-" + std::to_string(t)}, {"nome", "Nome " + std::to_string(t)}, {"loja", "Epic"}}};
            backend::completar_capas(jogos);
        });
        // The loop variable is captured by value because it changes while the thread runs; the
        // fixture outlives the threads, which are joined below.
        threads.emplace_back([&, t] { backend::definir_capa("steam-" + std::to_string(t), plataforma::utf8(f.appdata / "a.png")); });
    }
    for (auto& t : threads) t.join();
    const Json cfg = backend::ler_config();
    EXPECT_EQ(cfg["capas_cache"].size(), 4u);
    EXPECT_EQ(cfg["capas_personalizadas"].size(), 4u);
}

TEST_F(Completar, ListaVaziaNaoBuscaNemGrava) {
    Json jogos = Json::array();
    // The list is completed in place and returned by reference, so the addresses must be equal.
    EXPECT_EQ(&backend::completar_capas(jogos), &jogos);
    EXPECT_EQ(servidor.pedidos(), 0);
    EXPECT_FALSE(fs::exists(backend::ARQ_CONFIG()));
}

}  // namespace
