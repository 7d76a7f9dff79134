/*
 * Runs the maintenance functions of the backend against fakes: driver query, restore point,
 * Explorer restart, scheduled shutdown and the opening of Windows tools. A test builds
 * apoio::ComFakes, sets what its executor, shell or environment will answer, calls the function,
 * then compares both the answer and the commands that the fakes recorded. The fakes take effect
 * once built, so replies are set after that and before the call. ComFakes(false) stands for a
 * system other than Windows; where it is built while f is still alive, the later one answers.
 */
#include "backend/manutencao.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "apoio/dados.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

namespace {

using plataforma::Execucao;
using Argv = std::vector<std::string>;

TEST(Manutencao, DriversComProblemaDaConsulta) {
    apoio::ComFakes f;
    f.fakes.executor.responder_programa("powershell", [](const Argv&) {
        return Execucao{true, false, 0, "", apoio::ler_dado("drivers_powershell.json"), ""};
    });
    // In nlohmann's brace syntax pairs that start with a string become an object and anything else
    // an array, so this is an array holding one object.
    const Json esperado = {{{"nome", "Controlador de vídeo básico"}, {"codigo", 28}}};
    EXPECT_EQ(backend::drivers_com_problema(), esperado);
    // The last argument is the script. The fake returns the same rows whatever it is asked, so
    // only this check would notice the filter being lost from the query.
    EXPECT_NE(f.fakes.executor.chamadas()[0].back().find("ConfigManagerErrorCode -ne 0"), std::string::npos);

    // A second reply for the same program replaces the first. Started, exit code 0 and no output
    // means that no device matched: an empty array, unlike the error object of the next test.
    f.fakes.executor.responder_programa("powershell", [](const Argv&) { return Execucao{true, false, 0, "", "", ""}; });
    EXPECT_EQ(backend::drivers_com_problema(), Json::array());
}

TEST(Manutencao, DriversQueNaoPuderamSerVerificadosNaoDizemNenhumProblema) {
    const Json sem_resposta = {{"ok", false}, {"erro", "O Windows não respondeu à consulta de dispositivos."}};
    struct Caso {
        const char* nome;
        // As the rows use it: started, timed out, exit code, reason for not finishing, standard
        // output, standard error.
        Execucao execucao;
    };
    const std::vector<Caso> casos = {
        {"consulta com erro", {true, false, 1, "", "", "Get-CimInstance : Classe inválida\r\n"}},
        {"PowerShell não iniciou", {false, false, -1, "programa não encontrado", "", ""}},
        {"passou do tempo", {true, true, -1, "passou do tempo limite de 60 s", "", ""}},
        {"saída que não é JSON", {true, false, 0, "", "Acesso negado.", ""}},
    };
    for (const auto& c : casos) {
        apoio::ComFakes f;
        f.fakes.executor.responder_programa("powershell", [&](const Argv&) { return c.execucao; });
        EXPECT_EQ(backend::drivers_com_problema(), sem_resposta) << c.nome;
        // Any error stops the query, so that it cannot pass for an empty answer.
        ASSERT_EQ(f.fakes.executor.chamadas().size(), 1u);
        EXPECT_NE(f.fakes.executor.chamadas()[0].back().find("$ErrorActionPreference='Stop'"), std::string::npos);
    }
    apoio::ComFakes linux(false);
    EXPECT_EQ(backend::drivers_com_problema(),
              (Json{{"ok", false}, {"erro", "A verificação de drivers só funciona no Windows."}}));
}

// Exit code 0 is not enough for success: the 24-hour warning comes with code 0 and must still be
// reported as a refusal. The limit is recognised by words in the output, in either case, and other
// failures get the advice about System Protection.
TEST(Manutencao, PontoDeRestauracaoLeOTextoQualquerQueSejaOCodigo) {
    struct Caso {
        const char* nome;
        int codigo;
        const char* saida;
        Json esperado;
    };
    const Json limite = {{"ok", false}, {"erro", "O Windows só permite um ponto a cada 24 horas."}};
    const Json protecao = {{"ok", false}, {"erro", "Ative a Proteção do Sistema no disco C: e tente de novo."}};
    const std::vector<Caso> casos = {
        {"criado", 0, "", {{"ok", true}}},
        {"aviso de 24 horas com código 0", 0,
         "WARNING: A new system restore point cannot be created because one has already been created within the past "
         "1440 minutes.",
         limite},
        {"frequência em maiúsculas", 1, "FREQUENCY limit", limite},
        {"outra falha", 1, "Checkpoint-Computer : The service cannot be started", protecao},
        {"powershell não iniciou", -1, "", protecao},
    };
    for (const auto& c : casos) {
        apoio::ComFakes f;
        // Without admin rights the function returns before running PowerShell, as the next test
        // shows.
        f.fakes.shell.admin = true;
        // A code of -1 marks the row where no reply is set, so the executor's default answers, a
        // program that did not start.
        if (c.codigo >= 0)
            f.fakes.executor.responder_programa("powershell", [&](const Argv&) {
                return Execucao{true, false, c.codigo, "", c.saida, ""};
            });
        EXPECT_EQ(backend::criar_ponto_restauracao(), c.esperado) << c.nome;
        ASSERT_EQ(f.fakes.executor.tempos().size(), 1u);
        // The call must pass its own limit of five minutes; the fake notes it even when the
        // program does not start.
        EXPECT_EQ(f.fakes.executor.tempos()[0], std::chrono::seconds(300));
    }
}

// The fake shell is not admin unless told so. The rights are checked before any command, and
// "admin" is a fixed word in the answer, not a message.
TEST(Manutencao, PontoDeRestauracaoSemDireitosNaoRoda) {
    apoio::ComFakes f;
    EXPECT_EQ(backend::criar_ponto_restauracao(), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
    apoio::ComFakes linux(false);
    EXPECT_EQ(backend::criar_ponto_restauracao(), (Json{{"ok", false}, {"erro", "Só no Windows"}}));
}

// Only this session's Explorer is ended: run elevated, taskkill would end
// the desktop of every signed-in user.
TEST(Manutencao, ReiniciaOExplorerDestaSessao) {
    apoio::ComFakes f;
    // A number other than the fake's usual session 1, so the filter "SESSION eq 3" below can only
    // come from the environment.
    f.fakes.ambiente.sessao_propria = 3;
    // The start with the user's rights is prepared while Explorer still
    // runs, and not under Explorer, about to end.
    std::size_t preparadas_ao_fechar = 0;
    f.fakes.executor.responder_programa("taskkill", [&](const Argv&) {
        preparadas_ao_fechar = f.fakes.shell.preparacoes().size();
        return f.fakes.executor.padrao;  // taskkill does not even start: fine
    });
    // The taskkill result does not decide the answer; the start that follows does.
    EXPECT_EQ(backend::reiniciar_explorer(), true);
    EXPECT_EQ(preparadas_ao_fechar, 1u);
    EXPECT_EQ(f.fakes.shell.preparacoes(), std::vector<Argv>{{"explorer.exe"}});
    EXPECT_EQ(f.fakes.executor.chamadas(),
              (std::vector<Argv>{{"taskkill", "/f", "/fi", "SESSION eq 3", "/im", "explorer.exe"}}));
    // The wait between ending and starting Explorer runs on the fake clock, so it can be checked
    // exactly and costs the test no time.
    EXPECT_EQ(f.fakes.relogio.dormido(), 1.0);
    // The start must go through the route without elevation; the two lists checked next are the
    // other ways to start a program and stay empty.
    EXPECT_EQ(f.fakes.shell.sem_elevacao(), std::vector<Argv>{{"explorer.exe"}});
    EXPECT_TRUE(f.fakes.shell.iniciados().empty());
    EXPECT_TRUE(f.fakes.executor.soltos().empty());
}

// Explorer ended and not started again leaves the user with no desktop:
// the answer says so, with the system's reason and the way back, rather
// than an error that the page would show as a bare failure.
TEST(Manutencao, ExplorerQueNaoVoltaDizComoTrazerODesktop) {
    apoio::ComFakes f;
    f.fakes.shell.recusar = "explorer.exe";
    const Json r = backend::reiniciar_explorer();
    // Success is the bare value true, and indexing a boolean throws. Asserting the shape first
    // gives a readable failure instead.
    ASSERT_TRUE(r.is_object()) << r.dump();
    EXPECT_EQ(r["ok"], false);
    ASSERT_TRUE(r["erro"].is_string());
    const std::string erro = r["erro"];
    for (const char* trecho : {"Não consegui abrir o Explorer de novo", "[WinError 2]", "Ctrl+Shift+Esc",
                               "\"Executar nova tarefa\"", "digite explorer"})
        EXPECT_NE(erro.find(trecho), std::string::npos) << trecho << " em: " << erro;
    // The start failed after Explorer was ended, not before.
    EXPECT_EQ(f.fakes.executor.chamadas(),
              (std::vector<Argv>{{"taskkill", "/f", "/fi", "SESSION eq 1", "/im", "explorer.exe"}}));
    EXPECT_EQ(f.fakes.relogio.dormido(), 1.0);
    EXPECT_TRUE(f.fakes.shell.sem_elevacao().empty());
}

// Elevated, with no way to give Explorer the user's own rights: Explorer is
// left running and the answer says why, rather than a desktop brought back
// with this program's rights.
TEST(Manutencao, ExplorerFicaComoEstaSemUmInicioComOsDireitosDoUsuario) {
    using plataforma::Impedimento;
    // Each obstacle must give its own explanation, so the rows look for a fragment found in that
    // message.
    const std::vector<std::pair<Impedimento, std::string>> casos = {
        {Impedimento::outra_conta, "com outra conta"},
        {Impedimento::sem_programa_livre, "Não achei um programa seu aberto"},
        {Impedimento::sem_desktop, "não consegui ver com que direitos a área de trabalho roda"},
    };
    for (const auto& [impedimento, trecho] : casos) {
        apoio::ComFakes f;
        f.fakes.shell.admin = true;
        f.fakes.shell.impedimento = impedimento;
        const Json r = backend::reiniciar_explorer();
        ASSERT_TRUE(r.is_object()) << r.dump();
        EXPECT_EQ(r["ok"], false);
        ASSERT_TRUE(r["erro"].is_string());
        const std::string erro = r["erro"];
        EXPECT_NE(erro.find(trecho), std::string::npos) << erro;
        EXPECT_NE(erro.find("Ele não foi fechado"), std::string::npos) << erro;
        EXPECT_TRUE(f.fakes.executor.chamadas().empty()) << erro;  // no taskkill
        // No wait means that the function gave up before the ending step, not halfway through.
        EXPECT_EQ(f.fakes.relogio.dormido(), 0.0);
        EXPECT_TRUE(f.fakes.shell.sem_elevacao().empty());
        EXPECT_TRUE(f.fakes.shell.iniciados().empty());
    }
    apoio::ComFakes linux(false);
    // Outside Windows the answer is a plain false, with no object and no attempt to prepare a
    // start.
    EXPECT_EQ(backend::reiniciar_explorer(), false);
    EXPECT_TRUE(linux.fakes.shell.preparacoes().empty());
}

// A new time first cancels the pending shutdown, then schedules. Minutes are cut to whole ones
// before becoming seconds: 2.9 gives 2, then 120, not 174. Text digits count as numbers, "15"
// giving 900. Zero, negative, empty and null only cancel. 6000000 minutes would be 360,000,000
// seconds and is refused before the cancel.
TEST(Manutencao, AgendarDesligamento) {
    struct Caso {
        Json minutos;
        int codigo_agendar;
        bool esperado;
        std::vector<Argv> chamadas;
    };
    const Argv cancelar = {"shutdown", "/a"};
    const std::vector<Caso> casos = {
        {0, 0, true, {cancelar}},
        {-5, 0, true, {cancelar}},
        {"", 0, true, {cancelar}},
        {nullptr, 0, true, {cancelar}},
        {2, 0, true, {cancelar, {"shutdown", "/s", "/t", "120"}}},
        {"15", 0, true, {cancelar, {"shutdown", "/s", "/t", "900"}}},
        {2.9, 0, true, {cancelar, {"shutdown", "/s", "/t", "120"}}},
        {2, 1190, false, {cancelar, {"shutdown", "/s", "/t", "120"}}},
        {6000000, 0, false, {}},  // beyond what shutdown takes: the pending one stays
    };
    for (const auto& c : casos) {
        apoio::ComFakes f;
        // The cancel has its own reply with code 0; the row's code is meant for the scheduling
        // command.
        f.fakes.executor.responder(cancelar, 0, "");
        f.fakes.executor.responder_programa("shutdown", [&](const Argv&) {
            return Execucao{true, false, c.codigo_agendar, "", "", ""};
        });
        EXPECT_EQ(backend::agendar_desligamento(c.minutos), c.esperado) << c.minutos;
        EXPECT_EQ(f.fakes.executor.chamadas(), c.chamadas) << c.minutos;
    }

    apoio::ComFakes f;
    // A JSON true is refused too, rather than read as 1 minute.
    for (const Json& ruim : {Json("amanhã"), Json(true), Json::array()}) {
        EXPECT_THROW(backend::agendar_desligamento(ruim), std::invalid_argument) << ruim;
    }
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());  // a bad value cancels nothing

    apoio::ComFakes linux(false);
    EXPECT_FALSE(backend::agendar_desligamento(10));
}

TEST(Manutencao, CancelarDesligamento) {
    apoio::ComFakes f;
    // The exit code of shutdown decides the answer: with nothing scheduled to cancel it is not 0,
    // and the function returns false.
    f.fakes.executor.responder({"shutdown", "/a"}, 1116, "Nenhum desligamento agendado");
    EXPECT_FALSE(backend::cancelar_desligamento());
    f.fakes.executor.responder({"shutdown", "/a"}, 0, "");
    EXPECT_TRUE(backend::cancelar_desligamento());
    apoio::ComFakes linux(false);
    EXPECT_FALSE(backend::cancelar_desligamento());
}

TEST(Manutencao, FerramentasDoWindows) {
    apoio::ComFakes f;
    // Adding or removing a tool means changing this count.
    EXPECT_EQ(backend::FERRAMENTAS_WINDOWS.size(), 16u);
    EXPECT_TRUE(backend::abrir_ferramenta("seguranca"));
    EXPECT_TRUE(backend::abrir_ferramenta("devmgmt"));
    // A name outside the table is refused and never passed on to the shell, so the page cannot
    // open programs of its choice.
    EXPECT_FALSE(backend::abrir_ferramenta("regedit"));
    f.fakes.shell.recusar = "dfrgui.exe";
    EXPECT_FALSE(backend::abrir_ferramenta("dfrgui"));
    // Only the two successful opens are recorded, each with the table's target instead of the name
    // asked for: "seguranca" opens "windowsdefender:".
    EXPECT_EQ(f.fakes.shell.abertos(), (std::vector<std::string>{"windowsdefender:", "devmgmt.msc"}));
}

TEST(Manutencao, NvidiaAusenteNaoChamaOShell) {
    apoio::ComFakes f;
    EXPECT_FALSE(backend::abrir_nvidia());
    EXPECT_TRUE(f.fakes.shell.abertos().empty());
}

}  // namespace
