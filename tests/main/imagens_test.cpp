/*
 * Checks how pictures reach the page as inline data addresses, first from local files and then
 * from web addresses. The web tests replace just the HTTP part of the fake platform with the
 * native one and talk to a loopback server, whose request log shows what was fetched and what came
 * from disk. Slow answers are held at a gate that the test opens itself, and background fetches
 * are waited for before the objects they use go away.
 */
#include "main/imagens.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/porta.hpp"
#include "apoio/servidor_http.hpp"
#include "backend/capas.hpp"
#include "backend/codificacao.hpp"
#include "backend/fundo.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/texto.hpp"

namespace {

using korvana::imagem_inline;
using korvana::jogos_para_pagina;

using apoio::escrever;

TEST(Imagens, SubtipoSoPeloNome) {
    // The last extension decides, whatever its case, and anything other than png, webp or gif
    // counts as jpeg. That is why a.png.txt is jpeg. None of these files exist, so the content
    // plays no part.
    const std::pair<const char*, const char*> casos[] = {
        {"C:\\capas\\a.PNG", "png"}, {"a.webp", "webp"}, {"a.gif", "gif"}, {"a.jpg", "jpeg"},
        {"a.jpeg", "jpeg"},          {"a.bmp", "jpeg"},  {"semext", "jpeg"}, {"a.png.txt", "jpeg"},
    };
    for (const auto& [caminho, subtipo] : casos) EXPECT_EQ(korvana::subtipo_imagem(caminho), subtipo) << caminho;
}

TEST(Imagens, DadosEmLinhaDoArquivoInteiro) {
    apoio::PastaTemporaria pasta;
    escrever(pasta / "vazio.jpg", "");
    escrever(pasta / "a.png", "foobar");
    // An empty file is no error: the address simply ends after the comma. The six bytes of the
    // next file form two groups of three, giving eight base64 characters without padding.
    EXPECT_EQ(imagem_inline(plataforma::utf8(pasta / "vazio.jpg")), "data:image/jpeg;base64,");
    EXPECT_EQ(imagem_inline(plataforma::utf8(pasta / "a.png")), "data:image/png;base64,Zm9vYmFy");
    EXPECT_THROW(imagem_inline(plataforma::utf8(pasta / "sumiu.png")), plataforma::ErroSistema);
}

TEST(Imagens, JogosEmFormaDePagina) {
    apoio::PastaTemporaria pasta;
    escrever(pasta / "capa.webp", "f");
    escrever(pasta / "icone.png", "fo");
    escrever(pasta / "reserva.jpg", "foo");
    const auto p = [&](const char* n) { return plataforma::utf8(pasta / n); };
    // The four games cover the choices: an empty local path, local files that are gone, a cover
    // with a fallback, and an icon alone. A readable local file replaces the web address, an
    // unreadable one leaves it in place, and the fields with local paths disappear in each case.
    Json jogos = Json::array({
        {{"id", "a"}, {"capa", "https://x/c.jpg"}, {"capa_local", ""}, {"nome", "A"}},
        {{"id", "b"}, {"capa", "https://x/b.jpg"}, {"capa_local", p("sumiu.png")}, {"icone_local", p("sumiu.png")}},
        {{"id", "c"}, {"capa", ""}, {"capa_local", p("capa.webp")}, {"capa_reserva_local", p("reserva.jpg")}},
        {{"id", "d"}, {"capa", ""}, {"capa_local", ""}, {"icone_local", p("icone.png")}},
    });
    jogos_para_pagina(jogos);
    EXPECT_EQ(jogos[0], (Json{{"id", "a"}, {"capa", "https://x/c.jpg"}, {"nome", "A"}}));
    EXPECT_EQ(jogos[1], (Json{{"id", "b"}, {"capa", "https://x/b.jpg"}}));
    EXPECT_EQ(jogos[2], (Json{{"id", "c"}, {"capa", "data:image/webp;base64,Zg=="},
                              {"capa_reserva", "data:image/jpeg;base64,Zm9v"}}));
    EXPECT_EQ(jogos[3], (Json{{"id", "d"}, {"capa", ""}, {"icone", "data:image/png;base64,Zm8="}}));
}

// Pictures at web addresses, fetched from a loopback server of the test.
class ImagensDaWeb : public testing::Test {
protected:
    ImagensDaWeb() {
        auto p = f.fakes.plataforma(false, false);
        // Fetching is real while the rest stays fake.
        p.http = plataforma::nativa().http;
        plataforma::instalar(p);
        // The loopback server has its own certificate authority, which the native client must be
        // told about before an https fetch can succeed.
        backend::definir_servicos_capas({.ca_pem = servidor.ca_pem()});
        servidor.rota("/a.png", [](const apoio::PedidoRecebido&) { return apoio::RespostaTeste{200, {}, PNG, {}}; });
        servidor.rota("/b.webp", [](const apoio::PedidoRecebido&) { return apoio::RespostaTeste{200, {}, WEBP, {}}; });
        // Named like a picture but holding HTML, so a check by name or status would let it
        // through.
        servidor.rota("/pagina.png", [](const apoio::PedidoRecebido&) {
            return apoio::RespostaTeste{200, {}, "<html>não é imagem</html>", {}};
        });
        // The reverse case: the body is a proper picture, and the status alone has to refuse it.
        servidor.rota("/sumiu.png", [](const apoio::PedidoRecebido&) { return apoio::RespostaTeste{404, {}, PNG, {}}; });
    }
    // These settings outlive the fixture, so they are put back to avoid leaving this server's
    // certificate to later tests.
    ~ImagensDaWeb() override { backend::definir_servicos_capas({}); }

    int pedidos_de(const std::string& caminho) const {
        int n = 0;
        for (const auto& p : servidor.recebidos()) n += p.caminho == caminho;
        return n;
    }

    static inline const std::string PNG{"\x89PNG\r\n\x1A\n-png", 12};
    // The length is given because the text contains zero bytes: without it the string would end
    // after the first four characters.
    static inline const std::string WEBP{"RIFF\0\0\0\0WEBPVP8 ", 16};
    apoio::ComFakes f{false, false};
    apoio::ServidorHttp servidor{apoio::MODO_PADRAO};
};

#ifdef _WIN32
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would carry on.
#define SO_HTTPS() GTEST_SKIP() << "only https is fetched; the Windows test server speaks plain HTTP"
#else
#define SO_HTTPS() (void)0
#endif

TEST_F(ImagensDaWeb, BuscaUmaVezEDepoisServeDoDisco) {
    SO_HTTPS();
    const std::string a = servidor.base() + "/a.png", b = servidor.base() + "/b.webp";
    // The first address is repeated on purpose: it is fetched once and appears once in the
    // resulting map.
    const auto primeira = korvana::imagens_da_web({a, b, a});
    EXPECT_EQ(primeira, (std::map<std::string, std::string>{{a, "data:image/png;base64," + backend::base64(PNG)},
                                                             {b, "data:image/webp;base64," + backend::base64(WEBP)}}));
    EXPECT_EQ(pedidos_de("/a.png"), 1);
    const auto recebidos = servidor.recebidos();
    ASSERT_FALSE(recebidos.empty());
    EXPECT_EQ(recebidos[0].cabecalho("User-Agent"), "Korvana/2.4");

    // Another call, even another program run: the disk answers.
    EXPECT_EQ(korvana::imagens_da_web({a, b}), primeira);
    EXPECT_EQ(korvana::imagem_da_web(a), primeira.at(a));
    // The total is still the two original requests, so neither the second batch nor the single
    // lookup went to the network.
    EXPECT_EQ(servidor.pedidos(), 2);
}

TEST_F(ImagensDaWeb, RecusaOQueNaoEImagemHttpEFalhasSemGuardar) {
    SO_HTTPS();
    // This server would deliver a good picture. Its request count of zero at the end shows that
    // plain HTTP is turned down before connecting, both directly and when an https answer
    // redirects to it.
    apoio::ServidorHttp simples(apoio::ServidorHttp::Modo::http);
    simples.rota("/a.png", [](const apoio::PedidoRecebido&) { return apoio::RespostaTeste{200, {}, PNG, {}}; });
    servidor.redirecionar("/para-http.png", simples.base() + "/a.png");
    const std::string base = servidor.base();
    const std::vector<std::string> ruins = {base + "/pagina.png", base + "/sumiu.png", base + "/para-http.png",
                                            simples.base() + "/a.png", "ftp://127.0.0.1/a.png", "data:image/png;base64,"};
    for (int vez = 1; vez <= 2; ++vez) {
        EXPECT_TRUE(korvana::imagens_da_web(ruins).empty());
        for (const auto& url : ruins) EXPECT_EQ(korvana::imagem_da_web(url), std::nullopt) << url;
        // Nothing was kept: each refusal asks again.
        EXPECT_EQ(pedidos_de("/pagina.png"), 2 * vez);
        EXPECT_EQ(pedidos_de("/sumiu.png"), 2 * vez);
    }
    EXPECT_EQ(simples.pedidos(), 0);
    std::error_code ec;
    // The folder may be absent or present but empty; a file inside it would mean that a refused
    // answer was stored.
    EXPECT_FALSE(std::filesystem::exists(backend::PASTA_CAPAS() / "web", ec) &&
                 !std::filesystem::is_empty(backend::PASTA_CAPAS() / "web", ec));
}

TEST_F(ImagensDaWeb, UmaImagemLentaNaoSeguraAChamada) {
    SO_HTTPS();
    // An answer held back until the call has returned: the call ends at its
    // limit without it. It is no picture, so the fetch left running keeps
    // nothing after the test's data folder is gone.
    apoio::Porta porta;
    std::atomic<int> respondidas{0};
    servidor.rota("/presa.png", [&](const apoio::PedidoRecebido&) {
        porta.esperar();
        ++respondidas;
        return apoio::RespostaTeste{200, {}, "<html>não é imagem</html>", {}};
    });
    EXPECT_TRUE(korvana::imagens_da_web({servidor.base() + "/presa.png"}, std::chrono::milliseconds(200)).empty());
    // Still zero after the call returned, which proves that the time limit ended it and not a late
    // answer.
    EXPECT_EQ(respondidas, 0);
    // The handler uses locals of this test by reference, so it is released and the background work
    // awaited before they go out of scope.
    porta.abrir();
    EXPECT_TRUE(apoio::sem_fundo());
}

TEST_F(ImagensDaWeb, MuitasImagensPoucasDeCadaVezDentroDoPrazo) {
    SO_HTTPS();
    std::atomic<int> em_curso{0}, maximo{0};
    apoio::Porta porta;
    std::atomic<int> presas_respondidas{0};
    // Pictures numbered 4 and up are held back until the test lets them go.
    std::atomic<int> primeira_presa{1'000};
    servidor.rota("/lenta.png", [&](const apoio::PedidoRecebido& p) {
        const int agora = ++em_curso;
        // Raises the maximum without a lock. A failed exchange reloads `m`, and the loop ends once
        // the value is stored or another thread has stored one at least as high.
        for (int m = maximo; agora > m && !maximo.compare_exchange_weak(m, agora);) {
        }
        if (std::stoi(p.parametro("i").value_or("0")) >= primeira_presa) {
            porta.esperar();
            ++presas_respondidas;
        } else {
            // The pause makes the fetches overlap; with instant answers the check for more than
            // one at a time could fail by chance.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        --em_curso;
        return apoio::RespostaTeste{200, {}, PNG, {}};
    });
    // The batch name makes the addresses of the second batch new. With the same ones the disk
    // would answer and no fetch would be held.
    const auto enderecos = [&](const std::string& lote) {
        std::vector<std::string> urls;
        for (int i = 0; i < 40; ++i) urls.push_back(servidor.base() + "/lenta.png?lote=" + lote + "&i=" + std::to_string(i));
        return urls;
    };
    // A first listing of a large library: every picture comes, a few at a time.
    EXPECT_EQ(korvana::imagens_da_web(enderecos("a")).size(), 40u);
    EXPECT_LE(maximo, static_cast<int>(korvana::BAIXAS_JUNTAS));
    EXPECT_GT(maximo, 1);

    // Pictures that do not come: the call still ends at its limit, with what came by then.
    primeira_presa = 4;
    const auto parte = korvana::imagens_da_web(enderecos("b"), std::chrono::seconds(3));
    EXPECT_EQ(presas_respondidas, 0);
    // Numbers 0 to 3 are answered and the rest are not, so a partial result of four comes back
    // instead of an error or an empty map.
    EXPECT_EQ(parte.size(), 4u);
    EXPECT_LE(maximo, static_cast<int>(korvana::BAIXAS_JUNTAS));
    // The fetches under way finish before the test's folders go.
    porta.abrir();
    EXPECT_TRUE(apoio::sem_fundo());
}

TEST_F(ImagensDaWeb, CapasDosJogosViramDadosOuSomem) {
    SO_HTTPS();
    const std::string base = servidor.base();
    Json jogos = Json::array({
        {{"id", "a"}, {"capa", base + "/a.png"}, {"nome", "A"}},
        {{"id", "b"}, {"capa", base + "/sumiu.png"}, {"nome", "B"}, {"icone", "data:image/png;base64,"}},
        {{"id", "c"}, {"capa", "data:image/jpeg;base64,Zm9v"}},
        {{"id", "d"}, {"capa", "http://127.0.0.1/a.png"}},
        {{"id", "e"}, {"capa", ""}},
    });
    // A web cover that cannot be fetched becomes an empty text and its address is not kept, unlike
    // the local-file conversion above. Covers that are already inline data, and other fields such
    // as the icon, pass unchanged.
    korvana::capas_da_web_para_pagina(jogos);
    EXPECT_EQ(jogos, Json::array({
                         {{"id", "a"}, {"capa", "data:image/png;base64," + backend::base64(PNG)}, {"nome", "A"}},
                         {{"id", "b"}, {"capa", ""}, {"nome", "B"}, {"icone", "data:image/png;base64,"}},
                         {{"id", "c"}, {"capa", "data:image/jpeg;base64,Zm9v"}},
                         {{"id", "d"}, {"capa", ""}},
                         {{"id", "e"}, {"capa", ""}},
                     }));
}

}  // namespace

#undef SO_HTTPS
