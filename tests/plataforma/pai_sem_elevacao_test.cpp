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

// The desktop's shell: the owner of its window, not started by this process.
ProgramaDaSessao como_desktop(ProgramaDaSessao p) {
    p.desktop = true;
    return p;
}

// An elevated program of this account, as every one of it is where tokens
// are not split.
ProgramaDaSessao elevado_da_conta(const std::string& nome) {
    ProgramaDaSessao p = livre(nome);
    p.sem_elevacao = false;
    p.elevado = true;
    p.integridade = INTEGRIDADE_ALTA;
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
    // The desktop of the account that elevated this process: Explorer, as
    // every desktop runs, with the unelevated half of its token.
    const ProgramaDaSessao explorer = como_desktop(livre("explorer.exe"));
    // A standard user's desktop, where this process was elevated with an
    // administrator's credentials: that administrator's programs are this
    // process's account's, and one may run unelevated here too (started
    // with "Executar como outro usuário").
    ProgramaDaSessao explorer_do_usuario = explorer;
    explorer_do_usuario.da_conta = false;
    ProgramaDaSessao explorer_iniciado = explorer;  // one this process started
    explorer_iniciado.descendente = true;

    struct Caso {
        const char* nome;
        std::vector<ProgramaDaSessao> programas;
        std::vector<std::string> exceto;
        std::optional<std::size_t> indice;
        Impedimento impedimento;
        std::optional<ProgramaDaSessao> desktop_antes;
    };
    const std::vector<Caso> casos = {
        {"o primeiro que serve", {elevado, livre("sihost.exe"), livre("ctfmon.exe"), explorer}, {}, 1,
         Impedimento::nenhum, {}},
        {"nunca o que vai ser fechado", {explorer, livre("sihost.exe")}, {"Explorer.EXE"}, 1, Impedimento::nenhum,
         {}},
        {"sistema sem AppContainers", {sem_conteineres, explorer}, {"explorer.exe"}, 0, Impedimento::nenhum, {}},
        {"no nível do desktop antes de um acima dele", {acima, livre("sihost.exe"), explorer}, {}, 1,
         Impedimento::nenhum, {}},
        {"acima do desktop só na falta de outro", {caixa_de_areia, acima, explorer}, {"explorer.exe"}, 1,
         Impedimento::nenhum, {}},
        {"nunca aquele sob o qual o início já falhou", {falhou, livre("ctfmon.exe"), explorer}, {}, 1,
         Impedimento::nenhum, {}},
        {"todos num job, isolados, restritos, fechados ou numa caixa de areia",
         {em_job, job_desconhecido, isolado, restrito, fechado, caixa_de_areia, explorer}, {"explorer.exe"},
         std::nullopt, Impedimento::sem_programa_livre, {}},
        {"elevado com outra conta: nada desta conta sem elevação", {outro_usuario, elevado, explorer_do_usuario},
         {"explorer.exe"}, std::nullopt, Impedimento::outra_conta, {}},
        {"elevado com outra conta, que roda um programa sem elevação nesta sessão",
         {livre("cmd.exe"), elevado, explorer_do_usuario}, {"explorer.exe"}, std::nullopt,
         Impedimento::outra_conta, {}},
        {"sem desktop, nada diz de quem é a sessão", {livre("sihost.exe"), livre("ctfmon.exe")}, {"explorer.exe"},
         std::nullopt, Impedimento::sem_desktop, {}},
        {"o desktop é um Explorer que este programa abriu", {livre("sihost.exe"), explorer_iniciado},
         {"explorer.exe"}, std::nullopt, Impedimento::sem_desktop, {}},
        {"sessão vazia", {}, {}, std::nullopt, Impedimento::sem_desktop, {}},
        // Read again after the desktop was ended to be replaced: the reading
        // made before it ended still tells whose the session is.
        {"o desktop encerrado, lido antes como desta conta", {livre("sihost.exe")}, {"explorer.exe"}, 0,
         Impedimento::nenhum, explorer},
        {"o desktop encerrado, lido antes como de outra conta", {livre("sihost.exe")}, {"explorer.exe"},
         std::nullopt, Impedimento::outra_conta, explorer_do_usuario},
        {"o desktop de agora conta, não o lido antes", {livre("sihost.exe"), explorer_do_usuario},
         {"explorer.exe"}, std::nullopt, Impedimento::outra_conta, explorer},
    };
    for (const auto& c : casos) {
        const EscolhaPai e = escolher_pai(Elevacao::dividida, c.programas, c.exceto, c.desktop_antes);
        EXPECT_FALSE(e.proprio) << c.nome;
        EXPECT_EQ(e.indice, c.indice) << c.nome;
        EXPECT_EQ(e.impedimento, c.impedimento) << c.nome;
    }
}

// Without a split token, only the desktop's own shell (with none, the
// session's user, below) tells whether a plain start gives the desktop's
// rights: this account's other programs here may be
// this program's own (its web view, an Explorer it brought back) or, as
// SYSTEM, the session's system programs.
TEST(PaiSemElevacao, SemTokenDivididoOInicioSimplesSoComoODesktop) {
    ProgramaDaSessao desktop = elevado_da_conta("explorer.exe");
    desktop.desktop = true;
    ProgramaDaSessao web_view = elevado_da_conta("msedgewebview2.exe");
    web_view.descendente = true;
    ProgramaDaSessao desktop_reaberto = desktop;  // the Explorer that this program started
    desktop_reaberto.descendente = true;
    ProgramaDaSessao desktop_do_usuario = livre("explorer.exe");  // a standard user's
    desktop_do_usuario.da_conta = false;
    desktop_do_usuario.desktop = true;
    ProgramaDaSessao desktop_sem_elevacao = livre("explorer.exe");
    desktop_sem_elevacao.desktop = true;

    struct Caso {
        const char* nome;
        Elevacao propria;
        std::vector<ProgramaDaSessao> programas;
        bool proprio;
        Impedimento impedimento;
        std::optional<ProgramaDaSessao> desktop_antes;
    };
    const std::vector<Caso> casos = {
        {"sem elevação", Elevacao::nenhuma, {}, true, Impedimento::nenhum, {}},
        {"administrador onde os tokens não se dividem: o desktop roda assim também", Elevacao::unica,
         {web_view, elevado_da_conta("sihost.exe"), desktop}, true, Impedimento::nenhum, {}},
        {"usuário padrão que elevou com a senha do Administrador: só o web view é da conta", Elevacao::unica,
         {web_view, elevado_da_conta("conhost.exe"), desktop_do_usuario}, false, Impedimento::outra_conta, {}},
        {"aberto como SYSTEM: winlogon e csrss são da conta, o desktop não", Elevacao::unica,
         {elevado_da_conta("csrss.exe"), elevado_da_conta("winlogon.exe"), web_view, desktop_do_usuario}, false,
         Impedimento::outra_conta, {}},
        {"o desktop é um Explorer que este programa abriu", Elevacao::unica,
         {web_view, elevado_da_conta("sihost.exe"), desktop_reaberto}, false, Impedimento::sem_desktop, {}},
        {"sem desktop", Elevacao::unica, {web_view, elevado_da_conta("sihost.exe")}, false, Impedimento::sem_desktop,
         {}},
        {"desktop da conta sem elevação", Elevacao::unica, {desktop_sem_elevacao}, false,
         Impedimento::sem_programa_livre, {}},
        {"o desktop encerrado, lido antes como elevado desta conta", Elevacao::unica, {web_view}, true,
         Impedimento::nenhum, desktop},
        {"o desktop encerrado, lido antes como de outro usuário", Elevacao::unica, {web_view}, false,
         Impedimento::outra_conta, desktop_do_usuario},
    };
    for (const auto& c : casos) {
        const EscolhaPai e = escolher_pai(c.propria, c.programas, {"explorer.exe"}, c.desktop_antes);
        EXPECT_EQ(e.proprio, c.proprio) << c.nome;
        EXPECT_FALSE(e.indice) << c.nome;
        EXPECT_EQ(e.impedimento, c.impedimento) << c.nome;
    }
}

// With no desktop's shell running (Explorer ended or crashed), the user
// signed in to the session tells whose the desktop is. Where it is this
// process's account, the start goes on as the desktop's own would: under one
// of its unelevated programs on a split token, plainly on a single one. A
// shell found, now or before, still decides; rights that could not be read
// never give a plain start.
TEST(PaiSemElevacao, SemShellOUsuarioDaSessaoDizDeQuemEODesktop) {
    ProgramaDaSessao web_view = elevado_da_conta("msedgewebview2.exe");
    web_view.descendente = true;
    ProgramaDaSessao acima = livre("osk.exe");
    acima.integridade = INTEGRIDADE_ALTA;
    ProgramaDaSessao desktop_reaberto = como_desktop(elevado_da_conta("explorer.exe"));  // one this program started
    desktop_reaberto.descendente = true;
    ProgramaDaSessao desktop_de_outro = como_desktop(livre("explorer.exe"));
    desktop_de_outro.da_conta = false;
    const ProgramaDaSessao desktop_sem_elevacao = como_desktop(livre("explorer.exe"));

    using U = UsuarioDaSessao;
    struct Caso {
        const char* nome;
        Elevacao propria;
        std::vector<ProgramaDaSessao> programas;
        UsuarioDaSessao usuario;
        std::optional<ProgramaDaSessao> desktop_antes;
        bool proprio;
        std::optional<std::size_t> indice;
        Impedimento impedimento;
    };
    const std::vector<Caso> casos = {
        {"token dividido, a sessão é desta conta: sob um programa seu sem elevação", Elevacao::dividida,
         {web_view, acima, livre("sihost.exe")}, U::esta_conta, {}, false, 2, Impedimento::nenhum},
        {"token dividido, a sessão é desta conta, só um programa acima do nível do desktop", Elevacao::dividida,
         {web_view, acima, livre("explorer.exe")}, U::esta_conta, {}, false, 1, Impedimento::nenhum},
        {"token dividido, a sessão é desta conta, que nada roda sem elevação", Elevacao::dividida,
         {web_view, elevado_da_conta("taskmgr.exe")}, U::esta_conta, {}, false, std::nullopt,
         Impedimento::sem_programa_livre},
        {"token dividido, a sessão é de outra conta, que roda um programa desta sem elevação",
         Elevacao::dividida, {livre("cmd.exe")}, U::outra, {}, false, std::nullopt, Impedimento::outra_conta},
        {"token dividido, o usuário da sessão não se leu", Elevacao::dividida, {livre("sihost.exe")}, U::ilegivel,
         {}, false, std::nullopt, Impedimento::sem_desktop},
        {"token único, a sessão é desta conta: o desktop roda elevado também", Elevacao::unica, {web_view},
         U::esta_conta, {}, true, std::nullopt, Impedimento::nenhum},
        {"token único, o desktop é um Explorer que este programa abriu, a sessão é desta conta", Elevacao::unica,
         {web_view, desktop_reaberto}, U::esta_conta, {}, true, std::nullopt, Impedimento::nenhum},
        {"token único, a sessão é de outra conta", Elevacao::unica, {web_view, elevado_da_conta("csrss.exe")},
         U::outra, {}, false, std::nullopt, Impedimento::outra_conta},
        {"token único, o usuário da sessão não se leu", Elevacao::unica, {web_view}, U::ilegivel, {}, false,
         std::nullopt, Impedimento::sem_desktop},
        {"os próprios direitos não se leram", Elevacao::ilegivel, {}, U::esta_conta, {}, false, std::nullopt,
         Impedimento::sem_desktop},
        {"os próprios direitos não se leram, com um desktop desta conta", Elevacao::ilegivel,
         {livre("sihost.exe"), desktop_sem_elevacao}, U::esta_conta, desktop_sem_elevacao, false, std::nullopt,
         Impedimento::sem_desktop},
        {"o shell de agora decide: de outra conta", Elevacao::dividida, {livre("sihost.exe"), desktop_de_outro},
         U::esta_conta, {}, false, std::nullopt, Impedimento::outra_conta},
        {"o shell de agora decide: desta conta sem elevação, num token único", Elevacao::unica,
         {desktop_sem_elevacao}, U::esta_conta, {}, false, std::nullopt, Impedimento::sem_programa_livre},
        {"o shell lido antes decide: de outra conta", Elevacao::unica, {web_view}, U::esta_conta,
         desktop_de_outro, false, std::nullopt, Impedimento::outra_conta},
    };
    for (const auto& c : casos) {
        const EscolhaPai e = escolher_pai(c.propria, c.programas, {"explorer.exe"}, c.desktop_antes, c.usuario);
        EXPECT_EQ(e.proprio, c.proprio) << c.nome;
        EXPECT_EQ(e.indice, c.indice) << c.nome;
        EXPECT_EQ(e.impedimento, c.impedimento) << c.nome;
    }
}

// The desktop's shell is known by the number its window gives, read before
// the list of programs: a shell that ends in between leaves its number to
// any program started after it. Only one created before the reading owned
// the window.
TEST(PaiSemElevacao, DonoDoDesktopSoOCriadoAntesDaLeitura) {
    constexpr std::uint64_t lido = 134420448250348922ULL;  // 100 ns units, as Windows counts
    struct Caso {
        const char* nome;
        std::uint32_t pid;
        std::optional<std::uint64_t> criado;
        std::uint32_t dono;
        bool desktop;
    };
    const std::vector<Caso> casos = {
        {"criado antes da leitura", 4120, lido - 36'000'000'000ULL, 4120, true},
        {"criado um instante antes", 4120, lido - 1, 4120, true},
        {"criado depois: tomou o número de um shell que terminou", 4120, lido + 150'000, 4120, false},
        {"criado no mesmo tique do relógio da leitura", 4120, lido, 4120, false},
        {"criação que não se leu", 4120, std::nullopt, 4120, false},
        {"outro programa", 4121, lido - 1, 4120, false},
        {"sem janela do shell", 0, lido - 1, 0, false},
    };
    for (const auto& c : casos) EXPECT_EQ(dono_do_desktop(c.pid, c.criado, c.dono, lido), c.desktop) << c.nome;
}

}  // namespace
}  // namespace plataforma
