// Which of the session's programs an elevated process starts another under,
// so that the new one gets the user's unelevated rights, or why none will do.
#include "plataforma/pai_sem_elevacao.hpp"

#include <gtest/gtest.h>

namespace plataforma {
namespace {

// The account's own program, unelevated and free to start programs under.
ProgramaDaSessao livre(const std::string& nome) {
    ProgramaDaSessao p;
    p.nome = nome;
    p.da_conta = true;
    p.sem_elevacao = true;
    p.integridade = INTEGRIDADE_MEDIA;
    p.isolado = false;
    p.em_job = false;
    p.aberto = true;
    return p;
}

TEST(PaiSemElevacao, EscolheOPrimeiroProgramaLivreDaConta) {
    ProgramaDaSessao outro_usuario = livre("sihost.exe");
    outro_usuario.da_conta = false;
    ProgramaDaSessao elevado = livre("taskmgr.exe");
    elevado.sem_elevacao = false;
    ProgramaDaSessao isolado = livre("calc.exe");
    isolado.isolado = true;
    ProgramaDaSessao restrito = livre("chrome.exe");
    restrito.restrito = true;
    ProgramaDaSessao em_job = livre("code.exe");
    em_job.em_job = true;
    ProgramaDaSessao job_desconhecido = livre("steam.exe");
    job_desconhecido.em_job = std::nullopt;
    ProgramaDaSessao fechado = livre("discord.exe");
    fechado.aberto = false;
    // Before Windows 8 there is no AppContainer, and no asking about one.
    ProgramaDaSessao sem_conteineres = livre("ctfmon.exe");
    sem_conteineres.isolado = std::nullopt;
    ProgramaDaSessao caixa_de_areia = livre("AcroRd32.exe");
    caixa_de_areia.integridade = 0x1000;  // low
    ProgramaDaSessao acima = livre("osk.exe");
    acima.integridade = INTEGRIDADE_ALTA;
    ProgramaDaSessao falhou = livre("sihost.exe");
    falhou.falhou = true;

    struct Caso {
        const char* nome;
        std::vector<ProgramaDaSessao> programas;
        std::vector<std::string> exceto;
        std::optional<std::size_t> indice;
        Impedimento impedimento;
    };
    const std::vector<Caso> casos = {
        {"o primeiro que serve", {elevado, livre("sihost.exe"), livre("ctfmon.exe")}, {}, 1, Impedimento::nenhum},
        {"nunca o que vai ser fechado", {livre("Explorer.EXE"), livre("sihost.exe")}, {"explorer.exe"}, 1,
         Impedimento::nenhum},
        {"sistema sem AppContainers", {sem_conteineres}, {"explorer.exe"}, 0, Impedimento::nenhum},
        {"no nível do desktop antes de um acima dele", {acima, livre("sihost.exe")}, {}, 1, Impedimento::nenhum},
        {"acima do desktop só na falta de outro", {caixa_de_areia, acima}, {}, 1, Impedimento::nenhum},
        {"nunca aquele sob o qual o início já falhou", {falhou, livre("ctfmon.exe")}, {}, 1, Impedimento::nenhum},
        {"todos num job, isolados, restritos, fechados ou numa caixa de areia",
         {em_job, job_desconhecido, isolado, restrito, fechado, caixa_de_areia, livre("explorer.exe")},
         {"explorer.exe"}, std::nullopt, Impedimento::sem_programa_livre},
        {"elevado com outra conta: nada desta conta sem elevação", {outro_usuario, elevado}, {"explorer.exe"},
         std::nullopt, Impedimento::outra_conta},
        {"sessão vazia", {}, {}, std::nullopt, Impedimento::outra_conta},
    };
    for (const auto& c : casos) {
        const EscolhaPai e = escolher_pai(Elevacao::dividida, c.programas, c.exceto);
        EXPECT_FALSE(e.proprio) << c.nome;
        EXPECT_EQ(e.indice, c.indice) << c.nome;
        EXPECT_EQ(e.impedimento, c.impedimento) << c.nome;
    }
}

// Without a split token: not elevated, or elevated as the desktop is (an
// administrator where tokens are not split), a plain start gives the
// desktop's rights; elevated as an account that runs nothing else here, it
// would give another account's.
TEST(PaiSemElevacao, SemTokenDivididoOInicioSimplesSoComoODesktop) {
    ProgramaDaSessao desktop_elevado = livre("explorer.exe");
    desktop_elevado.sem_elevacao = false;
    ProgramaDaSessao de_outro = livre("explorer.exe");
    de_outro.da_conta = false;

    const EscolhaPai sem = escolher_pai(Elevacao::nenhuma, {}, {"explorer.exe"});
    EXPECT_TRUE(sem.proprio);
    EXPECT_EQ(sem.impedimento, Impedimento::nenhum);

    const EscolhaPai como_desktop = escolher_pai(Elevacao::unica, {de_outro, desktop_elevado}, {"explorer.exe"});
    EXPECT_TRUE(como_desktop.proprio);
    EXPECT_EQ(como_desktop.impedimento, Impedimento::nenhum);

    const EscolhaPai outra = escolher_pai(Elevacao::unica, {de_outro}, {"explorer.exe"});
    EXPECT_FALSE(outra.proprio);
    EXPECT_FALSE(outra.indice);
    EXPECT_EQ(outra.impedimento, Impedimento::outra_conta);
}

}  // namespace
}  // namespace plataforma
