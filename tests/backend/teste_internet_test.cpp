#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "apoio/porta.hpp"
#include "apoio/servidor_http.hpp"
#include "backend/teste_internet.hpp"

using apoio::ServidorHttp;
using backend::TesteInternet;
using namespace std::chrono_literals;

namespace {

// A speed-test service on loopback, and a test with short phases pointed at
// it: long enough that a busy machine still moves bytes in each, with the
// line capped so that the transfers do not take every core meanwhile.
struct Servico {
    Servico() {
        apoio::rotas_teste_velocidade(s);
        s.limitar_descida(25e6);
        s.limitar_subida(25e6);
        t.duracoes(3, 3);
    }
    // The transfers may outlive their phase: none may be left when the
    // server goes.
    ~Servico() { EXPECT_TRUE(apoio::sem_fundo()) << "transferências ainda rodando"; }
    Json terminar() {
        const auto fim = std::chrono::steady_clock::now() + 120s;
        Json e = t.status();
        while ((e["fase"] == "ping" || e["fase"] == "download" || e["fase"] == "upload") &&
               std::chrono::steady_clock::now() < fim) {
            std::this_thread::sleep_for(20ms);
            e = t.status();
        }
        return e;
    }
    ServidorHttp s{apoio::MODO_PADRAO};
    TesteInternet t{s.base(), s.ca_pem()};
};

}  // namespace

TEST(TesteInternet, ParadoAntesDoPrimeiroTeste) {
    TesteInternet t("https://127.0.0.1:9");
    EXPECT_EQ(t.status(), (Json{{"fase", "parado"}}));
}

TEST(TesteInternet, TresFasesAtePronto) {
    // Each start is read while its first request is held, before the work
    // can fill anything in. The doors outlive the server, whose answers wait
    // at them.
    apoio::Porta primeira, segunda;
    Servico v;
    apoio::rotas_teste_velocidade(v.s, "GRU", &primeira);
    EXPECT_TRUE(v.t.iniciar());
    EXPECT_FALSE(v.t.iniciar());  // one test at a time
    const Json inicio = v.t.status();
    primeira.abrir();
    EXPECT_EQ(inicio["fase"], "ping");
    EXPECT_EQ(inicio["progresso"], 0);
    const Json e = v.terminar();
    ASSERT_EQ(e["fase"], "pronto") << e.dump();
    EXPECT_EQ(e["servidor"], "Cloudflare GRU");
    EXPECT_TRUE(e["ping"].is_number_integer());
    EXPECT_TRUE(e["jitter"].is_number());
    EXPECT_GT(e["download"].get<double>(), 0.0);
    EXPECT_GT(e["upload"].get<double>(), 0.0);
    EXPECT_EQ(e["progresso"], 100);
    EXPECT_EQ(e["atual"], 0);
    EXPECT_TRUE(e["erro"].is_null());

    const auto pedidos = v.s.recebidos();
    ASSERT_GE(pedidos.size(), 10u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pedidos[i].alvo, "/__down?bytes=0");
    bool baixou = false, enviou = false;
    for (const auto& p : pedidos) {
        EXPECT_EQ(p.cabecalho("User-Agent"), "Korvana/2.0");
        baixou |= p.alvo == "/__down?bytes=25000000";
        if (p.caminho == "/__up") {
            enviou = true;
            EXPECT_EQ(p.metodo, "POST");
            EXPECT_EQ(p.tamanho_corpo, 2'000'000u);
        }
    }
    EXPECT_TRUE(baixou);
    EXPECT_TRUE(enviou);

    // A new test starts from a clean state.
    apoio::rotas_teste_velocidade(v.s, "GRU", &segunda);
    EXPECT_TRUE(v.t.iniciar());
    const Json de_novo = v.t.status();
    segunda.abrir();
    EXPECT_EQ(de_novo["fase"], "ping");
    EXPECT_TRUE(de_novo["download"].is_null());
    EXPECT_TRUE(de_novo["ping"].is_null());
    EXPECT_EQ(de_novo["servidor"], "");
    EXPECT_EQ(v.terminar()["fase"], "pronto");
}

TEST(TesteInternet, FalhaNoQuintoPingEncerraEmErro) {
    Servico v;
    v.s.falhar_pedido(5, 403);
    v.t.iniciar();
    const Json e = v.terminar();
    EXPECT_EQ(e["fase"], "erro");
    EXPECT_EQ(e["erro"], "Sem conexão com o servidor de teste (HTTP403).");
    EXPECT_TRUE(e["ping"].is_null());
    EXPECT_TRUE(e["jitter"].is_null());
    EXPECT_EQ(e["progresso"], 0);
    EXPECT_EQ(e["servidor"], "Cloudflare GRU");
    EXPECT_EQ(v.s.pedidos(), 5);
}

TEST(TesteInternet, FalhasAvulsasDasTransferenciasSaoRepetidas) {
    Servico v;
    v.s.falhar_pedido(9, 500);       // the first download request
    v.s.cortar_corpo(300'000);       // and every body cut short
    v.t.iniciar();
    const Json e = v.terminar();
    ASSERT_EQ(e["fase"], "pronto") << e.dump();
    EXPECT_GT(e["download"].get<double>(), 0.0);
}

TEST(TesteInternet, FaseEmQueTudoFalhouEErroEGuardaOQueFoiMedido) {
    Servico v;
    v.s.rota("/__down", [](const apoio::PedidoRecebido& p) {
        apoio::RespostaTeste r;
        if (p.parametro("bytes") != "0") r.status = 500;
        r.cabecalhos = {{"cf-ray", "abc"}};
        return r;
    });
    v.t.iniciar();
    const Json e = v.terminar();
    EXPECT_EQ(e["fase"], "erro");
    EXPECT_EQ(e["erro"], "Sem conexão com o servidor de teste (HTTP500).");
    EXPECT_TRUE(e["ping"].is_number());
    EXPECT_EQ(e["servidor"], "Cloudflare abc");
    EXPECT_TRUE(e["download"].is_null());
    // A later test may start.
    EXPECT_TRUE(v.t.iniciar());
    v.terminar();
}

TEST(TesteInternet, SemServidorEErroDeConexaoSemCfRayServidorSoCloudflare) {
    std::string base;
    {
        ServidorHttp fechado{apoio::MODO_PADRAO};
        base = fechado.base();
    }
    TesteInternet t(base);
    t.iniciar();
    const auto fim = std::chrono::steady_clock::now() + 20s;
    while (t.status()["fase"] == "ping" && std::chrono::steady_clock::now() < fim) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(t.status()["erro"], "Sem conexão com o servidor de teste (ErroDeConexao).");

    Servico v;
    apoio::rotas_teste_velocidade(v.s, "");
    v.t.duracoes(0.3, 0.3);
    v.t.iniciar();
    EXPECT_EQ(v.terminar()["servidor"], "Cloudflare");
}

TEST(TesteInternet, TaxaLimitadaMedidaPerto) {
    Servico v;
    v.s.limitar_descida(2'500'000);  // 20 Mbit/s
    v.t.iniciar();
    const Json e = v.terminar();
    ASSERT_EQ(e["fase"], "pronto");
    // Never above the line; below it by the time a busy machine took to
    // start the transfers, but not down to what megabytes would read.
    EXPECT_LE(e["download"].get<double>(), 23.0);
    EXPECT_GT(e["download"].get<double>(), 4.0);
}
