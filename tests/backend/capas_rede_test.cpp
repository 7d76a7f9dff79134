// The cover services against a loopback server of the test: no other traffic.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <tuple>

#include "apoio/apoio.hpp"
#include "apoio/servidor_http.hpp"
#include "backend/capas.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "plataforma/http.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using apoio::PedidoRecebido;
using apoio::RespostaTeste;
using apoio::ServidorHttp;

using apoio::PNG;
using apoio::JPEG;

// The JSON text goes out with its content type and nothing in the last field. Tests that need a
// broken or oversized body build RespostaTeste by hand instead.
RespostaTeste json(const Json& j, int status = 200) {
    return {status, {{"Content-Type", "application/json"}}, j.dump(), {}};
}

using apoio::ler;

// The fakes, with the real HTTP client, and every cover service on one
// loopback server: store and images at the root, SteamGridDB under /api/v2,
// the two Wikipedia editions under /pt and /en.
class CapasRede : public ::testing::Test {
protected:
    // Takes the fakes' platform, swaps in the native HTTP client alone and installs the result, so
    // configuration and folders stay fake while requests really travel. The services are pointed
    // at the server last, once it has an address.
    CapasRede() : servidor(apoio::MODO_PADRAO) {
        auto p = f.fakes.plataforma();
        p.http = plataforma::nativa().http;
        plataforma::instalar(p);
        apontar(servidor);
    }
    // The service addresses are held by the backend, not by the fixture, so they are reset here
    // while the server still exists. Without this a later test could ask a port that is gone.
    ~CapasRede() override { backend::definir_servicos_capas({}); }

    // The fields go by position: store, images, SteamGridDB, Portuguese Wikipedia, English
    // Wikipedia and the certificate authority for TLS. Swapping two of them still compiles and
    // sends requests to the wrong route.
    static void apontar(const ServidorHttp& s) {
        backend::definir_servicos_capas({s.base(), s.base() + "/img", s.base() + "/api/v2", s.base() + "/pt",
                                         s.base() + "/en", s.ca_pem()});
    }

    // The items are captured by value because the handler answers after this call has returned.
    // Calling it again for the same path replaces the earlier answer, which the table test relies
    // on.
    void loja(Json itens) {
        servidor.rota("/api/storesearch/", [itens](const PedidoRecebido&) { return json({{"items", itens}}); });
    }
    // Writes the key straight into the configuration as plain text. Going through
    // salvar_chave_sgdb would send a test request and disturb the request counts.
    void guardar_chave(const std::string& chave) {
        backend::atualizar_config([&](Json& cfg) { cfg["steamgriddb_chave"] = chave; });
    }
    // Filters by prefix and keeps the order of arrival, so "/api/v2" finds both searches and
    // grids. The prefix is compared with caminho; the assertions on query strings read alvo.
    std::vector<PedidoRecebido> pedidos_em(const std::string& caminho) const {
        std::vector<PedidoRecebido> r;
        for (auto& p : servidor.recebidos())
            if (p.caminho.starts_with(caminho)) r.push_back(p);
        return r;
    }
    std::string img(const std::string& resto) const { return servidor.base() + "/img/steam/apps/" + resto; }

    // Declared before the server, so it is built first and destroyed last: the fakes are still
    // there while the server shuts down.
    apoio::ComFakes f;
    ServidorHttp servidor;
};

// ---- Steam store lookup ----

TEST_F(CapasRede, LojaSteamCasaONomePelaChave) {
    // One row is one store reply and the app id that must be picked from it.
    struct Caso {
        std::string nome;
        Json itens;
        std::string esperado;  // app id, or "" for no match
    };
    // Names are compared without case, spaces, punctuation or marks, so "counter strike 2" meets
    // "Counter-Strike® 2". One name may contain the other, but the rows accept this for the five
    // letters of "hades" and refuse it for the four of "doom" and "fifa". The first acceptable
    // item wins in store order: "Hades" gives 2, although the exact name follows as 3. "®™" and
    // "!!" both reduce to nothing and therefore match.
    const Caso casos[] = {
        {"Doom", {{{"name", "DOOM Eternal"}, {"id", 1}}}, ""},
        {"Hades", {{{"name", "Hades II"}, {"id", 2}}, {{"name", "Hades"}, {"id", 3}}}, "2"},
        {"Elden Ring Nightreign", {{{"name", "ELDEN RING"}, {"id", 4}}, {{"name", "Elden Ring Nightreign"}, {"id", 5}}}, "4"},
        {"FIFA 23", {{{"name", "FIFA"}, {"id", 6}}}, ""},
        {"counter strike 2", {{{"name", "Counter-Strike® 2"}, {"id", 7}}}, "7"},
        {"®™", {{{"name", "Outro"}, {"id", 8}}, {{"name", "!!"}, {"id", 9}}}, "9"},
        {"Nada", Json::array(), ""},
    };
    for (const auto& c : casos) {
        loja(c.itens);
        const auto url = backend::capa_na_steam(c.nome);
        // The lookup has two kinds of empty result: a null means that the store could not be read,
        // an empty string that it answered without a match. The assertion also guards the
        // dereference below.
        ASSERT_TRUE(url) << c.nome;
        // The id becomes a folder of the image address, so id 7 gives
        // /img/steam/apps/7/library_600x900_2x.jpg on the test server.
        EXPECT_EQ(*url, c.esperado.empty() ? "" : img(c.esperado + "/library_600x900_2x.jpg")) << c.nome;
    }
    // A valid object without "items" counts as an answer with no match, not as a failure.
    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) { return json(Json::object()); });
    EXPECT_EQ(backend::capa_na_steam("Hades"), "");

    const auto pedido = pedidos_em("/api/storesearch/").front();
    // The store lookup sends its own User-Agent, which differs from the default that the JSON
    // getter test expects.
    EXPECT_EQ(pedido.cabecalho("User-Agent"), "Korvana/2.2");
    // Index 1 is the "Hades" row, which holds because each row sends one request, in table order.
    // Adding a row above it shifts this index.
    EXPECT_EQ(pedidos_em("/api/storesearch/")[1].alvo, "/api/storesearch/?l=portuguese&cc=BR&term=Hades");
}

// Covers the replies that must not be taken for "no match": a body that is not JSON and an error
// status both give null, while an item with an unusable id raises.
TEST_F(CapasRede, LojaSteamQueFalhaDaNulo) {
    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "<html>oi</html>", {}}; });
    EXPECT_EQ(backend::capa_na_steam("Hades"), std::nullopt);
    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) { return json({{"items", {}}}, 503); });
    EXPECT_EQ(backend::capa_na_steam("Hades"), std::nullopt);
    // The id is placed inside a URL path, where text such as "1/../../x" would lead to another
    // address. A string id therefore stops the lookup with an exception instead of being pasted
    // in.
    servidor.rota("/api/storesearch/", [](const PedidoRecebido&) {
        return json({{"items", {{{"name", "Hades"}, {"id", "1/../../x"}}}}});
    });
    EXPECT_THROW(backend::capa_na_steam("Hades"), std::runtime_error);  // an id that is not a number
}

// ---- the JSON getter ----

TEST_F(CapasRede, JsonUrlMandaOsCabecalhosEDescartaBytesInvalidos) {
    // The byte FF cannot occur in UTF-8 and would make the parser reject the whole reply. It is
    // dropped before parsing, so b, FF, z is read as "bz".
    servidor.rota("/x", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "{\"a\": \"b\xFFz\"}", {}}; });
    EXPECT_EQ(backend::_json_url(servidor.base() + "/x", {{"Authorization", "Bearer k"}}), (Json{{"a", "bz"}}));
    // Header names are compared without case: the lower-case "user-agent" replaces the default
    // instead of being sent beside it.
    backend::_json_url(servidor.base() + "/x", {{"user-agent", "Meu/1"}});
    const auto r = servidor.recebidos();
    EXPECT_EQ(r[0].cabecalho("User-Agent"), "Korvana/2.4");
    EXPECT_EQ(r[0].cabecalho("Authorization"), "Bearer k");
    EXPECT_EQ(r[1].cabecalho("User-Agent"), "Meu/1");

    // The last field holds 5 * 1024 * 1024 = 5242880 here. The refusal must come as the HTTP
    // client's own error, not as a complaint about bad JSON.
    servidor.rota("/grande", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "", 5u * 1024 * 1024}; });
    EXPECT_THROW(backend::_json_url(servidor.base() + "/grande"), plataforma::ErroHttp);
    servidor.rota("/erro", [](const PedidoRecebido&) { return json(Json::object(), 404); });
    // Written as try and catch because the status inside the exception is checked too. ADD_FAILURE
    // covers the case where the call returns normally.
    try {
        backend::_json_url(servidor.base() + "/erro");
        ADD_FAILURE();
    } catch (const backend::ErroStatus& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

// A redirect may be followed, but the Authorization header must stay with the server it was meant
// for. The two servers share the loopback machine and differ in their base address, which is
// enough to count as another host.
TEST_F(CapasRede, ChaveNuncaSegueUmRedirecionamentoParaOutroHost) {
#ifdef _WIN32
    // The skip returns from the test body at this point, so on Windows the rest is compiled but
    // does not run.
    GTEST_SKIP() << "redirects are followed to https only; the Windows test server speaks plain HTTP";
#endif
    ServidorHttp outro(apoio::MODO_PADRAO);
    outro.rota("/api/v2/search/autocomplete/portal", [](const PedidoRecebido&) { return json({{"success", true}}); });
    servidor.redirecionar("/api/v2/search/autocomplete/portal", outro.base() + "/api/v2/search/autocomplete/portal");
    // The result is ok only because the second server's success reply was used, which proves that
    // the redirect was really followed. Otherwise the missing header below would prove nothing.
    EXPECT_EQ(backend::salvar_chave_sgdb("segredo-123"), (Json{{"ok", true}}));
    // Must stop the test when it fails, since the next check indexes the first request.
    ASSERT_EQ(outro.recebidos().size(), 1u);
    EXPECT_EQ(outro.recebidos()[0].cabecalho("Authorization"), std::nullopt);
    EXPECT_EQ(servidor.recebidos()[0].cabecalho("Authorization"), "Bearer segredo-123");
}

// ---- SteamGridDB ----

TEST_F(CapasRede, SteamGridDbDoisJogosNoMaximoEOLimite) {
    // Five games are offered, more than the search may look into, so that the cut after the second
    // can be seen in the requests.
    Json jogos = Json::array();
    for (int i = 1; i <= 5; ++i) jogos.push_back({{"id", i}, {"name", "Jogo " + std::to_string(i)}});
    // Routes are registered with the name already percent-encoded, the form in which the path
    // arrives.
    servidor.rota("/api/v2/search/autocomplete/Star%20Rally%202",
                  [jogos](const PedidoRecebido&) { return json({{"success", true}, {"data", jogos}}); });
    // Each game gets six grids. Number 0 has a thumbnail but no url and must be skipped, which
    // leaves five usable ones; number 1 has its own thumbnail, and numbers 2 to 5 have none.
    const auto grades = [](int jogo) {
        Json g = Json::array();
        for (int i = 0; i < 6; ++i)
            g.push_back({{"url", "https://g/" + std::to_string(jogo) + "-" + std::to_string(i)}, {"width", 600}});
        g[0] = {{"thumb", "https://t/sem-url"}};
        g[1]["thumb"] = "https://t/1";
        return json({{"data", g}});
    };
    servidor.rota("/api/v2/grids/game/1", [&](const PedidoRecebido&) { return grades(1); });
    servidor.rota("/api/v2/grids/game/2", [&](const PedidoRecebido&) { return grades(2); });

    // With a limit of 8 the first game gives its five usable grids and the second fills the
    // remaining three. Positions 0 to 4 are therefore 1-1 to 1-5, and positions 5 to 7 are 2-1 to
    // 2-3.
    const Json opcoes = backend::_capas_sgdb("Star Rally 2", "k", 8);
    ASSERT_EQ(opcoes.size(), 8u);
    // The fake grid has a width but no height, and the missing number is passed on as null instead
    // of being left out or guessed.
    EXPECT_EQ(opcoes[0], (Json{{"url", "https://g/1-1"}, {"miniatura", "https://t/1"}, {"fonte", "SteamGridDB"},
                               {"titulo", "Jogo 1"}, {"largura", 600}, {"altura", nullptr}}));
    // A grid without a thumbnail uses its full image as the miniature.
    EXPECT_EQ(opcoes[1]["miniatura"], "https://g/1-2");
    EXPECT_EQ(opcoes[5]["url"], "https://g/2-1");
    EXPECT_EQ(opcoes[7]["url"], "https://g/2-3");
    // Two grid requests for five games found: the other three are not asked about at all.
    EXPECT_EQ(pedidos_em("/api/v2/grids/").size(), 2u);
    EXPECT_EQ(pedidos_em("/api/v2/grids/")[0].alvo,
              "/api/v2/grids/game/1?dimensions=600x900&types=static&nsfw=false&humor=false");
    for (const auto& p : servidor.recebidos()) EXPECT_EQ(p.cabecalho("Authorization"), "Bearer k");

    EXPECT_EQ(backend::_capas_sgdb("Star Rally 2", "k", 1).size(), 1u);
    // The first game's grids failing still lets the second game's through.
    servidor.rota("/api/v2/grids/game/1", [](const PedidoRecebido&) { return json(Json::object(), 500); });
    // The error status of game 1 is swallowed, and the five usable grids of game 2 are returned.
    EXPECT_EQ(backend::_capas_sgdb("Star Rally 2", "k", 8).size(), 5u);
}

TEST_F(CapasRede, CapaAutomaticaSemChaveNaoPergunta) {
    // Null means that the question was not asked, so a caller can tell it from the empty string
    // below, which means asked and nothing found.
    EXPECT_EQ(backend::capa_automatica_sgdb("Jogo®"), std::nullopt);
    EXPECT_EQ(servidor.pedidos(), 0);
    guardar_chave("k");
    // The route has no "®": the mark must be stripped from the name before the search, or this
    // path would not be requested.
    servidor.rota("/api/v2/search/autocomplete/Jogo", [](const PedidoRecebido&) { return json({{"data", {}}}); });
    EXPECT_EQ(backend::capa_automatica_sgdb("Jogo®"), "");
    EXPECT_EQ(pedidos_em("/api/v2/search/autocomplete/Jogo").size(), 1u);
}

// Saving a key first tries it with a search for "portal", and the key is stored only if that reply
// says success. Each row pairs a reply with the message the user gets.
TEST_F(CapasRede, SalvarChaveConformeAResposta) {
    struct Caso {
        RespostaTeste resposta;
        std::string erro;
    };
    // 401 and 403 share one message, while another error status is quoted by number. With status
    // 200 the reply must still hold a true "success": false, 0 and a missing field are all
    // refused.
    const Caso casos[] = {
        {json(Json::object(), 401), "Chave inválida."},
        {json(Json::object(), 403), "Chave inválida."},
        {json(Json::object(), 500), "SteamGridDB respondeu 500."},
        {json({{"success", false}}), "Chave recusada pelo SteamGridDB."},
        {json({{"success", 0}}), "Chave recusada pelo SteamGridDB."},
        {json({{"data", {}}}), "Chave recusada pelo SteamGridDB."},
    };
    guardar_chave("antiga");
    for (const auto& c : casos) {
        // The reply is copied into the handler, so it does not depend on the loop variable when
        // the server answers.
        servidor.rota("/api/v2/search/autocomplete/portal", [r = c.resposta](const PedidoRecebido&) { return r; });
        // The spaces around the key are trimmed before it is used; the header check after the loop
        // sees "Bearer nova" exactly.
        EXPECT_EQ(backend::salvar_chave_sgdb("  nova  "), (Json{{"ok", false}, {"erro", c.erro}}));
        EXPECT_EQ(backend::chave_sgdb(), "antiga");  // a failed test changes nothing
    }
    for (const auto& p : servidor.recebidos()) EXPECT_EQ(p.cabecalho("Authorization"), "Bearer nova");

    // A reply that is not JSON fails the call, without the key in the message.
    servidor.rota("/api/v2/search/autocomplete/portal",
                  [](const PedidoRecebido&) { return RespostaTeste{200, {}, "<html>nova</html>", {}}; });
    // The body itself contains the word "nova", so an error message that quoted either the key or
    // the reply would be caught here.
    try {
        backend::salvar_chave_sgdb("nova");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find("nova"), std::string::npos) << e.what();
    }
}

TEST_F(CapasRede, SalvarChaveAceitaGuardaProtegidaEReabreOsNomesSemCapa) {
    // Starts from a plain-text key and a cache with its three kinds of entry: an empty result, a
    // found cover and a null.
    backend::atualizar_config([](Json& cfg) {
        cfg["steamgriddb_chave"] = "antiga";
        cfg["capas_cache"] = {{"A", ""}, {"B", "https://x/b.jpg"}, {"C", nullptr}};
    });
    servidor.rota("/api/v2/search/autocomplete/portal", [](const PedidoRecebido&) { return json({{"success", true}}); });
    EXPECT_EQ(backend::salvar_chave_sgdb(" nova\t"), (Json{{"ok", true}}));
    const Json cfg = backend::ler_config();
    // The plain entry is removed, not overwritten. The new key is kept in another form, which
    // chave_sgdb turns back into "nova" below.
    EXPECT_FALSE(cfg.contains("steamgriddb_chave"));
    // Names without a cover, whether empty or null, are forgotten so that they can be looked up
    // again with the new key. The found cover stays.
    EXPECT_EQ(cfg["capas_cache"], (Json{{"B", "https://x/b.jpg"}}));
    // Searches the raw bytes of the file, so the key would be noticed under any entry name.
    EXPECT_EQ(ler(backend::ARQ_CONFIG()).find("nova"), std::string::npos);
    EXPECT_EQ(backend::chave_sgdb(), "nova");

    // Cleared: no request, both entries gone, the cache left alone.
    const int antes = servidor.pedidos();
    // Empty text, blanks and null all mean "remove the key". The second and third rounds also show
    // that removing a key that is already gone succeeds.
    for (const Json& vazia : {Json(""), Json("   "), Json(nullptr)}) {
        EXPECT_EQ(backend::salvar_chave_sgdb(vazia), (Json{{"ok", true}}));
        EXPECT_EQ(backend::chave_sgdb(), "");
    }
    EXPECT_EQ(servidor.pedidos(), antes);
    EXPECT_EQ(backend::ler_config()["capas_cache"], (Json{{"B", "https://x/b.jpg"}}));
}

TEST_F(CapasRede, ChaveComQuebraDeLinhaOuSemConexaoNaoEnviaNada) {
    // The key is copied into a header line, where a line break would begin a second header. It is
    // refused before the request is built, as the count of zero shows.
    EXPECT_EQ(backend::salvar_chave_sgdb("abc\r\nX-Outro: 1"), (Json{{"ok", false}, {"erro", "Chave inválida."}}));
    EXPECT_EQ(servidor.pedidos(), 0);

    std::string base;
    {
        // The server lives just long enough to be given a port. Once the block ends nothing
        // listens there, so a connection fails at once and no outside host is needed; the address
        // is copied out first.
        ServidorHttp fechado(apoio::MODO_PADRAO);
        base = fechado.base();
    }
    backend::definir_servicos_capas({base, base, base + "/api/v2", base, base, servidor.ca_pem()});
    // A failed connection has its own message, so the user is not told that the key is wrong.
    EXPECT_EQ(backend::salvar_chave_sgdb("k"), (Json{{"ok", false}, {"erro", "Sem conexão com o SteamGridDB."}}));
}

// ---- manual search ----

TEST_F(CapasRede, BuscaJuntaSteamSteamGridDbEWikipediaNaOrdem) {
    // The first title contains the searched name and the second is contained in it, so both are
    // kept. "Moon Racer" does neither and must not appear in the result.
    loja({{{"name", "Star Rally 2: Turbo Edition"}, {"id", 10}},
          {{"name", "Rally 2"}, {"id", 11}},
          {{"name", "Moon Racer"}, {"id", 12}}});
    guardar_chave("k");
    servidor.rota("/api/v2/search/autocomplete/Star%20Rally%202",
                  [](const PedidoRecebido&) { return json({{"data", {{{"id", 7}, {"name", "SR2"}}}}}); });
    servidor.rota("/api/v2/grids/game/7", [](const PedidoRecebido&) { return json({{"data", {{{"url", "https://g/1"}}}}}); });
    // The page's sole image is an SVG, which is left out. The upper-case extension checks that the
    // test ignores case.
    servidor.rota("/pt/w/api.php", [](const PedidoRecebido&) {
        return json({{"query", {{"pages", {{"1", {{"title", "Só SVG"}, {"original", {{"source", "https://w/a.SVG"}}}}}}}}}});
    });
    // The pages are not in order of relevance. Page 6 has index 1 and must come first, while page
    // 5 has no index and goes to the end.
    servidor.rota("/en/w/api.php", [](const PedidoRecebido&) {
        return json({{"query",
                      {{"pages",
                        {{"5", {{"title", "Sem índice"}, {"original", {{"source", "https://w/c.png"}}}}},
                         {"6", {{"title", "Star Rally 2"}, {"index", 1},
                                {"original", {{"source", "https://w/b.jpg"}, {"width", 300}, {"height", 400}}},
                                {"thumbnail", {{"source", "https://w/b-300.jpg"}}}}}}}}}});
    });

    const Json r = backend::buscar_capas("Star Rally™ 2");
    EXPECT_TRUE(r["tem_chave"]);
    std::vector<std::string> urls;
    for (const auto& o : r["opcoes"]) urls.push_back(o["url"]);
    // The sources follow in a fixed order, Steam, SteamGridDB and Wikipedia, with each one's own
    // order kept inside it.
    EXPECT_EQ(urls, (std::vector<std::string>{img("10/library_600x900_2x.jpg"), img("11/library_600x900_2x.jpg"),
                                              "https://g/1", "https://w/b.jpg", "https://w/c.png"}));
    // The 2x file of a 600x900 cover measures 1200x1800. The plain file serves both as the
    // miniature and as the "reserva" to fall back on.
    EXPECT_EQ(r["opcoes"][0], (Json{{"url", img("10/library_600x900_2x.jpg")}, {"miniatura", img("10/library_600x900.jpg")},
                                    {"reserva", img("10/library_600x900.jpg")}, {"fonte", "Steam"},
                                    {"titulo", "Star Rally 2: Turbo Edition"}, {"largura", 1200}, {"altura", 1800}}));
    // A Wikipedia option carries no "reserva" field, and its size comes from the original image,
    // not from the thumbnail.
    EXPECT_EQ(r["opcoes"][3], (Json{{"url", "https://w/b.jpg"}, {"miniatura", "https://w/b-300.jpg"}, {"fonte", "Wikipédia"},
                                    {"titulo", "Star Rally 2"}, {"largura", 300}, {"altura", 400}}));
    EXPECT_EQ(r["opcoes"][4]["miniatura"], "https://w/c.png");
    EXPECT_TRUE(pedidos_em("/api/storesearch/")[0].alvo.ends_with("term=Star%20Rally%202"));
    // The Portuguese edition is asked with "jogo eletrônico" after the name; the letter ô travels
    // as its two UTF-8 bytes, C3 and B4.
    EXPECT_TRUE(pedidos_em("/pt/w/api.php")[0].alvo.ends_with("gsrsearch=Star%20Rally%202%20jogo%20eletr%C3%B4nico"));
}

// "®™" is not blank as typed, but nothing is left of it once the marks are stripped, so it must
// end before the services like the blank terms. These results have no "sem_conexao" field, since
// no connection was tried.
TEST_F(CapasRede, BuscaVaziaNaoPerguntaNadaESemChaveSoDuasFontes) {
    for (const Json& termo : {Json(nullptr), Json(""), Json("   "), Json("®™")})
        EXPECT_EQ(backend::buscar_capas(termo), (Json{{"opcoes", Json::array()}, {"tem_chave", false}}));
    EXPECT_EQ(servidor.pedidos(), 0);

    loja(Json::array());
    const Json r = backend::buscar_capas("Jogo");
    EXPECT_FALSE(r["tem_chave"]);
    // Without a key SteamGridDB is left out altogether, instead of being asked and refusing.
    EXPECT_TRUE(pedidos_em("/api/v2").empty());
    EXPECT_EQ(pedidos_em("/api/storesearch/").size(), 1u);
}

TEST_F(CapasRede, BuscaDizQuandoNenhumServicoFoiAlcancado) {
    // Services that answer, even with nothing or with an error, were reached.
    loja(Json::array());
    servidor.rota("/pt/w/api.php", [](const PedidoRecebido&) { return json({}, 503); });
    servidor.rota("/en/w/api.php", [](const PedidoRecebido&) { return json({}); });
    Json r = backend::buscar_capas("Jogo");
    EXPECT_EQ(r["opcoes"], Json::array());
    // One service is empty, one fails with 503 and one returns nothing useful, yet each replied,
    // so the search must not blame the connection.
    EXPECT_EQ(r["sem_conexao"], false);

    // Nothing listens where the services should be: no connection.
    std::string base;
    {
        ServidorHttp fechado(apoio::MODO_PADRAO);
        base = fechado.base();
    }
    backend::definir_servicos_capas({base, base, base + "/api/v2", base, base, servidor.ca_pem()});
    // With a key stored SteamGridDB is asked too, so this case covers all the services being out
    // of reach.
    guardar_chave("k");
    r = backend::buscar_capas("Jogo");
    EXPECT_EQ(r["opcoes"], Json::array());
    EXPECT_EQ(r["sem_conexao"], true);
    std::vector<std::string> chaves;
    for (const auto& [k, _] : r.items()) chaves.push_back(k);
    // The names are compared as a list, so their order in the reply is checked as well.
    EXPECT_EQ(chaves, (std::vector<std::string>{"opcoes", "tem_chave", "sem_conexao"}));
}

// ---- download ----

TEST_F(CapasRede, BaixarCapaTentaAReservaSoQuandoOPedidoFalha) {
    servidor.rota("/falha.jpg", [](const PedidoRecebido&) { return RespostaTeste{404, {}, "não", {}}; });
    servidor.rota("/html.jpg", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "<html></html>", {}}; });
    servidor.rota("/capa.jpg", [](const PedidoRecebido&) { return RespostaTeste{200, {}, JPEG, {}}; });
    servidor.rota("/capa.png", [](const PedidoRecebido&) { return RespostaTeste{200, {}, PNG, {}}; });
    const std::string b = servidor.base();
#ifdef _WIN32
    GTEST_SKIP() << "downloads take https only; the Windows test server speaks plain HTTP";
#endif
    EXPECT_EQ(backend::baixar_capa("steam-1", "http://x/capa.jpg"), (Json{{"ok", false}, {"erro", "Endereço inválido."}}));
    EXPECT_EQ(backend::baixar_capa("steam-1", "HTTPS://x/capa.jpg"), (Json{{"ok", false}, {"erro", "Endereço inválido."}}));
    EXPECT_EQ(servidor.pedidos(), 0);

    // The first address answered, but with a page instead of a picture. The reserve would have
    // worked and is still not tried, because the download itself succeeded.
    EXPECT_EQ(backend::baixar_capa("steam-1", b + "/html.jpg", b + "/capa.jpg"),
              (Json{{"ok", false}, {"erro", "O arquivo baixado não é uma imagem."}}));
    // The first address fails and the reserve is plain http, so neither can be used and the user
    // gets the general download message.
    EXPECT_EQ(backend::baixar_capa("steam-1", b + "/falha.jpg", "http://x/capa.jpg"),
              (Json{{"ok", false}, {"erro", "Não consegui baixar essa imagem."}}));
    EXPECT_TRUE(pedidos_em("/capa.jpg").empty());
    EXPECT_FALSE(backend::ler_config().contains("capas_personalizadas"));

    ASSERT_EQ(backend::baixar_capa("epic-a: b", b + "/capa.png"), (Json{{"ok", true}}));
    // The 404 sends the download on to the reserve. The same game already has a PNG, so this also
    // checks the replacement of an earlier cover.
    ASSERT_EQ(backend::baixar_capa("epic-a: b", b + "/falha.jpg", b + "/capa.jpg"), (Json{{"ok", true}}));
    const std::string guardada = backend::ler_config()["capas_personalizadas"]["epic-a: b"];
    EXPECT_TRUE(guardada.ends_with(".jpg"));
    EXPECT_EQ(ler(plataforma::caminho(guardada)), JPEG);
    // The earlier PNG of the same game is gone; nothing else is there.
    std::vector<fs::path> arquivos{fs::directory_iterator(backend::PASTA_CAPAS()), fs::directory_iterator()};
    // Guards the index below and shows that the PNG was deleted, not just dropped from the
    // configuration.
    ASSERT_EQ(arquivos.size(), 1u);
    // The colon and the space of "epic-a: b" each become an underscore in the file name, while the
    // configuration keeps the id unchanged as its key.
    EXPECT_TRUE(plataforma::utf8(arquivos[0].filename()).starts_with("epic-a__b-"));
}

TEST_F(CapasRede, BaixarCapaSoAceitaJpegPngOuWebp) {
#ifdef _WIN32
    GTEST_SKIP() << "downloads take https only; the Windows test server speaks plain HTTP";
#endif
    using namespace std::string_literals;  // the pictures hold NUL bytes
    const std::string NAO_E = "O arquivo baixado não é uma imagem.";
    // An empty message marks the accepted formats. The picture is judged by its bytes: RIFF alone
    // is not enough, since a WAVE sound begins the same way, and "RIFF curto" has 4 + 4 + 3 = 11
    // bytes, one short of holding the whole word WEBP.
    const std::vector<std::tuple<const char*, std::string, std::string>> casos = {
        {"GIF89a", "GIF89a\x01\x00\x01\x00\x80\x00\x00"s, NAO_E},
        {"GIF87a", "GIF87a\x01\x00\x01\x00\x80\x00\x00"s, NAO_E},
        {"som RIFF", "RIFF\x24\x00\x00\x00WAVEfmt "s, NAO_E},
        {"RIFF curto", "RIFF\x24\x00\x00\x00WEB"s, NAO_E},
        {"BMP", "BM\x3a\x00\x00\x00\x00\x00"s, NAO_E},
        {"WebP", "RIFF\x24\x00\x00\x00WEBPVP8 "s, ""},
        {"PNG", PNG, ""},
        {"JPEG", JPEG, ""},
    };
    for (const auto& [caso, corpo, erro] : casos) {
        // The structured binding is captured through a named reference. That is sound because the
        // table outlives the loop and each round replaces the route.
        servidor.rota("/imagem", [&corpo = corpo](const PedidoRecebido&) { return RespostaTeste{200, {}, corpo, {}}; });
        const Json r = backend::baixar_capa("steam-3", servidor.base() + "/imagem");
        const Json esperado = erro.empty() ? Json{{"ok", true}} : Json{{"ok", false}, {"erro", erro}};
        EXPECT_EQ(r, esperado) << caso;
        // The entry must exist exactly when the picture was accepted, so a refusal that still
        // wrote something would fail here.
        EXPECT_EQ(backend::ler_config().contains("capas_personalizadas"), erro.empty()) << caso;
        // Each row starts without the entry, or an earlier success would hide what the next row
        // did.
        backend::atualizar_config([](Json& cfg) { cfg.erase("capas_personalizadas"); });
    }
}

TEST_F(CapasRede, BaixarCapaAte15MiBERedirecionamentoParaHttpRecusado) {
#ifdef _WIN32
    GTEST_SKIP() << "downloads take https only; the Windows test server speaks plain HTTP";
#endif
    // 15 * 1024 * 1024 = 15728640 bytes. One body is padded to exactly this size and the other to
    // one byte more, so the test pins the limit itself.
    const std::size_t limite = 15u * 1024 * 1024;
    servidor.rota("/cheia.jpg", [&](const PedidoRecebido&) { return RespostaTeste{200, {}, JPEG + std::string(limite - JPEG.size(), 'x'), {}}; });
    servidor.rota("/demais.jpg", [&](const PedidoRecebido&) { return RespostaTeste{200, {}, JPEG + std::string(limite + 1 - JPEG.size(), 'x'), {}}; });
    // A server that speaks plain HTTP on purpose, whatever the default mode is, to be the target
    // of the forbidden redirect.
    ServidorHttp simples(ServidorHttp::Modo::http);
    simples.rota("/capa.jpg", [](const PedidoRecebido&) { return RespostaTeste{200, {}, JPEG, {}}; });
    servidor.redirecionar("/para-http.jpg", simples.base() + "/capa.jpg");

    const std::string b = servidor.base();
    // The reserve given here is the file that is accepted further down, so the refusal shows that
    // an oversized download ends the call without trying the reserve.
    EXPECT_EQ(backend::baixar_capa("steam-2", b + "/demais.jpg", b + "/cheia.jpg"),
              (Json{{"ok", false}, {"erro", "Não consegui baixar essa imagem."}}));
    EXPECT_EQ(backend::baixar_capa("steam-2", b + "/para-http.jpg"),
              (Json{{"ok", false}, {"erro", "Não consegui baixar essa imagem."}}));
    // The redirect is refused before the plain server is contacted, not after its reply has
    // arrived.
    EXPECT_EQ(simples.pedidos(), 0);
    EXPECT_EQ(backend::baixar_capa("steam-2", b + "/cheia.jpg"), (Json{{"ok", true}}));
    EXPECT_EQ(fs::file_size(plataforma::caminho(backend::ler_config()["capas_personalizadas"]["steam-2"].get<std::string>())),
              limite);
}

}  // namespace
