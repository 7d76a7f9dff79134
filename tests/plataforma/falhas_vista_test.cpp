// What the window host does about the web view's failure reports.
#include "plataforma/falhas_vista.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plataforma {
namespace {

using namespace std::chrono_literals;

const Instante T0{std::chrono::hours(100)};

// The runtime repeats "no answer" every few seconds while the page is stuck.
std::vector<AcaoFalha> sem_resposta(FalhasDaPagina& f, int vista, std::chrono::seconds de, std::chrono::seconds ate,
                                    std::chrono::seconds passo = 5s) {
    std::vector<AcaoFalha> acoes;
    for (auto t = de; t <= ate; t += passo) acoes.push_back(f.relatar(vista, FalhaVista::pagina_sem_resposta, T0 + t));
    return acoes;
}

std::size_t recargas(const std::vector<AcaoFalha>& acoes) {
    std::size_t n = 0;
    for (AcaoFalha a : acoes) n += a == AcaoFalha::recarregar;
    return n;
}

// A game loading stalls the page for a while: it is waited for, however
// often the runtime says so, and the window never closes for it.
TEST(FalhasDaPagina, PaginaSemRespostaEsperadaSemFecharAJanela) {
    FalhasDaPagina f;
    const int v = f.nova_vista();
    for (const AcaoFalha a : sem_resposta(f, v, 5s, 15s)) EXPECT_EQ(a, AcaoFalha::nada);

    // Stalls again and again, each under a minute, over several minutes.
    for (int i = 1; i <= 5; ++i) {
        const auto inicio = std::chrono::seconds(60 * i);
        for (const AcaoFalha a : sem_resposta(f, v, inicio, inicio + 20s)) EXPECT_EQ(a, AcaoFalha::nada) << i;
    }
}

// Stuck for a minute: loaded again once; still stuck after that, waited for.
// A later stall gets its own reload.
TEST(FalhasDaPagina, TravadaLongaRecarregaUmaVezSo) {
    FalhasDaPagina f;
    const int v = f.nova_vista();
    const auto acoes = sem_resposta(f, v, 0s, 300s);
    EXPECT_EQ(recargas(acoes), 1u);
    EXPECT_EQ(acoes[12], AcaoFalha::recarregar);  // at 60 s
    for (const AcaoFalha a : acoes) EXPECT_NE(a, AcaoFalha::fechar_janela);

    EXPECT_EQ(recargas(sem_resposta(f, v, 400s, 460s)), 1u);
}

// A page whose process ended is blank: loaded again each time, until it
// keeps ending (a fourth time within a minute), when the window closes.
TEST(FalhasDaPagina, ProcessoQueSaiRecarregaAteVirarUmLaco) {
    FalhasDaPagina f;
    const int v = f.nova_vista();
    struct Caso {
        std::chrono::seconds quando;
        AcaoFalha acao;
    };
    const std::vector<Caso> casos = {
        {0s, AcaoFalha::recarregar},
        {10s, AcaoFalha::recarregar},
        {20s, AcaoFalha::recarregar},
        {30s, AcaoFalha::fechar_janela},
        {75s, AcaoFalha::recarregar},  // the first two are over a minute old
    };
    for (const auto& c : casos)
        EXPECT_EQ(f.relatar(v, FalhaVista::pagina_saiu, T0 + c.quando), c.acao) << c.quando.count();

    // A page that ended and came back, then stalls: waited for again.
    FalhasDaPagina g;
    const int w = g.nova_vista();
    sem_resposta(g, w, 0s, 50s);
    EXPECT_EQ(g.relatar(w, FalhaVista::pagina_saiu, T0 + 55s), AcaoFalha::recarregar);
    EXPECT_EQ(recargas(sem_resposta(g, w, 60s, 110s)), 0u);
}

TEST(FalhasDaPagina, NavegadorRefeitoEOutrosProcessosDeixados) {
    FalhasDaPagina f;
    const int v = f.nova_vista();
    EXPECT_EQ(f.relatar(v, FalhaVista::navegador_saiu, T0), AcaoFalha::refazer_navegador);
    EXPECT_EQ(f.relatar(v, FalhaVista::outra, T0), AcaoFalha::nada);
}

// Reports of a view already replaced (by a browser made anew) are past:
// they neither reload the new page nor make the new browser anew again.
TEST(FalhasDaPagina, RelatosDeUmaVistaSubstituidaNaoContam) {
    FalhasDaPagina f;
    const int antiga = f.nova_vista();
    const int sem_vista = f.nova_vista();  // closed, none yet in its place
    for (const FalhaVista falha :
         {FalhaVista::navegador_saiu, FalhaVista::pagina_saiu, FalhaVista::pagina_sem_resposta})
        EXPECT_EQ(f.relatar(antiga, falha, T0), AcaoFalha::nada);
    const int nova = f.nova_vista();
    EXPECT_NE(nova, sem_vista);
    for (const FalhaVista falha : {FalhaVista::navegador_saiu, FalhaVista::pagina_saiu}) {
        EXPECT_EQ(f.relatar(antiga, falha, T0 + 1s), AcaoFalha::nada);
        EXPECT_EQ(f.relatar(sem_vista, falha, T0 + 1s), AcaoFalha::nada);
    }
    // Nor do they count towards the new page's ending too often.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.relatar(nova, FalhaVista::pagina_saiu, T0 + 2s), AcaoFalha::recarregar);
    EXPECT_EQ(f.relatar(nova, FalhaVista::pagina_saiu, T0 + 3s), AcaoFalha::fechar_janela);
}

TEST(Repeticoes, LimiteDentroDeUmMinuto) {
    Repeticoes r(2);
    EXPECT_TRUE(r.contar(T0));
    EXPECT_TRUE(r.contar(T0 + 30s));
    EXPECT_FALSE(r.contar(T0 + 59s));
    EXPECT_TRUE(r.contar(T0 + 61s));  // the first is over a minute old
    EXPECT_FALSE(r.contar(T0 + 62s));
}

}  // namespace
}  // namespace plataforma
