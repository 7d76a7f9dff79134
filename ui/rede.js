"use strict";

// ---- Rede: speed test, latency monitor, network facts, devices, regions ----
// Every text that comes from outside (SSIDs, device names, cf-ray codes,
// targets) goes in through el()/textContent, never as HTML.

const ms = (v) => (v === null || v === undefined ? "--" : numero(v, v < 10 && v % 1 ? 1 : 0) + " ms");
const mbps = (v) => (v === null || v === undefined ? "--" : numero(v, 1));

// ---- speed test ----

const FASES = { parado: "Pronto para testar", ping: "Medindo o ping…", download: "Medindo o download…",
  upload: "Medindo o upload…", pronto: "Teste concluído", erro: "O teste falhou" };

// The gauge's needle and arc follow the running rate on a log scale up to 1 Gbit/s.
function ponteiro(mbit) {
  const frac = Math.max(0, Math.min(1, Math.log10(1 + (Number(mbit) || 0)) / 3));
  $("vel-arco").style.strokeDashoffset = String(251.3 * (1 - frac));
  $("vel-agulha").setAttribute("transform", `rotate(${-90 + 180 * frac} 100 100)`);
}

function mostrarTeste(e) {
  const rodando = ["ping", "download", "upload"].includes(e.fase);
  $("vel-fase").textContent = e.fase === "erro" && e.erro ? e.erro : FASES[e.fase] || e.fase;
  $("vel-atual").textContent = rodando && e.fase !== "ping" ? mbps(e.atual) : e.fase === "pronto" ? mbps(e.download) : "--";
  $("vel-ping").textContent = e.ping === null || e.ping === undefined ? "--" : e.ping + " ms";
  $("vel-jitter").textContent = ms(e.jitter);
  $("vel-down").textContent = mbps(e.download);
  $("vel-up").textContent = mbps(e.upload);
  $("vel-servidor").textContent = e.servidor || "--";
  $("vel-progresso").style.width = (Number(e.progresso) || 0) + "%";
  ponteiro(rodando ? e.atual : e.fase === "pronto" ? e.download : 0);
  const b = $("botao-teste");
  b.disabled = rodando;
  b.textContent = rodando ? "Testando…" : e.fase === "parado" ? "Iniciar teste" : "Testar de novo";
  return rodando;
}

async function acompanharTeste() {
  try {
    if (mostrarTeste(await api.teste_status())) setTimeout(acompanharTeste, 250);
  } catch (e) {
    $("vel-fase").textContent = mensagemDeErro(e);
    $("botao-teste").disabled = false;
  }
}

$("botao-teste").addEventListener("click", async () => {
  $("botao-teste").disabled = true;
  $("botao-teste").textContent = "Testando…";
  try {
    await api.teste_iniciar();
  } catch (e) {
    aviso(mensagemDeErro(e), "erro");
  }
  acompanharTeste();
});

// ---- latency monitor ----

let monitorRodando = false;

async function carregarAlvos() {
  const sel = $("lag-alvo");
  try {
    const alvos = await api.lag_alvos();
    const antes = sel.value;
    sel.replaceChildren(...alvos.map((a) => el("option", { value: a.host }, `${a.nome} (${a.host})`)));
    for (const o of sel.options) if (o.value === antes) sel.value = antes;
  } catch (e) {
    sel.replaceChildren(el("option", { value: "" }, "Não consegui listar os alvos"));
  }
}

// The last minute of both series, drawn on the page's own canvas.
function desenharSeries(serie, roteador) {
  const c = $("lag-grafico");
  const w = (c.width = c.clientWidth * devicePixelRatio);
  const h = (c.height = c.clientHeight * devicePixelRatio);
  const g = c.getContext("2d");
  g.clearRect(0, 0, w, h);
  const todos = serie.concat(roteador).filter((v) => v !== null);
  const teto = Math.max(50, ...todos) * 1.15;
  g.strokeStyle = "rgba(163,157,199,0.15)";
  g.fillStyle = "rgba(163,157,199,0.7)";
  g.font = `${11 * devicePixelRatio}px sans-serif`;
  for (let i = 0; i <= 4; i++) {
    const y = h - (h * i) / 4;
    g.beginPath();
    g.moveTo(0, y);
    g.lineTo(w, y);
    g.stroke();
    if (i) g.fillText(Math.round((teto * i) / 4) + " ms", 4, y + 12 * devicePixelRatio);
  }
  const linha = (valores, cor) => {
    const passo = w / 59;
    const x0 = w - (valores.length - 1) * passo;
    g.strokeStyle = cor;
    g.lineWidth = 2 * devicePixelRatio;
    g.beginPath();
    let aberto = false;
    valores.forEach((v, i) => {
      const x = x0 + i * passo;
      if (v === null) {
        // A lost ping: a red tick at the bottom, and a break in the line.
        g.fillStyle = "#FF5C7A";
        g.fillRect(x - devicePixelRatio, h - 8 * devicePixelRatio, 2 * devicePixelRatio, 8 * devicePixelRatio);
        aberto = false;
        return;
      }
      const y = h - (v / teto) * h;
      if (aberto) g.lineTo(x, y);
      else g.moveTo(x, y);
      aberto = true;
    });
    g.stroke();
  };
  linha(roteador, "#22D3EE");
  linha(serie, "#B794FF");
}

function estatisticas(id, s) {
  $(id).replaceChildren(
    el("span", {}, "Atual ", el("b", {}, ms(s.atual))),
    el("span", {}, "Média ", el("b", {}, ms(s.media))),
    el("span", {}, "Jitter ", el("b", {}, ms(s.jitter))),
    el("span", {}, "Perda ", el("b", {}, s.perda === null ? "--" : numero(s.perda, 1) + "%"))
  );
}

function mostrarMonitor(s) {
  monitorRodando = s.rodando;
  $("botao-lag").textContent = s.rodando ? "Parar" : "Iniciar monitor";
  $("lag-alvo-nome").textContent = s.alvo ? `${s.alvo.nome} (${s.alvo.host})` : "Nenhum alvo";
  $("lag-gateway").textContent = s.gateway ? "Roteador " + s.gateway : "Roteador não encontrado";
  estatisticas("lag-stats", s.stats);
  estatisticas("lag-stats-roteador", s.roteador);
  const d = $("lag-diagnostico");
  d.className = "diagnostico diagnostico-" + s.diagnostico.nivel;
  d.textContent = s.diagnostico.texto;
  desenharSeries(s.serie, s.serie_roteador);
}

async function cicloMonitor() {
  try {
    mostrarMonitor(await api.lag_status());
  } catch (e) {
    $("lag-diagnostico").textContent = mensagemDeErro(e);
  }
  if (monitorRodando && secaoAberta("conexao")) setTimeout(cicloMonitor, 1000);
}

$("botao-lag").addEventListener("click", async () => {
  const b = $("botao-lag");
  b.disabled = true;
  try {
    if (monitorRodando) {
      await api.lag_parar();
    } else {
      const sel = $("lag-alvo");
      if (!sel.value) return aviso("Escolha um alvo.", "erro");
      b.textContent = "Iniciando…";
      await api.lag_iniciar(sel.value, sel.options[sel.selectedIndex].textContent);
    }
  } catch (e) {
    aviso(mensagemDeErro(e), "erro");
  } finally {
    b.disabled = false;
  }
  cicloMonitor();
});

$("form-alvo").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  const host = $("alvo-host").value.trim();
  if (!host) return;
  try {
    if (await api.lag_add_alvo($("alvo-nome").value.trim(), host)) {
      $("alvo-host").value = "";
      $("alvo-nome").value = "";
      await carregarAlvos();
      $("lag-alvo").value = host;
    } else {
      aviso("Endereço inválido: use um IP (ex.: 1.1.1.1) ou um nome (ex.: servidor.exemplo.com).", "erro");
    }
  } catch (e) {
    aviso(mensagemDeErro(e), "erro");
  }
});

// ---- network facts ----

async function carregarRedeInfo() {
  const lista = $("rede-info");
  lista.classList.add("carregando");
  try {
    const r = await api.rede_info();
    const linhas = [
      ["Adaptador", r.adaptador || "--"],
      ["IP local", r.ip || "--"],
      ["Wi-Fi", r.wifi || "Cabo ou sem Wi-Fi"],
      ["Sinal", r.sinal === null ? "--" : r.sinal + "%"],
      ["Velocidade do link", r.velocidade_link === null ? "--" : numero(r.velocidade_link) + " Mbit/s"],
    ];
    lista.replaceChildren(...linhas.flatMap(([k, v]) => [el("dt", {}, k), el("dd", {}, v)]));
  } catch (e) {
    lista.replaceChildren(el("dd", {}, "Não consegui ler a rede: " + mensagemDeErro(e)));
  } finally {
    lista.classList.remove("carregando");
  }
}

// ---- devices ----

const SIMBOLOS = { pc: "💻", roteador: "📡", celular: "📱", tv: "📺", console: "🎮", tablet: "📱", casa: "🏠", outro: "❔" };

$("botao-aparelhos").addEventListener("click", async () => {
  const b = $("botao-aparelhos");
  b.disabled = true;
  b.textContent = "Procurando… (até 1 minuto)";
  try {
    const r = await api.aparelhos();
    if (!r.ok) {
      $("aparelhos-resumo").textContent = r.erro;
      $("lista-aparelhos").replaceChildren();
      return;
    }
    $("aparelhos-resumo").textContent = `${r.total} aparelho(s) na rede ${r.rede}`;
    $("lista-aparelhos").replaceChildren(
      ...r.aparelhos.map((a) =>
        el("tr", { classe: a.online ? "" : "fora" },
          el("td", {}, (SIMBOLOS[a.tipo] || "❔") + " " + (a.rotulo || a.tipo)),
          el("td", {}, a.nome || "(sem nome)"),
          el("td", {}, a.ip),
          el("td", {}, a.mac || "--"),
          el("td", {}, a.online ? "online" : "visto antes"))
      )
    );
  } catch (e) {
    $("aparelhos-resumo").textContent = "A busca falhou: " + mensagemDeErro(e);
  } finally {
    b.disabled = false;
    b.textContent = "Procurar aparelhos";
  }
});

// ---- regions ----

// One picture per game, asked once when the table is first filled; a failed
// ask is tried again on the next measurement.
let capasRegioes = null;

async function carregarCapasRegioes() {
  if (!capasRegioes) {
    try {
      capasRegioes = (await api.regioes_capas()) || {};
    } catch {
      return {};
    }
  }
  return capasRegioes;
}

// Beside each game's name, its picture when there is one (inline data only).
function mostrarCapasRegioes(capas) {
  for (const cartao of $("lista-regioes").querySelectorAll("[data-jogo]")) {
    const capa = capas[cartao.dataset.jogo];
    const titulo = cartao.querySelector(".regiao-titulo");
    if (typeof capa === "string" && capa.startsWith("data:image/") && !titulo.querySelector("img"))
      titulo.prepend(el("img", { classe: "regiao-capa", src: capa, alt: "" }));
  }
}

$("botao-regioes").addEventListener("click", async () => {
  const b = $("botao-regioes");
  b.disabled = true;
  b.textContent = "Medindo… (uns 10 segundos)";
  const capas = carregarCapasRegioes();
  try {
    const r = await api.regioes_medir();
    $("regioes-quando").textContent = "Medido às " + r.quando;
    $("lista-regioes").replaceChildren(
      ...r.jogos.map((j) =>
        el("div", { classe: "cartao regiao-jogo", "data-jogo": j.id },
          el("div", { classe: "regiao-titulo" }, el("h3", {}, j.nome)),
          el("p", { classe: "regiao-melhor" }, j.melhor ? "Melhor região: " + j.melhor : "Nenhuma região respondeu"),
          el("table", { classe: "tabela" },
            el("tbody", {},
              ...j.regioes.map((g) =>
                el("tr", { classe: g.melhor ? "melhor" : "" },
                  el("td", {}, g.nome),
                  el("td", { classe: "fraco" }, g.local),
                  el("td", {}, ms(g.ms)),
                  el("td", { classe: "fraco" }, g.perda ? g.perda + "% perda" : ""))))),
          el("p", { classe: "regiao-como" }, j.como))
      )
    );
    capas.then(mostrarCapasRegioes);
  } catch (e) {
    aviso("A medição falhou: " + mensagemDeErro(e), "erro");
  } finally {
    b.disabled = false;
    b.textContent = "Medir regiões";
  }
});

aoAbrir.conexao = async () => {
  if (!api) return;
  acompanharTeste();
  carregarRedeInfo();
  await carregarAlvos();
  cicloMonitor();
};
