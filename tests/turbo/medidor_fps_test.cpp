#include "turbo/medidor_fps.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "backend/fundo.hpp"
#include "plataforma/texto.hpp"
#include "turbo/presentmon.hpp"

namespace {

using turbo::LeitorQuadros;
using turbo::MedidorFPS;
using turbo::TabelaQuadros;
using Quadro = std::optional<std::pair<std::string, double>>;
using namespace std::chrono_literals;

std::vector<Quadro> ler_todas(const std::vector<std::string>& linhas) {
    LeitorQuadros leitor;
    std::vector<Quadro> saida;
    for (const auto& l : linhas) saida.push_back(leitor.ler(l));
    return saida;
}

Quadro q(std::string app, double ms) { return std::pair{std::move(app), ms}; }

// ---- reading the tool's CSV ----

TEST(LeitorQuadros, ColunasAntigasENovasEAPrimeiraDaOrdemDePreferencia) {
    // Older builds: MsBetweenPresents.
    EXPECT_EQ(ler_todas({"Application,ProcessID,MsBetweenPresents", "jogo.exe,1,16.5"}),
              (std::vector<Quadro>{std::nullopt, q("jogo.exe", 16.5)}));
    // Newer builds: FrameTime, preferred when both are there, wherever it stands.
    EXPECT_EQ(ler_todas({"Application,MsBetweenPresents,FrameTime", "jogo.exe,7,16.9"}),
              (std::vector<Quadro>{std::nullopt, q("jogo.exe", 16.9)}));
    EXPECT_EQ(ler_todas({"Application,msBetweenPresents", "a,3"}), (std::vector<Quadro>{std::nullopt, q("a", 3)}));
    EXPECT_EQ(ler_todas({"Application,MsBetweenDisplayChange", "a,4"}), (std::vector<Quadro>{std::nullopt, q("a", 4)}));
}

TEST(LeitorQuadros, LinhasQueNaoServemSaoPuladasSemPararALeitura) {
    const auto r = ler_todas({
        "jogo.exe,1,16",                    // before the header
        "Application,ProcessID,FrameTime",  // header
        "jogo.exe,1,NA",                    // not a number
        "jogo.exe,1,0",                     // out of range
        "jogo.exe,1,-3",
        "jogo.exe,1,1000.5",
        "jogo.exe,1,1000",                  // the upper end counts
        "jogo.exe,1, 12.5 ",                // blanks around the number
        "\"jogo, o\",1,12",                 // quotes mean nothing: every comma splits
        "jogo.exe,1",                       // cut off before the frame time
        "",                                 //
        "Application,ProcessID,FrameTime",  // a second header is a line like any other
        " Jogo.exe ,1,8",                   // the name as written, blanks and case kept
    });
    EXPECT_EQ(r, (std::vector<Quadro>{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, q("jogo.exe", 1000), q("jogo.exe", 12.5), q("\"jogo", 1),
                                      std::nullopt, std::nullopt, std::nullopt, q(" Jogo.exe ", 8)}));
}

TEST(LeitorQuadros, CabecalhoComMarcaDeOrdemDeBytesDaVersao2) {
    // 2.x columns, the header after a UTF-8 byte-order mark; a frame's type is
    // "Application" too, and that line is no header.
    const std::string cabecalho =
        "Application,ProcessID,SwapChainAddress,PresentRuntime,SyncInterval,PresentFlags,AllowsTearing,PresentMode,"
        "FrameType,CPUStartTime,FrameTime,CPUBusy,CPUWait,GPULatency,GPUTime,GPUBusy,GPUWait,DisplayLatency,"
        "DisplayedTime";
    const auto r = ler_todas({
        "\xEF\xBB\xBF" + cabecalho,
        "jogo.exe,4242,0x000001D2A3B4C5D0,DXGI,1,0,0,Hardware: Independent Flip,Application,1234.5,16.67,15.1,1.5,"
        "2.0,12.3,12.0,4.6,30.2,16.7",
        "jogo.exe,4242,0x000001D2A3B4C5D0,DXGI,1,0,0,Hardware: Independent Flip,Application,1251.2,16.71,15.0,1.7,"
        "2.1,12.1,11.9,4.8,30.0,16.6",
    });
    EXPECT_EQ(r, (std::vector<Quadro>{std::nullopt, q("jogo.exe", 16.67), q("jogo.exe", 16.71)}));
    // Without the mark, and with a line of frames first whose type is "Application".
    EXPECT_EQ(ler_todas({"jogo.exe,1,0x0,DXGI,1,0,0,Composed: Flip,Application,1.0,16.6", cabecalho,
                         "jogo.exe,1,0x0,DXGI,1,0,0,Composed: Flip,Application,1.0,8.5"}),
              (std::vector<Quadro>{std::nullopt, std::nullopt, q("jogo.exe", 8.5)}));
}

TEST(LeitorQuadros, CabecalhoSemColunaDeTempoNaoDaQuadroNenhumNaquelaExecucao) {
    const auto r = ler_todas({"Application,ProcessID", "jogo.exe,1", "Application,FrameTime", "jogo.exe,16"});
    EXPECT_EQ(r, (std::vector<Quadro>(4, std::nullopt)));
}

// ---- the readout ----

// Fills `app` with `n` frames of `ms` stamped at `instante`.
void encher(TabelaQuadros& t, const std::string& app, int n, double ms, double instante) {
    for (int i = 0; i < n; ++i) t.anotar(app, instante, ms);
}

TEST(LeituraFPS, NadaParaMostrar) {
    TabelaQuadros vazia;
    EXPECT_TRUE(vazia.leitura(100).is_null());

    TabelaQuadros antiga;
    encher(antiga, "jogo.exe", 60, 16, 98.9);  // 1.1 s old
    EXPECT_TRUE(antiga.leitura(100).is_null());

    TabelaQuadros sistema;
    for (const char* app : {"dwm.exe", "DWM.exe", "MsEdgeWebView2.exe", "EXPLORER.EXE"}) encher(sistema, app, 90, 7, 100);
    EXPECT_TRUE(sistema.leitura(100).is_null());

    // An application without a name wins the count and yet shows nothing.
    TabelaQuadros sem_nome;
    encher(sem_nome, "", 90, 10, 100);
    encher(sem_nome, "jogo.exe", 60, 16, 100);
    EXPECT_TRUE(sem_nome.leitura(100).is_null());
}

TEST(LeituraFPS, OJogoComMaisQuadrosNoUltimoSegundoEOPrimeiroVistoNoEmpate) {
    TabelaQuadros t;
    encher(t, "dwm.exe", 144, 6.9, 100);
    encher(t, "jogo.exe", 60, 16, 100);
    EXPECT_EQ(t.leitura(100)["app"], "jogo.exe");

    TabelaQuadros empate;
    encher(empate, "primeiro.exe", 60, 16, 50);   // seen long ago
    encher(empate, "segundo.exe", 60, 10, 100);
    encher(empate, "primeiro.exe", 60, 20, 100);
    EXPECT_EQ(empate.leitura(100)["app"], "primeiro.exe");
    // Frames stamped a little after the reading's instant count too.
    EXPECT_EQ(empate.leitura(99.5)["app"], "primeiro.exe");
}

TEST(LeituraFPS, NumerosDoUltimoSegundoEDoPiorUmPorCento) {
    TabelaQuadros t;
    for (double ms : {16.0, 17.0, 16.0, 17.0, 19.0}) t.anotar("jogo.exe", 100, ms);
    EXPECT_EQ(t.leitura(100), Json::parse(R"({"app": "jogo.exe", "fps": 59, "ms": 17.0, "low1": 53})"));

    // 62.5 goes to the even neighbour.
    TabelaQuadros exata;
    encher(exata, "jogo.exe", 30, 16, 100);
    EXPECT_EQ(exata.leitura(100), Json::parse(R"({"app": "jogo.exe", "fps": 62, "ms": 16.0, "low1": 62})"));

    // 250 frames in the last ten seconds: the worst 2 (40 and 35 ms) make the 1% low.
    TabelaQuadros dez;
    dez.anotar("jogo.exe", 92, 40);
    dez.anotar("jogo.exe", 93, 35);
    encher(dez, "jogo.exe", 188, 10, 95);
    encher(dez, "jogo.exe", 60, 10, 99.5);
    dez.anotar("jogo.exe", 80, 500);  // older than ten seconds: left out
    const Json r = dez.leitura(100);
    EXPECT_EQ(r["fps"], 100);
    EXPECT_EQ(r["low1"], 27);
}

TEST(LeituraFPS, ListaPassaDe4000PerdeAsMilMaisAntigas) {
    TabelaQuadros t;
    encher(t, "jogo.exe", 1000, 900, 100);  // the oldest thousand: slow frames
    encher(t, "jogo.exe", 3000, 2, 100);
    EXPECT_EQ(t.leitura(100)["low1"], 1);   // 1000 / 900 rounds to 1: still there
    t.anotar("jogo.exe", 100, 2);           // 4001: the slow thousand go
    EXPECT_EQ(t.leitura(100)["low1"], 500);
    EXPECT_EQ(t.leitura(100)["fps"], 500);
}

// ---- the meter ----

class Medidor : public testing::Test {
protected:
    // A copy of the tool in the data folder, signed as the meter expects.
    std::string instalar_ferramenta(const std::string& nome = "PresentMon-2.3.0-x64.exe") {
        std::filesystem::create_directories(turbo::PASTA_BIN());
        const auto caminho = turbo::PASTA_BIN() / nome;
        std::ofstream(caminho) << "MZ";
        const std::string texto = plataforma::utf8(caminho);
        f.fakes.shell.assinados[texto] = turbo::EDITOR_PRESENTMON;
        return texto;
    }

    // The reader thread uses the fakes' clock: it must be gone before they are.
    ~Medidor() override {
        medidor.parar();
        backend::esperar_fundo(std::chrono::seconds(10));
    }

    apoio::ComFakes f;
    MedidorFPS medidor;
};

TEST_F(Medidor, SemFerramentaSemAdminOuSemAssinaturaNadaComeca) {
    f.fakes.shell.admin = true;
    EXPECT_EQ(medidor.iniciar(), Json::parse(R"({"ok": false, "erro": "presentmon"})"));

    const std::string caminho = instalar_ferramenta();
    f.fakes.shell.admin = false;
    EXPECT_EQ(medidor.iniciar(), Json::parse(R"({"ok": false, "erro": "admin"})"));

    f.fakes.shell.admin = true;
    f.fakes.shell.assinados[caminho] = "Outra Empresa";
    const Json r = medidor.iniciar();
    EXPECT_EQ(r["ok"], false);
    EXPECT_NE(r["erro"].get<std::string>().find("assinatura"), std::string::npos);
    EXPECT_EQ(f.fakes.shell.verificados(), std::vector<std::string>{caminho});

    f.fakes.shell.assinados[caminho] = turbo::EDITOR_PRESENTMON;
    const Json falha = medidor.iniciar();  // no child scripted: the system refuses to start it
    EXPECT_EQ(falha["ok"], false);
    EXPECT_NE(falha["erro"].get<std::string>().find("WinError 2"), std::string::npos);
    EXPECT_FALSE(medidor.rodando());
    EXPECT_EQ(f.fakes.executor.fluxos_iniciados().size(), 1u);
}

TEST_F(Medidor, IniciaUmaVezComALinhaDeComandoEParaQuandoPedido) {
    f.fakes.shell.admin = true;
    const std::string caminho = instalar_ferramenta();
    auto fluxo = std::make_shared<plataforma::fake::FluxoFake>(std::vector<std::string>{});
    f.fakes.executor.enfileirar_fluxo(fluxo);

    EXPECT_EQ(medidor.iniciar(), Json::parse(R"({"ok": true})"));
    EXPECT_EQ(medidor.iniciar(), Json::parse(R"({"ok": true})"));
    EXPECT_TRUE(medidor.rodando());
    EXPECT_EQ(f.fakes.executor.fluxos_iniciados(),
              (std::vector<std::vector<std::string>>{{caminho, "--output_stdout", "--stop_existing_session",
                                                      "--session_name", "KorvanaFPS", "--no_console_stats"}}));
    // Checked before every start, not once.
    EXPECT_EQ(f.fakes.shell.verificados().size(), 1u);

    medidor.parar();
    medidor.parar();
    EXPECT_FALSE(medidor.rodando());
    EXPECT_EQ(fluxo->terminacoes(), 1);

    // A meter that goes while its tool runs ends the tool (and so its reader).
    auto outro = std::make_shared<plataforma::fake::FluxoFake>(std::vector<std::string>{});
    f.fakes.executor.enfileirar_fluxo(outro);
    {
        MedidorFPS passageiro;
        ASSERT_EQ(passageiro.iniciar(), Json::parse(R"({"ok": true})"));
    }
    EXPECT_EQ(outro->terminacoes(), 1);
}

TEST_F(Medidor, FerramentaQueTerminaSozinhaDeixaOsQuadrosEUmNovoInicioComecaOutra) {
    f.fakes.shell.admin = true;
    instalar_ferramenta();
    auto primeira = std::make_shared<plataforma::fake::FluxoFake>(
        std::vector<std::string>{"Application,FrameTime", "jogo.exe,16", "jogo.exe,16"}, false);
    auto segunda = std::make_shared<plataforma::fake::FluxoFake>(std::vector<std::string>{});
    f.fakes.executor.enfileirar_fluxo(primeira);
    f.fakes.executor.enfileirar_fluxo(segunda);

    ASSERT_EQ(medidor.iniciar()["ok"], true);
    ASSERT_TRUE(primeira->esperar_leitura());
    EXPECT_FALSE(medidor.rodando());
    EXPECT_EQ(medidor.dados()["app"], "jogo.exe");

    ASSERT_EQ(medidor.iniciar()["ok"], true);
    EXPECT_TRUE(medidor.rodando());
    EXPECT_EQ(f.fakes.executor.fluxos_iniciados().size(), 2u);
    medidor.parar();
    EXPECT_EQ(segunda->terminacoes(), 1);
}

TEST_F(Medidor, InstantesVemDoRelogioContinuoNaoDaHoraDoSistema) {
    f.fakes.shell.admin = true;
    instalar_ferramenta();
    std::vector<std::string> linhas{"Application,FrameTime"};
    for (int i = 1; i < 60; ++i) linhas.push_back(i < 30 ? "jogo.exe,10" : "jogo.exe,20");
    auto fluxo = std::make_shared<plataforma::fake::FluxoFake>(linhas);
    // Someone sets the clock an hour ahead while the game runs.
    fluxo->antes_da_linha = [&](std::size_t i) {
        if (i == 30) f.fakes.relogio.acertar(f.fakes.relogio.agora() + 3600);
    };
    f.fakes.executor.enfileirar_fluxo(fluxo);
    ASSERT_EQ(medidor.iniciar()["ok"], true);
    ASSERT_TRUE(fluxo->esperar_leitura());
    // All 59 frames are still in the last second.
    EXPECT_EQ(medidor.dados(), Json::parse(R"({"app": "jogo.exe", "fps": 66, "ms": 15.1, "low1": 50})"));

    f.fakes.relogio.avancar(1.5);
    EXPECT_TRUE(medidor.dados().is_null());
    medidor.parar();
}

// The real process runner and a child that streams frames as the tool does.
TEST_F(Medidor, LeQuadrosDeUmProcessoDeVerdadeEnquantoChegam) {
    f.fakes.shell.admin = true;
    const auto ajudante = plataforma::nativa().ambiente->executavel().parent_path() /
                          (plataforma::nativa().windows ? "emissor_quadros.exe" : "emissor_quadros");
    std::filesystem::create_directories(turbo::PASTA_BIN());
    const auto ferramenta = turbo::PASTA_BIN() / "PresentMon-2.3.0-x64.exe";
    std::filesystem::copy_file(ajudante, ferramenta);
    f.fakes.shell.assinados[plataforma::utf8(ferramenta)] = turbo::EDITOR_PRESENTMON;
    auto p = f.fakes.plataforma();
    p.executor = plataforma::nativa().executor;
    plataforma::instalar(p);

    ASSERT_EQ(medidor.iniciar(), Json::parse(R"({"ok": true})"));
    Json r;
    for (int i = 0; i < 3000 && (r.is_null() || r["low1"] != 62); ++i) {
        std::this_thread::sleep_for(10ms);
        r = medidor.dados();
    }
    EXPECT_EQ(r, Json::parse(R"({"app": "jogo.exe", "fps": 62, "ms": 16.0, "low1": 62})"));
    EXPECT_TRUE(medidor.rodando());

    medidor.parar();
    for (int i = 0; i < 3000 && medidor.rodando(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(medidor.rodando());
}

}  // namespace
