#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "apoio/porta.hpp"
#include "apoio/servidor_http.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"

namespace plataforma {

using apoio::PedidoRecebido;
using apoio::RespostaTeste;
using apoio::ServidorHttp;

namespace {

constexpr auto MODO = apoio::MODO_PADRAO;

class ClienteHttp : public ::testing::Test {
protected:
    ClienteHttp() {
        s.rota("/eco", [](const PedidoRecebido& p) {
            RespostaTeste r{200, {{"X-Metodo", p.metodo}, {"X-Tamanho", std::to_string(p.tamanho_corpo)}}, p.corpo, {}};
            if (auto ua = p.cabecalho("User-Agent")) r.cabecalhos.emplace_back("X-Agente", *ua);
            r.cabecalhos.emplace_back("X-Auth", p.cabecalho("Authorization").value_or("-"));
            if (r.corpo.empty()) r.corpo = "vazio";
            return r;
        });
        s.rota("/grande", [](const PedidoRecebido&) { return RespostaTeste{200, {}, "", 1'000'000}; });
    }

    PedidoHttp pedido(const std::string& caminho) const {
        PedidoHttp p;
        p.url = s.base() + caminho;
        p.ca_pem = s.ca_pem();
        return p;
    }

    Http& http = *nativa().http;
    ServidorHttp s{MODO};
};

std::optional<TipoErroHttp> erro_de(Http& http, const PedidoHttp& p) {
    try {
        http.pedir(p);
    } catch (const ErroHttp& e) {
        return e.tipo();
    }
    return std::nullopt;
}

}  // namespace

TEST_F(ClienteHttp, GetComCabecalhosStatusECabecalhosDaResposta) {
    auto p = pedido("/eco?x=1");
    p.cabecalhos = {{"User-Agent", "Korvana/2.0"}};
    const auto r = http.pedir(p);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "vazio");
    auto aberta = http.abrir(p);
    EXPECT_EQ(aberta->cabecalho("x-metodo"), "GET");
    EXPECT_EQ(aberta->cabecalho("X-AGENTE"), "Korvana/2.0");
    EXPECT_EQ(aberta->cabecalho("nao-existe"), std::nullopt);
    EXPECT_EQ(s.recebidos().back().alvo, "/eco?x=1");
    EXPECT_EQ(s.recebidos().back().cabecalho("Accept"), std::nullopt);  // only the caller's headers
}

TEST_F(ClienteHttp, PostComCorpoEEnvioContinuo) {
    auto p = pedido("/eco");
    p.corpo = "dados do formulário";
    auto r = http.abrir(p);
    EXPECT_EQ(r->cabecalho("X-Metodo"), "POST");
    EXPECT_EQ(r->ler_tudo(), "dados do formulário");

    // 3 MB streamed from a source in pieces, never held whole by the client.
    auto q = pedido("/eco");
    std::uint64_t dados = 0;
    q.tamanho_fonte = 3'000'000;
    q.fonte = [&](char* d, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<char>('a' + (dados + i) % 26);
        dados += n;
        return n;
    };
    auto e = http.abrir(q);
    EXPECT_EQ(e->cabecalho("X-Tamanho"), "3000000");
    const auto recebido = s.recebidos().back();
    EXPECT_EQ(recebido.tamanho_corpo, 3'000'000u);
    EXPECT_EQ(recebido.corpo.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
}

TEST_F(ClienteHttp, FonteQueFalhaOuAcabaCedoFalhaOEnvio) {
    auto p = pedido("/eco");
    p.tamanho_fonte = 100'000;
    p.fonte = [](char*, std::size_t) -> std::size_t { throw std::runtime_error("disco sumiu"); };
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::envio);
    p.fonte = [](char*, std::size_t) -> std::size_t { return 0; };
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::envio);
}

TEST_F(ClienteHttp, LeituraEmBlocosELimiteDoCorpo) {
    auto r = http.abrir(pedido("/grande"));
    char bloco[65536];
    std::uint64_t total = 0;
    while (const auto n = r->ler(bloco, sizeof bloco)) {
        EXPECT_LE(n, sizeof bloco);
        total += n;
    }
    EXPECT_EQ(total, 1'000'000u);

    auto p = pedido("/grande");
    p.limite_corpo = 999'999;
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::corpo_grande);
    p.limite_corpo = 1'000'000;
    EXPECT_EQ(http.pedir(p).corpo.size(), 1'000'000u);
    // Read in pieces, the cap holds as well.
    p.limite_corpo = 500'000;
    auto aos_poucos = http.abrir(p);
    EXPECT_THROW(
        while (aos_poucos->ler(bloco, sizeof bloco)) {}, ErroHttp);
}

TEST_F(ClienteHttp, StatusForaDe2xxNaoEErroEONesimoPedidoFalha) {
    s.falhar_pedido(2, 403);
    EXPECT_EQ(http.pedir(pedido("/eco")).status, 200);
    EXPECT_EQ(http.pedir(pedido("/eco")).status, 403);
    EXPECT_EQ(http.pedir(pedido("/eco")).status, 200);
    EXPECT_EQ(http.pedir(pedido("/nada")).status, 404);
}

TEST_F(ClienteHttp, FalhasDeTransporteTemSeuTipo) {
    s.cortar_corpo(300'000);
    EXPECT_EQ(erro_de(http, pedido("/grande")), TipoErroHttp::conexao);
    s.cortar_corpo(0);

    s.atrasar(std::chrono::milliseconds(1500));
    auto p = pedido("/eco");
    p.tempo_espera = std::chrono::milliseconds(300);
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::tempo_esgotado);
    s.atrasar(std::chrono::milliseconds(0));

    std::string fechado;
    {
        ServidorHttp outro{MODO};
        fechado = outro.base();
    }
    auto q = pedido("/eco");
    q.url = fechado + "/eco";
    EXPECT_EQ(erro_de(http, q), TipoErroHttp::conexao);
}

TEST_F(ClienteHttp, PedidoCanceladoDesisteSemEsperarOsPrazos) {
    auto p = pedido("/eco");
    p.cancelado = [] { return true; };
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::outro);
    EXPECT_EQ(s.pedidos(), 0);  // never sent
#ifndef _WIN32
    // On Linux also while it waits: here for an answer held back until the
    // request has given up, and asked to give up once the server has it.
    apoio::Porta porta;
    std::atomic<int> respondidas{0};
    s.rota("/presa", [&](const PedidoRecebido&) {
        porta.esperar();
        ++respondidas;
        return RespostaTeste{200, {}, "tarde", {}};
    });
    auto q = pedido("/presa");
    q.tempo_espera = std::chrono::minutes(5);
    q.cancelado = [this] { return s.pedidos() > 0; };
    EXPECT_EQ(erro_de(http, q), TipoErroHttp::outro);
    EXPECT_EQ(respondidas, 0);
    porta.abrir();
    // The server's handler lets go of the door before it goes.
    for (int i = 0; i < 3000 && respondidas == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
#endif
}

TEST_F(ClienteHttp, HttpSimplesSoNoLoopback) {
    PedidoHttp p;
    for (const char* url : {"http://192.0.2.10/x", "http://example.invalid/x", "ftp://127.0.0.1/x", "nada",
                            "https://usuario:senha@127.0.0.1/x"}) {
        p.url = url;
        EXPECT_EQ(erro_de(http, p), TipoErroHttp::url) << url;
    }
}

TEST_F(ClienteHttp, RedirecionamentoParaHttpOuDemaisERecusado) {
    s.redirecionar("/para-http", "http://127.0.0.1:" + std::to_string(s.porta()) + "/eco");
    EXPECT_EQ(erro_de(http, pedido("/para-http")), TipoErroHttp::redirecionamento);
    EXPECT_EQ(s.pedidos(), 1);  // the http target was never asked
    s.redirecionar("/voltas", s.base() + "/voltas");
    EXPECT_EQ(erro_de(http, pedido("/voltas")), TipoErroHttp::redirecionamento);
    auto p = pedido("/voltas");
    p.redirecionamentos = 0;
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::redirecionamento);
}

#ifndef _WIN32
TEST_F(ClienteHttp, RedirecionamentoHttpsSegueESoLevaAutorizacaoAoMesmoHost) {
    s.redirecionar("/mesmo", "/eco");
    s.redirecionar("/outro", "https://localhost:" + std::to_string(s.porta()) + "/eco", 307);
    s.redirecionar("/post", "/eco", 303);
    auto p = pedido("/mesmo");
    p.cabecalhos = {{"Authorization", "Bearer segredo"}, {"User-Agent", "Korvana/2.4"}};
    auto r = http.abrir(p);
    EXPECT_EQ(r->status(), 200);
    EXPECT_EQ(r->cabecalho("X-Auth"), "Bearer segredo");
    EXPECT_EQ(r->url(), s.base() + "/eco");

    p.url = s.base() + "/outro";
    r = http.abrir(p);
    EXPECT_EQ(r->cabecalho("X-Auth"), "-");
    EXPECT_EQ(r->cabecalho("X-Agente"), "Korvana/2.4");
    p.privados_para_outro_host = true;
    EXPECT_EQ(http.abrir(p)->cabecalho("X-Auth"), "Bearer segredo");

    auto q = pedido("/post");
    q.corpo = "x";
    r = http.abrir(q);
    EXPECT_EQ(r->cabecalho("X-Metodo"), "GET");
}

TEST_F(ClienteHttp, CertificadoSemAutoridadeConfiavelFalhaNoTls) {
    auto p = pedido("/eco");
    p.ca_pem.clear();  // only the system's roots, which never signed the test server
    EXPECT_EQ(erro_de(http, p), TipoErroHttp::tls);
}
#endif

TEST(UrlHttp, AnaliseEResolucao) {
    struct Caso {
        const char* url;
        bool valida;
        const char* host;
        int porta;
        const char* caminho;
    };
    const Caso casos[] = {
        {"https://speed.example.com/__down?bytes=0", true, "speed.example.com", 443, "/__down?bytes=0"},
        {"HTTP://127.0.0.1:8080", true, "127.0.0.1", 8080, "/"},
        {"https://[::1]:9/a#frag", true, "::1", 9, "/a"},
        {"https://h?x=1", true, "h", 443, "/?x=1"},
        {"https://h:0/", false, "", 0, ""},
        {"https://h:99999/", false, "", 0, ""},
        {"https:///x", false, "", 0, ""},
        {"https://a b/", false, "", 0, ""},
        {"file:///etc/passwd", false, "", 0, ""},
    };
    for (const auto& c : casos) {
        const auto u = analisar_url(c.url);
        ASSERT_EQ(u.has_value(), c.valida) << c.url;
        if (!u) continue;
        EXPECT_EQ(u->host, c.host) << c.url;
        EXPECT_EQ(u->porta, c.porta) << c.url;
        EXPECT_EQ(u->caminho, c.caminho) << c.url;
    }
    const auto base = *analisar_url("https://a.com/p/q?z=1");
    EXPECT_EQ(resolver_url(base, "/r"), "https://a.com:443/r");
    EXPECT_EQ(resolver_url(base, "s"), "https://a.com:443/p/s");
    EXPECT_EQ(resolver_url(base, "//b.com/t"), "https://b.com/t");
    EXPECT_EQ(resolver_url(base, "http://c.com/"), "http://c.com/");
    EXPECT_TRUE(host_loopback("127.0.0.1"));
    EXPECT_TRUE(host_loopback("127.255.1.9"));
    EXPECT_TRUE(host_loopback("localhost"));
    EXPECT_TRUE(host_loopback("::1"));
    EXPECT_FALSE(host_loopback("127.0.0.1.example.com"));
    EXPECT_FALSE(host_loopback("10.0.0.1"));
    EXPECT_FALSE(host_loopback("127.0.0"));
}

}  // namespace plataforma
