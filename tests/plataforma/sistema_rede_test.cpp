// The system facility's sockets, per-process counters and priority, on this
// machine's own system (the Windows build under Wine in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "apoio/resolvedor_dns.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/udp.hpp"

namespace {

using plataforma::nativa;

TEST(SistemaNativoRede, ListaOSoqueteDesteProcessoComSeuDono) {
    // The peer is declared first and outlives the socket, so its port stays valid for the
    // connection throughout the test.
    apoio::ResolvedorLoopback par("127.0.0.1", 0, std::chrono::microseconds(0));
    plataforma::SoqueteUdp s;
    ASSERT_TRUE(s.conectar("127.0.0.1", par.porta()));
    ASSERT_TRUE(s.enviar("oi"));
    const auto eu = nativa().ambiente->pid();
    const auto soquetes = nativa().sistema->conexoes();
    // One entry carrying this pid is enough; addresses, ports and the order of the list are not
    // compared.
    EXPECT_TRUE(std::any_of(soquetes.begin(), soquetes.end(),
                            [&](const plataforma::ConexaoRede& c) { return c.pid == eu; }));
}

TEST(SistemaNativoRede, LeNomeEContadoresDesteProcessoENadaDeUmQueNaoExiste) {
    const auto eu = nativa().ambiente->pid();
    // The second id is 2147483632, far above what a running process is expected to have. Answers
    // are matched to ids by position, so the absent process must still take up a slot.
    const auto lidos = nativa().sistema->ler_io({eu, 0x7FFFFFF0u});
    ASSERT_EQ(lidos.size(), 2u);
    ASSERT_TRUE(lidos[0]);
    // A substring match lets the name carry an extension such as .exe.
    EXPECT_NE(lidos[0]->nome.find("testes_plataforma"), std::string::npos) << lidos[0]->nome;
    ASSERT_TRUE(lidos[0]->io);
#ifndef _WIN32
    // Wine leaves the counters of its process list at zero.
    EXPECT_GT(lidos[0]->io->lidos + lidos[0]->io->escritos, 0u);
#endif
    // A process that does not exist gives an empty slot, not an error that would lose the answer
    // for the other id.
    EXPECT_FALSE(lidos[1]);

    const auto memorias = nativa().sistema->memorias();
    const auto proprio = std::find_if(memorias.begin(), memorias.end(),
                                      [&](const plataforma::LeituraProcesso& p) { return p.pid == eu; });
    ASSERT_NE(proprio, memorias.end());
    // A missing memory figure becomes 0 and so fails the 1 MiB minimum, with no separate check for
    // presence.
    EXPECT_GT(proprio->memoria.value_or(0), 1024u * 1024u);
    EXPECT_FALSE(nativa().sistema->elevar_prioridade(0x7FFFFFF0u));
}

}  // namespace
