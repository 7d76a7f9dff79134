#include "antilag/dns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "apoio/apoio.hpp"
#include "apoio/resolvedor_dns.hpp"

namespace {

using namespace std::chrono_literals;
using antilag::montar_consulta_dns;
using antilag::ler_resposta_dns;
using antilag::responde_consulta;

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s.push_back(static_cast<char>(x));
    return s;
}

// ---- the message ----

TEST(ConsultaDns, MontaACabecalhoEAPerguntaDoTipoA) {
    EXPECT_EQ(montar_consulta_dns(0xABCD, "ea.com"),
              bytes({0xAB, 0xCD, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0,  // ID, RD, one question
                     2, 'e', 'a', 3, 'c', 'o', 'm', 0,                // QNAME
                     0, 1, 0, 1}));                                   // A, IN
    EXPECT_EQ(montar_consulta_dns(7, "ea.com."), montar_consulta_dns(7, "ea.com"));
    for (const std::string& ruim : std::vector<std::string>{"", ".", "a..b", ".com", std::string(64, 'x') + ".com"})
        EXPECT_THROW(montar_consulta_dns(1, ruim), std::invalid_argument) << ruim;
    EXPECT_NO_THROW(montar_consulta_dns(1, std::string(63, 'x') + ".com"));
}

TEST(ConsultaDns, LeRespostasComNomesComprimidos) {
    const std::string consulta = montar_consulta_dns(0x1234, "discord.com");
    const auto r = ler_resposta_dns(apoio::resposta_dns(consulta, 0, "162.159.128.233"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, 0x1234);
    EXPECT_TRUE(r->resposta);
    EXPECT_EQ(r->rcode, 0);
    EXPECT_EQ(r->pergunta, "discord.com");
    EXPECT_EQ(r->enderecos, std::vector<std::string>{"162.159.128.233"});

    // A CNAME whose target ends by pointing into the question, then its A record by pointer.
    std::string cadeia = apoio::resposta_dns(montar_consulta_dns(9, "www.ea.com"), 0);
    cadeia.resize(12 + 12 + 4);  // header and question only
    cadeia[7] = 2;
    cadeia += bytes({0xC0, 12, 0, 5, 0, 1, 0, 0, 0, 60, 0, 6, 3, 'c', 'd', 'n', 0xC0, 16});
    cadeia += bytes({0xC0, 40, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 10, 0, 0, 7});
    const auto c = ler_resposta_dns(cadeia);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->pergunta, "www.ea.com");
    EXPECT_EQ(c->enderecos, std::vector<std::string>{"10.0.0.7"});
}

TEST(ConsultaDns, SoContaARespostaDaPerguntaFeitaComSucessoOuNomeInexistente) {
    const std::string consulta = montar_consulta_dns(0x4242, "steampowered.com");
    const std::string boa = apoio::resposta_dns(consulta);
    auto mudar = [&](std::size_t pos, int valor) {
        std::string r = boa;
        r[pos] = static_cast<char>(valor);
        return r;
    };
    std::string maiusculas = boa;
    maiusculas[13] = 'S';
    maiusculas[18] = 'P';
    std::string laco = boa;  // the answer's name points at itself
    laco[boa.size() - 16] = static_cast<char>(0xC0);
    laco[boa.size() - 15] = static_cast<char>(boa.size() - 16);

    struct Caso {
        const char* nome;
        std::string datagrama;
        bool conta;
    };
    const std::vector<Caso> casos = {
        {"resposta certa", boa, true},
        {"nome inexistente (NXDOMAIN)", apoio::resposta_dns(consulta, 3), true},
        {"nome ecoado em outra caixa", maiusculas, true},
        {"recusada (REFUSED)", apoio::resposta_dns(consulta, 5), false},
        {"falha do servidor (SERVFAIL)", apoio::resposta_dns(consulta, 2), false},
        {"outro ID", mudar(1, 0x43), false},
        {"sem o bit de resposta", mudar(2, 0x01), false},
        {"outra pergunta", mudar(14, 'x'), false},
        {"outro tipo", mudar(12 + 18 + 1, 28), false},
        {"vazio", "", false},
        {"um byte", boa.substr(0, 1), false},
        {"cabeçalho cortado", boa.substr(0, 11), false},
        {"pergunta cortada", boa.substr(0, 20), false},
        {"resposta cortada no meio do endereço", boa.substr(0, boa.size() - 2), false},
        {"ponteiro em laço", laco, false},
        {"ponteiro para fora", mudar(boa.size() - 15, 0xFF), false},
    };
    for (const auto& c : casos) EXPECT_EQ(responde_consulta(c.datagrama, 0x4242, "steampowered.com"), c.conta) << c.nome;
}

TEST(ConsultaDns, MedianaPegaOMeioDeCimaArredondadoAUmaCasa) {
    EXPECT_EQ(antilag::_mediana_ms({40, 10, 30, 20}), 30);
    EXPECT_EQ(antilag::_mediana_ms({90, 10, 20}), 20);
    EXPECT_EQ(antilag::_mediana_ms({12.25}), 12.2);
    EXPECT_EQ(antilag::_mediana_ms({12.35}), 12.3);  // 12.35 is a shade below in binary
    EXPECT_EQ(antilag::_mediana_ms({}), std::nullopt);
}

// ---- one query on loopback ----

using Envio = apoio::Envio;

TEST(ConsultaDnsNaRede, ContaSoARespostaDoServidorConsultadoComOMesmoId) {
    auto outro_id = [](std::string r) {
        r[0] = static_cast<char>(r[0] ^ 0x55);
        return r;
    };
    struct Caso {
        const char* nome;
        apoio::ResolvedorLoopback::Roteiro roteiro;
        bool responde;
    };
    const std::vector<Caso> casos = {
        {"resposta direta", {}, true},
        {"nome inexistente", [](std::string_view q) { return std::vector<Envio>{{apoio::resposta_dns(q, 3)}}; }, true},
        {"lixo e outro ID antes da certa",
         [&](std::string_view q) {
             return std::vector<Envio>{{"x"}, {outro_id(apoio::resposta_dns(q))}, {apoio::resposta_dns(q)}};
         },
         true},
        {"só de outra porta", [](std::string_view q) { return std::vector<Envio>{{apoio::resposta_dns(q), true}}; },
         false},
        {"recusada", [](std::string_view q) { return std::vector<Envio>{{apoio::resposta_dns(q, 5)}}; }, false},
        {"só com outro ID", [&](std::string_view q) { return std::vector<Envio>{{outro_id(apoio::resposta_dns(q))}}; },
         false},
    };
    for (const auto& c : casos) {
        apoio::ResolvedorLoopback r("127.0.0.1", 0, 0us, false, c.roteiro);
        // An answer that counts is awaited as long as a busy machine may need
        // to read it; one that must not count waits out a short limit.
        const double limite = c.responde ? 60 : 0.3;
        const auto inicio = std::chrono::steady_clock::now();
        const auto t = antilag::_consulta_dns("127.0.0.1", "google.com", limite, r.porta());
        const double gasto = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        EXPECT_EQ(t.has_value(), c.responde) << c.nome;
        if (t) {
            EXPECT_GE(*t, 0) << c.nome;
        } else {
            EXPECT_GE(gasto, 0.29) << c.nome;  // waited out its time, whatever else arrived
        }
        EXPECT_EQ(r.consultas(), 1) << c.nome;
    }
}

// The resolver moves the steady clock on before it answers, as if the
// answer had been read only then: one read past the limit is no answer.
TEST(ConsultaDnsNaRede, RespostaLidaDepoisDoLimiteNaoConta) {
    apoio::ComFakes f;
    struct Caso {
        double passado;  // seconds the clock moves before the answer
        std::optional<double> ms;
    };
    // A limit of 30 s, which no real wait reaches: only the moved clock passes it.
    for (const Caso c : {Caso{29.5, 29'500.0}, Caso{30.5, std::nullopt}, Caso{3600, std::nullopt}}) {
        apoio::ResolvedorLoopback r("127.0.0.1", 0, 0us, false, [&](std::string_view q) {
            f.fakes.relogio.avancar(c.passado);
            return std::vector<Envio>{{apoio::resposta_dns(q)}};
        });
        const auto t = antilag::_consulta_dns("127.0.0.1", "google.com", 30, r.porta());
        ASSERT_EQ(t.has_value(), c.ms.has_value()) << c.passado;
        if (t) {
            EXPECT_NEAR(*t, *c.ms, 1e-6);
        }
        EXPECT_EQ(r.consultas(), 1);
    }
}

TEST(ConsultaDnsNaRede, EnderecoInvalidoOuPortaFechadaNaoResponde) {
    EXPECT_EQ(antilag::_consulta_dns("not-an-address", "google.com", 0.2, 53), std::nullopt);
    std::uint16_t fechada;
    {
        apoio::ResolvedorLoopback r("127.0.0.1", 0, 0us);
        fechada = r.porta();
    }
    EXPECT_EQ(antilag::_consulta_dns("127.0.0.1", "google.com", 0.3, fechada), std::nullopt);
}

// ---- the benchmark ----

// The benchmark's limit in these tests: one that no answer reaches on however
// busy a machine, so that only a server that never answers goes without a time.
constexpr double SEM_PRESSA = 30;

TEST(TesteDns, ServidorQueNaoSeAlcancaFicaNoFimSemTempo) {
    apoio::ResolvedorLoopback r("127.0.0.1", 0, 1ms);
    antilag::OpcoesTesteDns opcoes;
    opcoes.porta = r.porta();
    opcoes.timeout = SEM_PRESSA;
    opcoes.servidores = {{"Inválido", "256.1.1.1", ""}, {"Local", "127.0.0.1", "127.0.0.9"}};
    const Json resultado = antilag::testar_dns(opcoes)["resultado"];
    ASSERT_EQ(resultado.size(), 2u);
    EXPECT_EQ(resultado[0]["nome"], "Local");
    EXPECT_EQ(resultado[0]["falhas"], 0);
    EXPECT_GE(resultado[0]["ms"].get<double>(), 1.0);
    EXPECT_EQ(resultado[1], (Json{{"nome", "Inválido"}, {"p", "256.1.1.1"}, {"s", ""}, {"ms", nullptr}, {"falhas", 8}}));
    EXPECT_EQ(r.consultas(), 16);
}

TEST(TesteDns, MedeTodosEmParaleloEOrdenaPeloTempoComOsMudosNoFim) {
    std::unique_ptr<apoio::GrupoResolvedores> criado;
    try {
        criado = std::make_unique<apoio::GrupoResolvedores>(std::vector<std::chrono::microseconds>{120ms, 5ms, 40ms});
    } catch (const std::runtime_error& e) {
        // Wine binds only the addresses its interfaces list: 127.0.0.1 alone.
        GTEST_SKIP() << e.what();
    }
    auto& grupo = *criado;
    antilag::OpcoesTesteDns opcoes;
    opcoes.porta = grupo.porta();
    opcoes.timeout = SEM_PRESSA;
    // The silent ones have no resolver on their address: the system refuses
    // each of their queries at once.
    opcoes.servidores = {{"Lento", grupo.endereco(0), "10.9.9.0"},
                         {"Rápido", grupo.endereco(1), "10.9.9.1"},
                         {"Mudo A", "127.0.0.4", "10.9.9.2"},
                         {"Médio", grupo.endereco(2), "10.9.9.3"},
                         {"Mudo B", "127.0.0.5", "10.9.9.4"}};

    const Json r = antilag::testar_dns(opcoes);

    ASSERT_EQ(r["resultado"].size(), 5u);
    EXPECT_EQ(r["atuais"], Json::array());
    std::vector<std::string> ordem;
    for (const auto& s : r["resultado"]) ordem.push_back(s["nome"]);
    EXPECT_EQ(ordem, (std::vector<std::string>{"Rápido", "Médio", "Lento", "Mudo A", "Mudo B"}));

    const auto& rapido = r["resultado"][0];
    EXPECT_EQ(rapido, (Json{{"nome", "Rápido"}, {"p", grupo.endereco(1)}, {"s", "10.9.9.1"}, {"ms", rapido["ms"]}, {"falhas", 0}}));
    const double atrasos[] = {5, 40, 120};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(r["resultado"][i]["ms"].get<double>(), atrasos[i]);
        EXPECT_EQ(r["resultado"][i]["falhas"], 0);
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_TRUE(r["resultado"][i]["ms"].is_null());
        EXPECT_EQ(r["resultado"][i]["falhas"], 8);
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(grupo[i].consultas(), 16) << i;  // warm-up and measured pass
    // Side by side: every resolver had its first query before the slow one
    // had its last (one after another, the slow one's 16 answers of 120 ms
    // would all come before the next resolver's first).
    std::chrono::steady_clock::time_point ultima_primeira{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto chegadas = grupo[i].chegadas();
        ASSERT_FALSE(chegadas.empty()) << i;
        ultima_primeira = std::max(ultima_primeira, chegadas.front());
    }
    EXPECT_LT(ultima_primeira, grupo[0].chegadas().back());
}

}  // namespace
