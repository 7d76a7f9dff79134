/*
 * Tests the overlay from the Api side: opening, sizing and closing its window, the frame-time tool
 * that runs beside it, and the readouts it shows. Opening starts the tool if it is present and the
 * user is an administrator, then creates the window; closing by any of the tested routes has to
 * stop the tool again. Window-closed notices and pings arrive from other threads, so tests wait
 * for events or poll before they check. The program folder and the download source are set
 * globally, outside the Api object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "main/api.hpp"
#include "main/programa.hpp"
#include "plataforma/texto.hpp"
#include "turbo/medidor_fps.hpp"
#include "turbo/presentmon.hpp"

namespace {

using korvana::Api;
using namespace std::chrono_literals;

class Overlay : public testing::Test {
protected:
    Overlay() {
        korvana::definir_pasta(f.appdata / "programa");
        // The ping thread may outlive the test: what it touches is its own.
        api._definir_ping("127.0.0.1", [alvo = pings_alvo](const std::string& host, int espera) -> std::optional<double> {
            std::lock_guard trava(alvo->mutex);
            alvo->texto = host + "/" + std::to_string(espera);
            return 4.5;
        });
    }
    // The host's notices of closed windows reach the Api while it is still there.
    ~Overlay() override { f.fakes.janelas.esperar_eventos(); }

    // The frame-time tool in the data folder, signed; the next start gets `fluxo`.
    std::shared_ptr<plataforma::fake::FluxoFake> ferramenta() {
        // Signature and stream must both be set before overlay_abrir. The signature is looked up
        // by the full path in UTF-8, so the key has to be built from the same path as the file.
        std::filesystem::create_directories(turbo::PASTA_BIN());
        const auto caminho = turbo::PASTA_BIN() / "PresentMon-2.3.0-x64.exe";
        std::ofstream(caminho) << "MZ";
        f.fakes.shell.assinados[plataforma::utf8(caminho)] = turbo::EDITOR_PRESENTMON;
        auto fluxo = std::make_shared<plataforma::fake::FluxoFake>(std::vector<std::string>{});
        // Streams are queued, one per start of the tool; a test that opens the overlay twice calls
        // this twice and keeps each pointer to count its terminations.
        f.fakes.executor.enfileirar_fluxo(fluxo);
        return fluxo;
    }

    // Text written by the ping thread and read by the test, so both sides take the mutex.
    struct Alvo {
        std::mutex mutex;
        std::string texto;
    };
    // Shared ownership lets a late ping still write here after the fixture is gone, as the
    // callback holds its own pointer.
    std::shared_ptr<Alvo> pings_alvo = std::make_shared<Alvo>();
    apoio::ComFakes f;
    Api api;
};

TEST_F(Overlay, AbreAJanelaSemMolduraNoTopoSemFocoELembraQueEstaAberta) {
    // `fps` is false because there is neither a tool nor administrator rights; the window opens
    // all the same.
    EXPECT_EQ(api.overlay_abrir(), Json::parse(R"({"ok": true, "fps": false})"));
    ASSERT_EQ(f.fakes.janelas.criadas().size(), 1u);
    const auto o = f.fakes.janelas.criadas()[0];
    EXPECT_EQ(o.titulo, "Korvana Overlay");
    EXPECT_EQ(o.pagina, plataforma::utf8(f.appdata / "programa" / "ui" / "overlay.html"));
    // The overlay's page talks to the same Api object as the main window, so both see one state.
    EXPECT_EQ(o.exposto, &api);
    EXPECT_EQ(std::pair(o.largura, o.altura), std::pair(240, 190));
    EXPECT_EQ(o.x, 24);
    EXPECT_EQ(o.y, 24);
    EXPECT_FALSE(o.moldura);
    EXPECT_FALSE(o.redimensionavel);
    EXPECT_TRUE(o.sempre_no_topo);
    EXPECT_FALSE(o.tomar_foco);
    EXPECT_FALSE(o.na_barra_tarefas);
    EXPECT_EQ(o.cor_fundo, "#0A0816");

    // Already open: nothing new, and no `fps` key.
    EXPECT_EQ(api.overlay_abrir(), Json::parse(R"({"ok": true})"));
    EXPECT_EQ(f.fakes.janelas.criadas().size(), 1u);
    EXPECT_EQ(api.overlay_estado(),
              Json::parse(R"({"aberto": true, "presentmon": false, "nvidia": false, "admin": false, "fps": false,
                              "windows": true})"));
}

// Looking for an open window and creating one must happen as a single step. If the calls could
// interleave between the two, several would find nothing open and each create a window.
TEST_F(Overlay, DuasAberturasAoMesmoTempoDaoUmaJanela) {
    std::vector<std::thread> chamadas;
    for (int k = 0; k < 4; ++k) chamadas.emplace_back([&] { api.chamar("overlay_abrir", "[]"); });
    for (auto& t : chamadas) t.join();
    EXPECT_EQ(f.fakes.janelas.criadas().size(), 1u);
}

TEST_F(Overlay, ComFerramentaEAdminOMedidorRodaEFecharOPara) {
    f.fakes.shell.admin = true;
    const auto fluxo = ferramenta();
    EXPECT_EQ(api.overlay_abrir(), Json::parse(R"({"ok": true, "fps": true})"));
    EXPECT_EQ(api.overlay_estado()["fps"], true);

    EXPECT_TRUE(api.overlay_fechar());
    EXPECT_EQ(f.fakes.janelas.destruidas(), std::vector<plataforma::IdJanela>{1});
    EXPECT_EQ(fluxo->terminacoes(), 1);
    // The state is already closed before the host's notice is waited for, so overlay_fechar does
    // not depend on that notice.
    EXPECT_EQ(api.overlay_estado()["aberto"], false);
    f.fakes.janelas.esperar_eventos();
    EXPECT_TRUE(api.overlay_fechar());  // nothing left to close
    EXPECT_EQ(f.fakes.janelas.destruidas().size(), 1u);
}

TEST_F(Overlay, JanelaQueNaoAbreParaAFerramentaQueAcabouDeComecar) {
    f.fakes.shell.admin = true;
    const auto fluxo = ferramenta();
    // Only the window host is replaced; the executor and shell stay the fixture's, so the tool
    // really starts before the window fails.
    struct HospedeQueFalha : plataforma::fake::HospedeJanelasFake {
        plataforma::IdJanela criar(const plataforma::OpcoesJanela&) override { throw std::runtime_error("sem tela"); }
    } hospede;
    auto p = f.fakes.plataforma();
    p.janelas = &hospede;
    plataforma::instalar(p);

    EXPECT_THROW(api.overlay_abrir(), std::runtime_error);
    // The tool is started before the window is created, so a failed creation has to stop it, or it
    // would run on with no overlay to close it.
    EXPECT_EQ(fluxo->terminacoes(), 1);
    EXPECT_EQ(api.overlay_estado()["aberto"], false);
}

TEST_F(Overlay, FechadaPeloSistemaEsqueceAJanelaMasUmAvisoAtrasadoNaoFechaANova) {
    f.fakes.shell.admin = true;
    const auto fluxo = ferramenta();
    api.overlay_abrir();
    f.fakes.janelas.destruir(1);  // the host closes it (the taskbar, say)
    f.fakes.janelas.esperar_eventos();
    EXPECT_EQ(api.overlay_estado()["aberto"], false);
    EXPECT_EQ(fluxo->terminacoes(), 1);

    const auto segundo = ferramenta();
    api.overlay_abrir();
    // The notice carries the id of the window that closed. The open overlay is a newer window, so
    // id 1 does not match and neither its state nor its tool is touched.
    api._overlay_fechou(1);  // the first window's closing, reported late
    EXPECT_EQ(api.overlay_estado()["aberto"], true);
    EXPECT_EQ(segundo->terminacoes(), 0);
}

TEST_F(Overlay, FecharAJanelaPrincipalFechaOOverlay) {
    api._definir_janela(f.fakes.janelas.criar({}));
    api.overlay_abrir();
    api._janela_fechou();
    // The main window got id 1 and the overlay id 2. Only the overlay is destroyed here, as the
    // main one is reported as closed already.
    EXPECT_EQ(f.fakes.janelas.destruidas(), std::vector<plataforma::IdJanela>{2});
    EXPECT_EQ(api.overlay_estado()["aberto"], false);
}

TEST_F(Overlay, AjustarSegueAEscalaRealDaTela) {
    EXPECT_FALSE(api.overlay_ajustar(200, 100, 192, 152));  // nothing open
    api.overlay_abrir();
    // The viewport size is the divisor of the scale, so zero or an absent value gives no usable
    // scale and the call returns false without resizing.
    EXPECT_FALSE(api.overlay_ajustar(200, 100, 0, 152));
    EXPECT_FALSE(api.overlay_ajustar(200, 100, 192, std::nullopt));

    // 125 % zoom: 240 / 192 and 190 / 152.
    EXPECT_TRUE(api.overlay_ajustar(200, 100, 192, 152));
    // Same content, the viewport now the new size: nothing to do.
    EXPECT_TRUE(api.overlay_ajustar(200, 100, 200, 100));
    // Within 2 units: left alone; 3 units: resized.
    EXPECT_TRUE(api.overlay_ajustar(252, 123, 250, 125));
    EXPECT_TRUE(api.overlay_ajustar(253, 125, 250, 125));
    // Tiny content: the minimum; absurd content: a size a window can have.
    EXPECT_TRUE(api.overlay_ajustar(40, 16, 253, 125));
    // The limit has to apply before the value becomes an int, since 1e12 does not fit in one.
    EXPECT_TRUE(api.overlay_ajustar(1e12, 1e12, 120, 80));
    using T = plataforma::fake::HospedeJanelasFake::Tamanho;
    std::vector<std::tuple<plataforma::IdJanela, int, int>> tamanhos;
    // Six calls returned true but only four sizes were set: true means the window fits, not that
    // it was changed.
    for (const T& t : f.fakes.janelas.tamanhos()) tamanhos.emplace_back(t.janela, t.largura, t.altura);
    EXPECT_EQ(tamanhos, (std::vector<std::tuple<plataforma::IdJanela, int, int>>{
                            {1, 250, 125}, {1, 253, 125}, {1, 120, 80}, {1, 16384, 16384}}));

    // A text where a number belongs fails the call.
    EXPECT_THROW(api.chamar("overlay_ajustar", R"(["200", 100, 192, 152])"), std::invalid_argument);
    // A null measure is a value not known yet and gives false, unlike a text, which is an error.
    EXPECT_EQ(api.chamar("overlay_ajustar", R"([200, 100, null, 152])"), "false");
}

TEST_F(Overlay, CpuDoOverlayPorAmostrasProprias) {
    // The pair is idle time and total time. The first call has no earlier sample to compare with
    // and gives 0.
    f.fakes.sistema.tempos = {300, 400};  // busy 100 of 400
    EXPECT_EQ(api._cpu_overlay(), 0.0);
    f.fakes.sistema.tempos = {370, 500};  // busy 130 of 500
    // From the two samples, total grew by 100 and idle by 70, so 30 of 100 was busy. This is the
    // load since the last call, not since start.
    EXPECT_DOUBLE_EQ(api._cpu_overlay(), 30.0);
    // An unchanged total would mean dividing by zero, so it is answered with 0.
    EXPECT_EQ(api._cpu_overlay(), 0.0);  // no time passed
}

TEST_F(Overlay, DadosPedemAGpuNoMaximoACadaDoisSegundosENaoEsperamOPing) {
    const auto raiz = f.appdata / "Windows";
    // nvidia-smi is looked for in System32 under SystemRoot, so a file there makes the fake
    // machine one with an NVIDIA card.
    f.fakes.ambiente.variaveis["SystemRoot"] = plataforma::utf8(raiz);
    std::filesystem::create_directories(raiz / "System32");
    std::ofstream(raiz / "System32" / "nvidia-smi.exe") << "MZ";
    std::atomic<int> consultas{0};
    f.fakes.executor.responder_programa(plataforma::utf8(raiz / "System32" / "nvidia-smi.exe"),
                                        [&](const std::vector<std::string>&) {
                                            ++consultas;
                                            // One comma-separated line in fixed order: use,
                                            // temperature, clock, memory used, memory total, name.
                                            return plataforma::Execucao{true, false, 0, "", "50, 60, 1, 2, 3, GPU", ""};
                                        });
    f.fakes.sistema.mem.percentual = 41.5;

    const Json d = api.overlay_dados();
    EXPECT_EQ(d, Json::parse(R"({"fps": null, "cpu": 0.0, "ram": 41.5, "gpu": {"uso": 50, "temp": 60, "clock": 1,
                                 "vram_usada": 2, "vram_total": 3, "nome": "GPU"}, "ping": null})"));
    f.fakes.relogio.avancar(1);
    api.overlay_dados();
    f.fakes.relogio.avancar(1);
    api.overlay_dados();  // exactly 2 s: not more than 2
    EXPECT_EQ(consultas, 1);
    // The last query was at 0 s. At 1 s and 2 s the stored reading is reused; at 2.5 s the gap is
    // more than 2 and a second query runs.
    f.fakes.relogio.avancar(0.5);
    api.overlay_dados();
    EXPECT_EQ(consultas, 2);
    // Setting the system clock back does not freeze the readings.
    f.fakes.relogio.acertar(0);
    // The last query was 2.5 s into the run. Measured by the system clock, now 2.5 s after zero,
    // the gap would not be more than 2 and no third query would come; the interval therefore needs
    // a clock that cannot be set back.
    f.fakes.relogio.avancar(2.5);
    api.overlay_dados();
    EXPECT_EQ(consultas, 3);

    // The overlay's ping runs on its own thread; the readouts take its last result.
    api.overlay_abrir();
    Json ping;
    // Polls for at most 6000 times 5 ms, about 30 s, so a ping that never arrives fails the test
    // instead of hanging it.
    for (int i = 0; i < 6000 && ping.is_null(); ++i) {
        std::this_thread::sleep_for(5ms);
        ping = api.overlay_dados()["ping"];
    }
    EXPECT_EQ(ping, 4.5);
    {
        std::lock_guard trava(pings_alvo->mutex);
        EXPECT_EQ(pings_alvo->texto, "127.0.0.1/1000");
    }
    api.overlay_fechar();
    // Kept after closing.
    EXPECT_EQ(api.overlay_dados()["ping"], 4.5);
}

TEST_F(Overlay, BaixarPresentMonEntregaOResultadoEOEstadoPassaAVerAFerramenta) {
    turbo::definir_fonte_presentmon({"https://lancamentos.test", ""});
    const std::string rota = "https://lancamentos.test/repos/GameTechDev/PresentMon/releases/latest";
    f.fakes.http.responder(rota, 503, "");
    EXPECT_EQ(Json::parse(api.chamar("overlay_baixar_presentmon", "[]")),
              (Json{{"ok", false}, {"erro", "Não consegui baixar o PresentMon (StatusHttp)."}}));
    EXPECT_EQ(api.overlay_estado()["presentmon"], false);

    f.fakes.http.responder(rota, 200, R"({"tag_name": "v2.3.0", "assets": [{"name": "PresentMon-2.3.0-x64.exe",
                                         "browser_download_url": "https://arquivos.test/PresentMon-2.3.0-x64.exe"}]})");
    f.fakes.http.responder("https://arquivos.test/", 200, "MZ");
    // Only the temporary name is marked as signed, so the signature has to be checked there,
    // before the file takes its final name.
    f.fakes.shell.assinados[plataforma::utf8(turbo::PASTA_BIN() / "PresentMon-2.3.0-x64.exe.tmp")] =
        turbo::EDITOR_PRESENTMON;
    EXPECT_EQ(Json::parse(api.chamar("overlay_baixar_presentmon", "[]")), (Json{{"ok", true}, {"versao", "v2.3.0"}}));
    EXPECT_EQ(api.overlay_estado()["presentmon"], true);
    // The source is global and would otherwise stay set for later tests.
    turbo::definir_fonte_presentmon({});
}

}  // namespace

namespace {

// Does without the fixture, which replaces the ping, so that the real default reaches the fake
// executor as a command line.
TEST(OverlayPing, PorPadraoPingaUmResolvedorPublicoUmaVezComUmSegundoDeEspera) {
    apoio::ComFakes f;
    korvana::definir_pasta(f.appdata.caminho());
    korvana::Api api;
    api.overlay_abrir();
    std::vector<std::string> ping;
    for (int i = 0; i < 6000 && ping.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto& c : f.fakes.executor.chamadas())
            if (!c.empty() && c.back() == "1.1.1.1") ping = c;
    }
    // Windows ping syntax: -n is the number of requests and -w the wait in milliseconds.
    EXPECT_EQ(ping, (std::vector<std::string>{"ping", "-n", "1", "-w", "1000", "1.1.1.1"}));
    api.overlay_fechar();
    f.fakes.janelas.esperar_eventos();
}

}  // namespace
