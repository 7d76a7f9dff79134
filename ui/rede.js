"use strict";

// ---- Rede: speed test, latency monitor, network facts, devices, regions ----
// Every text that comes from outside (SSIDs, device names, cf-ray codes,
// targets) goes in through el()/textContent, never as HTML.

// Latencies under 10 ms keep their tenth, a whole one too ("0,0 ms" beside
// "0,1 ms"); longer ones read in whole milliseconds.
function ms(v) {
  if (v === null || v === undefined) return "—";
  return comUnidade(numero(v, Math.round(v * 10) < 100 ? 1 : 0), "ms");
}
const mbps = (v) => (v === null || v === undefined ? "—" : numero(v, 1));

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
  $("vel-fase").textContent = e.fase === "erro" && e.erro ? explicarErro(e.erro) : FASES[e.fase] || e.fase;
  $("vel-fase").classList.toggle("erro", e.fase === "erro");
  $("vel-atual").textContent = rodando && e.fase !== "ping" ? mbps(e.atual) : e.fase === "pronto" ? mbps(e.download) : "—";
  $("vel-ping").textContent = ms(e.ping);
  $("vel-jitter").textContent = ms(e.jitter);
  $("vel-down").textContent = mbps(e.download);
  $("vel-up").textContent = mbps(e.upload);
  $("vel-servidor").textContent = e.servidor || "—";
  $("vel-progresso").style.width = (Number(e.progresso) || 0) + "%";
  ponteiro(rodando ? e.atual : e.fase === "pronto" ? e.download : 0);
  const b = $("botao-teste");
  b.disabled = rodando;
  b.textContent = rodando ? "Testando…" : e.fase === "parado" ? "Iniciar teste" : "Testar de novo";
  return rodando;
}

// A running test's figures follow it four times a second while the section is on screen.
let testeRodando = false;

const acompanharTeste = repetirNaSecao(
  "conexao",
  250,
  async () => {
    try {
      testeRodando = mostrarTeste(await api.teste_status());
    } catch (e) {
      testeRodando = false;
      $("vel-fase").textContent = mensagemDeErro(e);
      $("botao-teste").disabled = false;
    }
  },
  () => testeRodando
);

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

let ultimoMonitor = null;  // the monitor's last state read
const monitorRodando = () => !!(ultimoMonitor && ultimoMonitor.rodando);
let alvosLag = [];
// Whether the PC has no network at all, as the connection facts last said.
let semRede = false;

// A target's name with its address, once: a target added without a name is named by its address.
const rotuloAlvo = (a) => (!a.nome || a.nome === a.host ? a.host : `${a.nome} (${a.host})`);

// A long label is cut short with "…" in the list; the tooltip holds all of it.
function mostrarAlvoEscolhido() {
  const sel = $("lag-alvo");
  const opcao = sel.options[sel.selectedIndex];
  if (opcao) sel.title = opcao.textContent;
  else sel.removeAttribute("title");
}

$("lag-alvo").addEventListener("change", mostrarAlvoEscolhido);

async function carregarAlvos() {
  const sel = $("lag-alvo");
  try {
    alvosLag = await api.lag_alvos();
    const antes = sel.selectedIndex;
    sel.replaceChildren(...alvosLag.map((a, i) => el("option", { value: String(i) }, rotuloAlvo(a))));
    if (antes >= 0 && antes < alvosLag.length) sel.selectedIndex = antes;
  } catch (e) {
    alvosLag = [];
    sel.replaceChildren(el("option", { value: "" }, "Não consegui listar os alvos"));
  }
  mostrarAlvoEscolhido();
  if (ultimoMonitor) mostrarAlvoMedido(ultimoMonitor);
}

// The chart's scale fits the readings, however small: four divisions of 1,
// 2, 2.5 or 5 times a power of ten, with room above the highest reading; a
// tenth of a millisecond at the least.
function divisaoDoEixo(maior) {
  const minimo = maior * 1.15 / 4;
  if (!(minimo > 0.025)) return 0.025;
  const potencia = 10 ** Math.floor(Math.log10(minimo));
  return [1, 2, 2.5, 5, 10].map((m) => m * potencia).find((p) => p >= minimo);
}

const rotuloDoEixo = (v) => v.toLocaleString("pt-BR", { maximumFractionDigits: 3 }) + " ms";

// The last minute of both series, drawn on the page's own canvas.
function desenharSeries(serie, roteador) {
  const c = $("lag-grafico");
  const w = (c.width = c.clientWidth * devicePixelRatio);
  const h = (c.height = c.clientHeight * devicePixelRatio);
  const g = c.getContext("2d");
  g.clearRect(0, 0, w, h);
  const todos = serie.concat(roteador).filter((v) => v !== null);
  const divisao = divisaoDoEixo(Math.max(0, ...todos));
  const teto = 4 * divisao;
  g.strokeStyle = "rgba(163,157,199,0.15)";
  g.fillStyle = "rgba(163,157,199,0.7)";
  g.font = `${11 * devicePixelRatio}px sans-serif`;
  // Without one answered ping there is no time to scale: only the losses.
  if (!todos.length) {
    g.textAlign = "center";
    g.fillText("Nenhum ping respondido no último minuto", w / 2, h / 2);
    g.textAlign = "start";
  }
  for (let i = 0; i <= 4 && todos.length; i++) {
    const y = h - (h * i) / 4;
    g.beginPath();
    g.moveTo(0, y);
    g.lineTo(w, y);
    g.stroke();
    if (i) g.fillText(rotuloDoEixo(divisao * i), 4, y + 12 * devicePixelRatio);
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
  // With no ping answered there is no time and no variation to show.
  const respondeu = s.media !== null && s.media !== undefined;
  $(id).replaceChildren(
    el("span", {}, "Atual ", el("b", {}, ms(s.atual))),
    el("span", {}, "Média ", el("b", {}, ms(s.media))),
    el("span", {}, "Jitter ", el("b", {}, respondeu ? ms(s.jitter) : "—")),
    el("span", {}, "Perda ", el("b", {}, s.perda === null ? "—" : numero(s.perda, 1) + "%"))
  );
}

function diagnosticoDoMonitor(s) {
  const d = $("lag-diagnostico");
  if (!s.alvo) {
    d.className = "diagnostico";
    d.textContent = "Escolha um alvo e clique em Iniciar monitor.";
    return;
  }
  // Nothing answers because the PC is on no network: not the server's fault.
  if (semRede && s.stats.n > 0 && s.stats.media === null) {
    d.className = "diagnostico diagnostico-ruim";
    d.textContent = wifiInteiro("O PC está sem conexão de rede, então nenhum alvo responde. Confira o cabo ou o Wi-Fi.");
    return;
  }
  d.className = "diagnostico diagnostico-" + s.diagnostico.nivel;
  d.textContent = wifiInteiro(s.diagnostico.texto);
}

// The list entry of the target a monitor measures, or -1.
function indiceDoAlvo(alvo) {
  const mesmo = (a) => a.host === alvo.host && (a.nome || a.host) === alvo.nome;
  const i = alvosLag.findIndex(mesmo);
  return i >= 0 ? i : alvosLag.findIndex((a) => a.host === alvo.host);
}

// While the monitor runs the list shows the target being measured, and
// holds it: another target is chosen once the monitor stops.
function mostrarAlvoMedido(s) {
  const sel = $("lag-alvo");
  sel.disabled = !!s.rodando;
  if (!s.rodando || !s.alvo) return;
  const i = indiceDoAlvo(s.alvo);
  if (i >= 0 && sel.selectedIndex !== i) {
    sel.selectedIndex = i;
    mostrarAlvoEscolhido();
  }
}

function mostrarMonitor(s) {
  ultimoMonitor = s;
  $("botao-lag").textContent = s.rodando ? "Parar" : "Iniciar monitor";
  mostrarAlvoMedido(s);
  const alvo = $("lag-alvo-nome");
  alvo.classList.toggle("oculto", !s.alvo);
  if (s.alvo) alvo.textContent = (s.rodando ? "Medindo " : "Parado. Última medição de ") + rotuloAlvo(s.alvo) + ".";
  // Figures and the chart only once there are samples to show.
  const temAmostras = s.serie.length > 0 || s.serie_roteador.length > 0;
  $("lag-medidas").classList.toggle("oculto", !s.alvo || !temAmostras);
  $("lag-gateway").classList.toggle("oculto", !s.gateway);
  $("lag-gateway").textContent = "Roteador " + s.gateway;
  estatisticas("lag-stats", s.stats);
  if (s.gateway) {
    $("lag-linha-roteador").replaceChildren(el("b", {}, "Roteador:"), " ", el("span", { classe: "lag-stats", id: "lag-stats-roteador" }));
    estatisticas("lag-stats-roteador", s.roteador);
  } else {
    $("lag-linha-roteador").replaceChildren(el("b", {}, "Roteador:"), " não encontrado; só o alvo é medido.");
  }
  diagnosticoDoMonitor(s);
  if (!$("lag-medidas").classList.contains("oculto")) desenharSeries(s.serie, s.serie_roteador);
}

// A running monitor's figures follow it every second while the section is on screen.
const cicloMonitor = repetirNaSecao(
  "conexao",
  1000,
  async () => {
    try {
      mostrarMonitor(await api.lag_status());
    } catch (e) {
      $("lag-diagnostico").textContent = mensagemDeErro(e);
    }
  },
  monitorRodando
);

$("botao-lag").addEventListener("click", async () => {
  const b = $("botao-lag");
  b.disabled = true;
  try {
    if (monitorRodando()) {
      await api.lag_parar();
    } else {
      const alvo = alvosLag[$("lag-alvo").selectedIndex];
      if (!alvo) return aviso("Escolha um alvo.", "erro");
      b.textContent = "Iniciando…";
      await api.lag_iniciar(alvo.host, alvo.nome || alvo.host);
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
  if (!host) {
    aviso("Digite o IP ou o endereço do alvo (ex.: 1.1.1.1 ou servidor.exemplo.com).", "erro");
    $("alvo-host").focus();
    return;
  }
  try {
    if (await api.lag_add_alvo($("alvo-nome").value.trim(), host)) {
      $("alvo-host").value = "";
      $("alvo-nome").value = "";
      await carregarAlvos();
      const novo = alvosLag.at(-1);
      if (monitorRodando()) {
        aviso(`${novo ? rotuloAlvo(novo) : host} entrou na lista. Pare o monitor para medir este alvo.`, "ok");
      } else {
        $("lag-alvo").selectedIndex = alvosLag.length - 1;
        mostrarAlvoEscolhido();
      }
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
    semRede = !r.adaptador && !r.ip;
    if (semRede) {
      lista.replaceChildren(el("dd", { classe: "sem-rede" },
        wifiInteiro("Sem conexão de rede: nenhuma placa de rede do PC está ligada a uma rede agora. Confira o cabo ou o Wi-Fi.")));
      return;
    }
    const linhas = [
      ["Adaptador", r.adaptador || "—"],
      ["IP local", r.ip || "—"],
      [wifiInteiro("Wi-Fi"), r.wifi || wifiInteiro("Cabo ou sem Wi-Fi")],
      ["Sinal", r.sinal === null ? "—" : r.sinal + "%"],
      ["Velocidade do link", r.velocidade_link === null ? "—" : comUnidade(numero(r.velocidade_link), "Mbit/s")],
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
    $("tabela-aparelhos").classList.toggle("oculto", !r.ok);
    if (!r.ok) {
      $("aparelhos-resumo").textContent = r.erro;
      $("lista-aparelhos").replaceChildren();
      return;
    }
    $("aparelhos-resumo").textContent = `${r.total} ${r.total === 1 ? "aparelho" : "aparelhos"} na rede ${r.rede}.`;
    $("lista-aparelhos").replaceChildren(
      ...r.aparelhos.map((a) =>
        el("tr", { classe: a.online ? "" : "fora" },
          el("td", {}, (SIMBOLOS[a.tipo] || "❔") + " " + (a.rotulo || a.tipo)),
          el("td", { classe: "longo" }, a.nome || "(sem nome)"),
          el("td", {}, a.ip),
          el("td", {}, a.mac || "—"),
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

// One region: its name with the place measured under it, then its time
// with the share of lost tries under it ("sem resposta" when none answered).
function linhaRegiao(g) {
  const tempo = el("td", { classe: "regiao-tempo" }, g.ms === null ? "sem resposta" : ms(g.ms));
  if (g.ms !== null && g.perda > 0) tempo.append(el("span", { classe: "regiao-perda" }, g.perda + "% perda"));
  return el("tr", { classe: g.melhor ? "melhor" : g.ms === null ? "sem-resposta" : "" },
    el("td", {}, g.nome, el("span", { classe: "regiao-local" }, g.local)),
    tempo);
}

function cartaoRegioes(j) {
  return el("div", { classe: "regiao-jogo", "data-jogo": j.id },
    el("div", { classe: "regiao-titulo" }, el("h3", {}, j.nome)),
    el("p", { classe: "regiao-melhor" + (j.melhor ? "" : " nenhuma") }, j.melhor ? "Melhor região: " + j.melhor : "Nenhuma região respondeu"),
    el("table", { classe: "tabela tabela-regioes" }, el("tbody", {}, ...j.regioes.map(linhaRegiao))),
    el("p", { classe: "regiao-como" }, j.como));
}

$("botao-regioes").addEventListener("click", async () => {
  const b = $("botao-regioes");
  b.disabled = true;
  b.textContent = "Medindo… (uns 10 segundos)";
  const capas = carregarCapasRegioes();
  try {
    const r = await api.regioes_medir();
    $("regioes-quando").textContent = "Medido às " + r.quando + ".";
    const nenhum = r.jogos.length > 0 && r.jogos.every((j) => !j.melhor);
    $("regioes-aviso").textContent = nenhum
      ? wifiInteiro("Nenhuma região de nenhum jogo respondeu: o PC parece estar sem conexão com a internet. Confira o cabo ou o Wi-Fi e meça de novo.")
      : "";
    $("regioes-aviso").classList.toggle("oculto", !nenhum);
    $("lista-regioes").replaceChildren(...r.jogos.map(cartaoRegioes));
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
