// The Linux layer tells a failed system call as the Windows build does: the
// number, the reason in Portuguese and what failed.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <functional>

#include "apoio/apoio.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/linux/falha.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

namespace plataforma {
namespace {

// A file that is there but may not be run (even by root: it has no execute bit).
TEST(FalhaLinux, ProgramaSemPermissaoDizOMotivoEmPortugues) {
    apoio::PastaTemporaria pasta;
    const auto arquivo = pasta / "jogo.sh";
    apoio::escrever(arquivo, "#!/bin/sh\n");
    const std::string esperado = "[Errno 13] Permissão negada: '" + arquivo.string() + "'";

    const std::pair<const char*, std::function<void()>> iniciar[] = {
        {"shell", [&] { nativa().shell->iniciar({arquivo.string()}, pasta.caminho().string()); }},
        {"fluxo", [&] { nativa().executor->iniciar_fluxo({arquivo.string()}); }},
    };
    for (const auto& [nome, chamar] : iniciar) {
        try {
            chamar();
            ADD_FAILURE() << nome << ": o programa iniciou";
        } catch (const ErroSistema& e) {
            EXPECT_EQ(e.what(), esperado) << nome;
            EXPECT_EQ(e.codigo(), 13) << nome;
            EXPECT_TRUE(e.acesso_negado()) << nome;
        }
    }
    const Execucao r = nativa().executor->executar({arquivo.string()}, std::chrono::milliseconds(5000));
    EXPECT_FALSE(r.iniciou);
    EXPECT_EQ(r.mensagem, esperado);
}

TEST(FalhaLinux, NumeroSemTextoConhecidoNaoCaiNoIngles) {
    EXPECT_EQ(mensagem_errno(ENOENT), "[Errno 2] Arquivo ou pasta não encontrado");
    EXPECT_EQ(mensagem_errno(4000, "/proc"), "[Errno 4000] Erro desconhecido: '/proc'");
}

}  // namespace
}  // namespace plataforma
#endif
