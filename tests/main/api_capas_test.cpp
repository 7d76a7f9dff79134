// The bridge methods of cover art, called as a page calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "apoio/apoio.hpp"
#include "backend/capas.hpp"
#include "backend/codificacao.hpp"
#include "backend/config.hpp"
#include "main/api.hpp"
#include "main/imagens.hpp"
#include "plataforma/texto.hpp"

namespace {

using korvana::Api;

// Fixture for calls made through the bridge against the fakes. The fakes are declared before the
// Api, so they exist when it is built and are destroyed only after it; swapping the two members
// would reverse that.
class ApiCapas : public testing::Test {
protected:
    // The arguments travel as the text of a JSON array, and the answer is parsed so that tests
    // compare values, not formatting. Nothing is caught here: an exception from the bridge reaches
    // the test, which EXPECT_THROW further down relies on.
    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }

    apoio::ComFakes f{false, false};
    Api api;
};

TEST_F(ApiCapas, CapaPropriaChegaAPaginaComoDadosEmLinha) {
    api._definir_janela(1);
    const auto exe = f.appdata / "Hades.exe";
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before any call reads it. The other files in these tests are written the same way.
    std::ofstream(exe, std::ios::binary) << "MZ";
    std::ofstream(f.appdata / "capa.png", std::ios::binary) << std::string("\x89PNG\r\n\x1A\n", 8);
    // One field plays the user's answer to every file picker: here it is the program to add,
    // further down the picture for the cover.
    f.fakes.janelas.escolha = plataforma::utf8(exe);
    const std::string id = chamar("adicionar_jogo")["id"];

    // No choice stands for a picker that was cancelled: the call answers false instead of failing.
    f.fakes.janelas.escolha = std::nullopt;
    EXPECT_EQ(chamar("trocar_capa", Json::array({id}).dump()), false);
    f.fakes.janelas.escolha = plataforma::utf8(f.appdata / "capa.png");
    EXPECT_EQ(chamar("trocar_capa", Json::array({id}).dump()), true);

    const Json jogos = chamar("jogos");
    ASSERT_EQ(jogos.size(), 1u);
    // The text after the comma is the base64 of the eight bytes written above: eight bytes make
    // twelve characters, the last one padding.
    EXPECT_EQ(jogos[0]["capa"], "data:image/png;base64,iVBORw0KGgo=");
    EXPECT_FALSE(jogos[0].contains("capa_local"));
    EXPECT_FALSE(jogos[0].contains("icone_local"));

    // Removing the custom cover leaves the key in the listing with an empty text, so the page can
    // read it without checking that it exists.
    EXPECT_EQ(chamar("remover_capa", Json::array({id}).dump()), true);
    EXPECT_EQ(chamar("jogos")[0]["capa"], "");
}

TEST_F(ApiCapas, EncaminhaOsArgumentosComOsPadroes) {
    // An address that is refused comes back as an answer with its message, not as an exception.
    EXPECT_EQ(chamar("baixar_capa", R"(["steam-1", "http://x/a.jpg"])"),
              Json::parse(R"({"ok": false, "erro": "Endereço inválido."})"));
    // A null argument counts as one left out, here and in the next call; a number is not accepted
    // in its place and throws, as the last check shows.
    EXPECT_EQ(chamar("buscar_capas", "[null]"), Json::parse(R"({"opcoes": [], "tem_chave": false})"));
    EXPECT_EQ(chamar("salvar_chave_sgdb", "[null]"), Json::parse(R"({"ok": true})"));
    EXPECT_THROW(chamar("buscar_capas", "[3]"), std::invalid_argument);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

const std::string PNG("\x89PNG\r\n\x1A\n", 8);

// The cover services on made-up hosts answered by the fake client: the image
// CDN gives a PNG that carries its own path, or 404 under "/falha/" and for
// the app 1145350; every other host is unreachable.
class CapasNaPagina : public testing::Test {
protected:
    // The program's path decides where shipped covers are looked for: the "capas" folder beside
    // it, which is where embutida() writes.
    CapasNaPagina() {
        f.fakes.ambiente.programa = f.appdata / "programa" / "korvana.exe";
        backend::definir_servicos_capas(
            {"https://loja.teste", "https://cdn.teste", "https://sgdb.teste/api/v2", "https://wpt.teste", "https://wen.teste", ""});
        f.fakes.http.responder("https://cdn.teste/", [](const plataforma::PedidoHttp& p) {
            const std::string caminho = p.url.substr(std::string("https://cdn.teste").size());
            // The 404 carries a valid PNG on purpose: code that looked at the body without
            // checking the status would take it for a cover and fail the tests.
            if (caminho.starts_with("/falha/") || caminho.find("/1145350/") != std::string::npos)
                return plataforma::RespostaCompleta{404, {}, PNG};
            // Adding the path makes the bytes differ for each address, so a comparison shows which
            // picture was fetched, not merely that one was.
            return plataforma::RespostaCompleta{200, {}, PNG + caminho};
        });
    }
    // The service addresses are set outside the fixture and would outlast it, so they are put back
    // for the tests that follow.
    ~CapasNaPagina() override { backend::definir_servicos_capas({}); }

    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }
    // What the page gets for the CDN picture at `caminho`.
    static std::string da_cdn(const std::string& caminho) {
        // The type is PNG even for paths ending in .jpg, because it has to follow the bytes served
        // and not the name.
        return "data:image/png;base64," + backend::base64(PNG + caminho);
    }
    void biblioteca(const std::vector<std::pair<std::string, std::string>>& jogos) {
        backend::atualizar_config([&](Json& cfg) {
            for (std::size_t i = 0; i < jogos.size(); ++i) {
                const auto& [nome, capa] = jogos[i];
                cfg["jogos"].push_back({{"id", "manual-" + std::to_string(i)}, {"nome", nome}, {"loja", "Meus jogos"},
                                        {"abrir", "x"}, {"capa", capa.empty() ? "" : "https://cdn.teste" + capa},
                                        {"capa_local", ""}});
            }
        });
    }
    // The content names the file, so two shipped covers never look alike. Calling it again
    // rewrites the same bytes, which lets tests use it to get the path for an expected value too.
    fs::path embutida(const std::string& arquivo) {
        const auto p = f.appdata / "programa" / "capas" / arquivo;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "capa " << arquivo;
        return p;
    }

    apoio::ComFakes f{true, false};
    Api api;
};

TEST_F(CapasNaPagina, RegioesPreferemBibliotecaDepoisEmbutidaDepoisSteam) {
    const std::string rl = "/steam/apps/252950/library_600x900_2x.jpg";
    const std::string cod = "/steam/apps/1938090/library_600x900_2x.jpg";
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> jogos;  // name, cover path on the CDN
        std::vector<std::string> embutidas;
        std::vector<std::pair<std::string, std::string>> esperado;  // id, CDN path, shipped file or "propria"
        std::string propria = "";  // a custom cover of the first library game
    };
    // The whole answer is compared, so a region with no picture must be absent, not empty: with
    // nothing in the library or shipped, only rocket and cod appear, from Steam. In the ordering
    // case B is saved before A, yet A's cover is expected, because the library's order is the
    // listing's and not that of the settings.
    const Caso casos[] = {
        {"a biblioteca vence a Steam", {{"Rocket League", "/lib/rl"}}, {}, {{"rocket", "/lib/rl"}, {"cod", cod}}},
        {"a capa própria da biblioteca vence a embutida", {{"Rocket League", ""}}, {"rocket-league.jpg"},
         {{"rocket", "propria"}, {"cod", cod}}, "propria.png"},
        {"jogo sem capa é pulado", {{"Fortnite", ""}, {"Fortnite Zero Build", "/lib/fz"}}, {},
         {{"fortnite", "/lib/fz"}, {"rocket", rl}, {"cod", cod}}},
        {"o primeiro na ordem da biblioteca", {{"Call of Duty: B", "/lib/b"}, {"Call of Duty: A", "/lib/a"}}, {},
         {{"rocket", rl}, {"cod", "/lib/a"}}},
        {"biblioteca vazia", {}, {}, {{"rocket", rl}, {"cod", cod}}},
        {"embutida webp e png", {}, {"valorant.webp", "lol.png", "call-of-duty.jpeg"},
         {{"rocket", rl}, {"lol", "lol.png"}, {"valorant", "valorant.webp"}, {"cod", "call-of-duty.jpeg"}}},
        {"capa da biblioteca que não baixa", {{"Rocket League", "/falha/rl"}}, {}, {{"rocket", rl}, {"cod", cod}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Shipped files and games of the previous case would otherwise win over the sources this
        // case is about.
        fs::remove_all(f.appdata / "programa");
        backend::atualizar_config([](Json& cfg) { cfg["jogos"] = Json::array(); });
        biblioteca(c.jogos);
        for (const auto& arquivo : c.embutidas) embutida(arquivo);
        if (!c.propria.empty()) {
            std::ofstream(f.appdata / c.propria, std::ios::binary) << PNG << "própria";
            ASSERT_TRUE(backend::definir_capa("manual-0", plataforma::utf8(f.appdata / c.propria)));
        }
        Json esperado = Json::object();
        // Turns each short source into the data the page should get: a leading slash is a CDN
        // path, "propria" the custom cover written above, and anything else a shipped file. That
        // last one goes through imagem_inline itself, so it checks which file was chosen, not how
        // it is encoded.
        for (const auto& [id, de_onde] : c.esperado)
            esperado[id] = de_onde.starts_with("/") ? da_cdn(de_onde)
                           : de_onde == "propria"   ? "data:image/png;base64," + backend::base64(PNG + "própria")
                                                    : korvana::imagem_inline(plataforma::utf8(embutida(de_onde)));
        EXPECT_EQ(chamar("regioes_capas"), esperado);
        // The next case reuses the id manual-0 and would inherit this custom cover.
        backend::atualizar_config([](Json& cfg) { cfg.erase("capas_personalizadas"); });
    }
}

TEST_F(CapasNaPagina, RegioesSemBibliotecaQuandoJogosFalha) {
    // An icon must be made for a game without a cover, and the covers folder
    // is a file: the listing fails.
    const auto exe = f.appdata / "Jogo.exe";
    std::ofstream(exe, std::ios::binary) << "MZ";
    backend::atualizar_config([&](Json& cfg) {
        cfg["jogos"] = Json::array({{{"id", "manual-1"}, {"nome", "Valorant Beta"}, {"loja", "Meus jogos"},
                                     {"abrir", "x"}, {"capa", ""}, {"capa_local", ""}, {"exe", plataforma::utf8(exe)}}});
    });
    // Only the parent is created, so that the covers folder's own path is free to be taken by a
    // plain file.
    fs::create_directories(backend::PASTA_CAPAS().parent_path());
    std::ofstream(backend::PASTA_CAPAS()) << "não é pasta";
    embutida("fortnite.jpg");
    EXPECT_ANY_THROW(chamar("jogos"));

    // The failed listing costs only the library's covers. Shipped ones live in another folder, and
    // the Steam ones still arrive although nothing can be stored under the covers folder.
    EXPECT_EQ(chamar("regioes_capas"),
              (Json{{"fortnite", korvana::imagem_inline(plataforma::utf8(embutida("fortnite.jpg")))},
                    {"rocket", da_cdn("/steam/apps/252950/library_600x900_2x.jpg")},
                    {"cod", da_cdn("/steam/apps/1938090/library_600x900_2x.jpg")}}));
}

TEST_F(CapasNaPagina, CapaQueNaoBaixaCaiParaAReservaOuParaOIcone) {
    const auto exe = f.appdata / "Jogo.exe";
    std::ofstream(exe, std::ios::binary) << "MZ";
    const auto reserva = f.appdata / "reserva.jpg";
    std::ofstream(reserva, std::ios::binary) << "reserva";
    // All three games share one executable, so an icon is available to each of them, and its
    // absence from an answer is a choice, not a lack of source.
    const auto registro = [&](const char* id, const char* capa, const std::string& capa_local) {
        return Json{{"id", id}, {"nome", std::string("Jogo ") + id}, {"loja", "Meus jogos"}, {"abrir", "x"},
                    {"capa", capa}, {"capa_local", capa_local}, {"exe", plataforma::utf8(exe)}};
    };
    backend::atualizar_config([&](Json& cfg) {
        cfg["jogos"] = Json::array({registro("a", "https://cdn.teste/a", ""),
                                    registro("b", "https://cdn.teste/falha/b", ""),
                                    registro("c", "https://cdn.teste/falha/c", plataforma::utf8(reserva))});
    });
    const Json jogos = chamar("jogos");
    ASSERT_EQ(jogos.size(), 3u);
    EXPECT_EQ(jogos[0]["capa"], da_cdn("/a"));
    EXPECT_FALSE(jogos[0].contains("icone"));
    // A failed download empties the cover, so the page is not left with an address that does not
    // load. Game b has nothing else and gets the icon; game c has a local picture, which comes as
    // capa_reserva and makes the icon unnecessary.
    EXPECT_EQ(jogos[1]["capa"], "");
    EXPECT_EQ(jogos[1]["icone"], "data:image/png;base64," + backend::base64(PNG + "icone"));
    EXPECT_EQ(jogos[2]["capa"], "");
    EXPECT_EQ(jogos[2]["capa_reserva"], "data:image/jpeg;base64," + backend::base64("reserva"));
    EXPECT_FALSE(jogos[2].contains("icone"));

    // The next listing takes the fetched picture from the disk and asks again for the failed ones.
    const auto pedidos_de = [&](const std::string& url) {
        // Kept in a local so that begin and end belong to the same list.
        const auto todos = f.fakes.http.pedidos();
        return std::count_if(todos.begin(), todos.end(), [&](const plataforma::PedidoHttp& p) { return p.url == url; });
    };
    EXPECT_EQ(chamar("jogos"), jogos);
    // Counted over both listings: one request for the picture that arrived, two for the one that
    // failed, since a failure is not remembered.
    EXPECT_EQ(pedidos_de("https://cdn.teste/a"), 1);
    EXPECT_EQ(pedidos_de("https://cdn.teste/falha/b"), 2);
}

TEST_F(CapasNaPagina, OpcoesDaBuscaGanhamAPreviaEGuardamOsEnderecos) {
    // The CDN answers 404 for the second game, 1145350. Its option must still be offered with all
    // its addresses, only without "imagem"; the first game's preview comes from the smaller
    // miniatura, not from the 2x picture.
    f.fakes.http.responder("https://loja.teste/api/storesearch/", 200,
                           R"({"items": [{"name": "Hades", "id": 1145360}, {"name": "Hades II", "id": 1145350}]})");
    const Json r = chamar("buscar_capas", R"(["Hades"])");
    const std::string base = "https://cdn.teste/steam/apps/";
    EXPECT_EQ(r, (Json{{"opcoes",
                        {{{"url", base + "1145360/library_600x900_2x.jpg"},
                          {"miniatura", base + "1145360/library_600x900.jpg"},
                          {"reserva", base + "1145360/library_600x900.jpg"},
                          {"fonte", "Steam"}, {"titulo", "Hades"}, {"largura", 1200}, {"altura", 1800},
                          {"imagem", da_cdn("/steam/apps/1145360/library_600x900.jpg")}},
                         {{"url", base + "1145350/library_600x900_2x.jpg"},
                          {"miniatura", base + "1145350/library_600x900.jpg"},
                          {"reserva", base + "1145350/library_600x900.jpg"},
                          {"fonte", "Steam"}, {"titulo", "Hades II"}, {"largura", 1200}, {"altura", 1800}}}},
                       {"tem_chave", false},
                       {"sem_conexao", false}}));
    // The key order is the page's too.
    EXPECT_EQ(r.dump(), Json::parse(r.dump()).dump());
    // Previews are seen once: nothing of them piles up on disk.
    EXPECT_FALSE(fs::exists(backend::PASTA_CAPAS() / "web"));
}

}  // namespace
