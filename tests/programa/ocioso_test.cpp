// The real interface asks for nothing that nobody sees: the dashboard's
// live sample comes once a second while the dashboard is on screen, and
// stops while another section is shown or the window is minimised; a sample
// that repeats the last one rewrites nothing on screen. A stand-in bridge
// inside the page counts the calls, so the program itself is asked for
// nothing.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "programa/programa.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loaded before the pages' own scripts, in a block of its own so that its
// names never meet theirs: answers `iniciar` and `metricas`, leaves every
// other call unanswered, and counts them all.
constexpr const char* CONTADOR = R"JS({
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
const contagem = {};
const RESPOSTAS = {
  iniciar: { info: { pc: "PC", cpu: "CPU", gpu: [], windows: "Windows 11", placa_mae: "Placa", nucleos: 8, threads: 16,
                     ram_total: 17179869184 }, versao: "PRO 1.1", admin: false, n_inicio: 2, windows: true },
  metricas: { nota: 90, cpu: 12.5, ram: 40, ram_usada: 6871947673, ram_total: 17179869184,
              disco: { pct: 50, livre: 100, total: 200 }, rede_baixa: 1000, rede_sobe: 500, processos: 120,
              ligado_seg: 3600, bateria: null, modo_jogo: false },
};
window.api = new Proxy({}, {
  get: (_, metodo) => (metodo === "then" || typeof metodo !== "string" ? undefined : (...args) => {
    contagem[metodo] = (contagem[metodo] || 0) + 1;
    return metodo in RESPOSTAS ? Promise.resolve(JSON.parse(JSON.stringify(RESPOSTAS[metodo]))) : new Promise(() => {});
  }),
});
const amostras = () => contagem.metricas || 0;
const abrir = (secao) => document.querySelector(`.menu-item[data-secao="${secao}"]`).click();
// Until `f` holds: samples come about once a second, later on a loaded machine.
const ate = async (f) => {
  for (const limite = performance.now() + 60000; !f() && performance.now() < limite;) await esperar(50);
};
// The same sample again changes nothing on screen: no figure is rewritten.
let mudancas = 0;
const vigia = new MutationObserver((m) => (mudancas += m.length));
(async () => {
  // Two samples shown (each is drawn as soon as its answer comes), then one more watched.
  await ate(() => amostras() >= 2);
  const antes = amostras();
  vigia.observe(document.getElementById("secao-painel"), {
    childList: true, characterData: true, attributes: true, subtree: true,
  });
  await ate(() => amostras() > antes);
  vigia.disconnect();
  const repetidas = amostras() - antes;
  const noPainel = amostras();
  abrir("limpeza");
  const saiu = amostras();
  await esperar(3000);
  const foraDoPainel = amostras() - saiu;
  abrir("painel");
  const voltou = amostras();
  await ate(() => amostras() - voltou >= 2);
  await relatar({ noPainel, foraDoPainel, deVolta: amostras() - voltou, repetidas, mudancas });
})().catch((e) => relatar({ falha: String(e) }));
// Then the test minimises the window until well after the page knew it, and restores it.
let escondida = null;
document.addEventListener("visibilitychange", async () => {
  if (document.hidden) {
    escondida = { desde: performance.now(), amostras: amostras() };
    await relatar({ escondida: true });
    return;
  }
  if (!escondida) return;
  const r = { escondida_ms: performance.now() - escondida.desde, escondida: amostras() - escondida.amostras };
  const visivel = amostras();
  await ate(() => amostras() - visivel >= 2);
  r.depois = amostras() - visivel;
  await relatar(r);
});
})JS";

TEST_F(Programa, PainelPedeAAmostraSoNaTelaENuncaComAJanelaMinimizada) {
    const std::string display = tela::usar_tela_virtual();
    paginas_reais("<script>\nconst relatar = (r) => fetch('http://127.0.0.1:" + std::to_string(receptor.porta()) +
                           "/', {method: 'POST', body: JSON.stringify(r)});\n" + CONTADOR + "\n</script>");
    tela::Processo korvana(programa(), ambiente({"DISPLAY=" + display}));
    const auto janela = tela::procurar_janela(display, "Korvana PRO", ARRANQUE);
    ASSERT_TRUE(janela) << "a janela principal não apareceu";

    const auto corpo = receptor.proximo(ARRANQUE + 90s);
    ASSERT_TRUE(corpo) << "a página não relatou";
    const Json secoes = Json::parse(*corpo);
    ASSERT_FALSE(secoes.contains("falha")) << secoes.dump();
    EXPECT_GE(secoes["noPainel"], 3) << secoes.dump();
    EXPECT_EQ(secoes["foraDoPainel"], 0) << secoes.dump();
    EXPECT_GE(secoes["deVolta"], 2) << secoes.dump();
    // Identical samples leave the dashboard as it was.
    EXPECT_GE(secoes["repetidas"], 1) << secoes.dump();
    EXPECT_EQ(secoes["mudancas"], 0) << secoes.dump();

    tela::minimizar(display, janela->id, true);
    const auto escondida = receptor.proximo(ARRANQUE);
    ASSERT_TRUE(escondida) << "a página não soube que a janela foi minimizada";
    std::this_thread::sleep_for(3s);
    tela::minimizar(display, janela->id, false);
    const auto depois = receptor.proximo(ARRANQUE);
    ASSERT_TRUE(depois) << "a página não soube que a janela foi minimizada e restaurada";
    const Json minimizada = Json::parse(*depois);
    EXPECT_GE(minimizada["escondida_ms"], 2000) << minimizada.dump();
    EXPECT_EQ(minimizada["escondida"], 0) << minimizada.dump();
    EXPECT_GE(minimizada["depois"], 2) << minimizada.dump();

    tela::pedir_fechamento(display, janela->id);
    EXPECT_EQ(korvana.esperar(30s), std::optional<int>(0));
}

}  // namespace
