"use strict";

// ---- helpers ----

const $ = (id) => document.getElementById(id);

// Builds an element; children are nodes or text (never parsed as HTML, since
// process and startup names come from the system).
function el(tag, props, ...filhos) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === "classe") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const f of filhos) if (f !== null && f !== undefined) e.append(f);
  return e;
}

const numero = (v, casas = 0) =>
  Number(v).toLocaleString("pt-BR", { minimumFractionDigits: casas, maximumFractionDigits: casas });

// A figure and its unit stay on one line.
const comUnidade = (figura, unidade) => figura + "\u00a0" + unidade;

// Sizes in steps of 1024, the figure never past three digits: a size that
// would read 1.000 or more in one unit reads in the next ("1,0 GB", never
// "1.020,5 MB").
function bytes(v) {
  const unidades = ["B", "KB", "MB", "GB", "TB"];
  const casas = (i) => (i >= 2 ? 1 : 0);
  let i = 0;
  v = Number(v) || 0;
  while (i < unidades.length - 1 && Number(v.toFixed(casas(i))) >= 1000) {
    v /= 1024;
    i++;
  }
  return comUnidade(numero(v, casas(i)), unidades[i]);
}

const taxa = (v) => bytes(v) + "/s";

function duracao(segundos) {
  const d = Math.floor(segundos / 86400);
  const h = Math.floor((segundos % 86400) / 3600);
  const m = Math.floor((segundos % 3600) / 60);
  const partes = d > 0 ? [[d, "d"], [h, "h"], [m, "min"]] : h > 0 ? [[h, "h"], [m, "min"]] : [[m, "min"]];
  return partes.map(([n, u]) => comUnidade(n, u)).join(" ");
}

// A notice stays long enough to be read through (about 15 characters a
// second, never under 5 s: some carry steps to follow); a click puts it away.
// The strip under the content keeps the last few, in the order they came.
// The same notice again (same text, same kind) is not shown twice: it moves
// to the end, as the newest, with its time started over.
const AVISOS_NA_TELA = 3;
const prazoDoAviso = new WeakMap();

function aviso(texto, tipo = "") {
  texto = String(texto);
  const faixa = $("avisos");
  const caixa = [...faixa.children].find((c) => c.textContent === texto && c.dataset.tipo === tipo) ||
    el("div", { classe: "flutuante " + tipo, "data-tipo": tipo, title: "Clique para fechar", onclick: (e) => e.currentTarget.remove() }, texto);
  clearTimeout(prazoDoAviso.get(caixa));
  faixa.append(caixa);
  while (faixa.children.length > AVISOS_NA_TELA) faixa.firstElementChild.remove();
  mostrarNaFaixa(faixa, caixa);
  prazoDoAviso.set(caixa, setTimeout(() => caixa.remove(), Math.max(5000, texto.length * 70)));
}

// Scrolls the strip, which keeps one height, to the notice just shown: all
// of it when it fits, with those before it above; its start when it is
// taller than the strip. (Offsets are those of the laid-out boxes, not moved
// by the notice's entering animation.)
function mostrarNaFaixa(faixa, caixa) {
  const folgas = getComputedStyle(faixa);
  const inicio = caixa.offsetTop - parseFloat(folgas.paddingTop);
  const fim = caixa.offsetTop + caixa.offsetHeight + parseFloat(folgas.paddingBottom) - faixa.clientHeight;
  faixa.scrollTop = Math.min(inicio, fim);
}

// Failure kinds that some services name in brackets at the end of their
// message, such as "Sem conexão com o servidor de teste (TempoEsgotado).",
// told in words; the message itself stays.
const CAUSAS = {
  NomeNaoResolvido: "o endereço do servidor não foi encontrado. Confira se o PC está conectado à internet",
  ErroDeConexao: "a conexão não abriu ou caiu no meio (sem internet, ou o servidor recusou). Confira a internet do PC",
  TempoEsgotado: "o servidor demorou demais para responder. A internet pode estar lenta ou fora do ar",
  ErroTLS: "o certificado de segurança do servidor não foi aceito. Confira se a data e a hora do PC estão certas",
  URLInvalida: "o endereço do servidor é inválido",
  Redirecionamento: "o servidor mandou para outro endereço, que não é seguro",
  RespostaGrande: "a resposta do servidor veio maior do que o esperado",
  RespostaInvalida: "o servidor deu uma resposta que não dá para ler",
  ErroDeEnvio: "o envio dos dados parou no meio",
  ErroHttp: "a conexão com o servidor falhou",
  ErroDeSistema: "o sistema não deixou abrir a conexão",
  StatusHttp: "o servidor recusou o pedido",
  UTF8Invalido: "o serviço de versões respondeu num formato inesperado",
  JSONInvalido: "o serviço de versões respondeu num formato inesperado",
  SemVersaoX64: "a versão mais recente não tem o arquivo para Windows de 64 bits",
  AssinaturaInvalida: "o arquivo baixado não tem a assinatura digital da Intel e foi descartado",
  ErroDeArquivo: "não deu para gravar o arquivo na pasta do Korvana",
};

function causa(codigo) {
  const http = /^HTTP(\d{3})$/.exec(codigo);
  if (http) return `o servidor respondeu com o erro ${http[1]}`;
  return CAUSAS[codigo] || "deu um erro inesperado";
}

function explicarErro(texto) {
  return String(texto).replace(/ \(([A-Za-z][A-Za-z0-9]*)\)\.$/, (_, codigo) => ": " + causa(codigo) + ".");
}

const mensagemDeErro = (e) => explicarErro(e && e.message ? e.message : String(e));

// A button that asks before it does what cannot be undone from here: the
// first click turns it into "Confirmar?" (with the class "confirmar") for 3
// seconds, and only a second click within them runs `acao`.
function pedirConfirmacao(botao, acao) {
  const rotulo = botao.textContent;
  let espera = null;
  const voltar = () => {
    clearTimeout(espera);
    espera = null;
    botao.textContent = rotulo;
    botao.classList.remove("confirmar");
  };
  botao.addEventListener("click", () => {
    if (espera === null) {
      botao.textContent = "Confirmar?";
      botao.classList.add("confirmar");
      espera = setTimeout(voltar, 3000);
      return;
    }
    voltar();
    acao();
  });
}

// "Wi-Fi" is a name: it never splits at its hyphen at the end of a line.
const wifiInteiro = (texto) => String(texto).replaceAll("Wi-Fi", "Wi\u2011Fi");

// Opens a web address in the user's browser. When the system does not open
// it (off Windows it never does), `caixa` says so and holds the address in a
// read-only field, selected, for the user to copy; a later open that worked
// puts the box away.
async function abrirEndereco(url, caixa) {
  let motivo = "";
  try {
    if (await api.abrir_link(url)) {
      caixa.replaceChildren();
      caixa.classList.add("oculto");
      return true;
    }
  } catch (e) {
    motivo = ": " + mensagemDeErro(e).replace(/[.!?…]$/, "");
  }
  const campo = el("input", { type: "text", classe: "endereco", readonly: "", spellcheck: "false",
    "aria-label": "Endereço para copiar" });
  campo.value = url;
  campo.addEventListener("focus", () => campo.select());
  const texto = sistema.windows
    ? `O navegador não abriu${motivo}. Copie o endereço e abra-o no navegador:`
    : `Neste sistema o Korvana não abre o navegador${motivo}. Copie o endereço e abra-o no navegador:`;
  caixa.replaceChildren(el("span", {}, texto), campo);
  caixa.classList.remove("oculto");
  campo.focus();
  campo.select();
  return false;
}

// Runs a call that may take seconds with its button showing that it works.
async function trabalhando(botao, texto, chamada) {
  const antes = botao.textContent;
  botao.disabled = true;
  botao.textContent = texto;
  try {
    return await chamada();
  } finally {
    botao.disabled = false;
    botao.textContent = antes;
  }
}

// The host injects window.api, sometimes a moment after the page loads.
function esperarApi() {
  return new Promise((resolve) => {
    if (window.api) return resolve(window.api);
    const t = setInterval(() => {
      if (window.api) {
        clearInterval(t);
        resolve(window.api);
      }
    }, 25);
  });
}

let api = null;

// What this system offers, as the first call tells: off Windows the
// Windows-only features, the administrator relaunch among them, are shown
// switched off with a notice, never as working buttons.
const sistema = { windows: true, admin: false };

const podeReabrir = () => sistema.windows && !sistema.admin;

// What only Windows does, marked the same way wherever it shows.
const etiquetaSoWindows = () => el("span", { classe: "etiqueta etiqueta-so-windows" }, "Só no Windows");

// What was not read, marked the same way wherever it shows: the badge, with
// the reason beside it or in its tooltip.
const etiquetaNaoVerificado = (dica) =>
  el("span", { classe: "etiqueta etiqueta-nao-verificado", ...(dica ? { title: dica } : {}) }, "Não verificado");

// A list's one line for what this system has nothing of to check.
const linhaNaoVerificada = (motivo) =>
  el("li", { classe: "item-inicio" }, etiquetaNaoVerificado(), el("div", { classe: "item-inicio-texto" }, motivo));

function aplicarSistema() {
  document.body.classList.toggle("sem-windows", !sistema.windows);
  document.body.classList.toggle("sem-reabrir", !sistema.windows);
  for (const e of document.querySelectorAll("[data-so-windows]")) {
    e.disabled = !sistema.windows;
    if (!sistema.windows) e.title = "Só funciona no Windows";
    else e.removeAttribute("title");
  }
}

// ---- navigation ----

const aoAbrir = {};

// Every section opens at its top: the scroll of the one before is no place
// in this one.
function abrirSecao(nome) {
  for (const b of document.querySelectorAll(".menu-item")) b.classList.toggle("ativo", b.dataset.secao === nome);
  for (const s of document.querySelectorAll(".secao")) s.classList.toggle("ativa", s.id === "secao-" + nome);
  document.querySelector(".conteudo").scrollTop = 0;
  reverRepeticoes();
  if (aoAbrir[nome]) aoAbrir[nome]();
}

const secaoAberta = (nome) => $("secao-" + nome).classList.contains("ativa");

// ---- work repeated while on screen ----

// Work repeated every `intervalo` ms while its section is on screen, the
// window is neither minimised nor hidden, and `enquanto()` holds: one timer
// per purpose, set when the section shows and dropped when it goes, so that
// nothing is asked for a page nobody sees. A run starts only after the last
// one ended; coming back after a pause, the work runs at once. Returns a
// function that runs the work now, whatever `enquanto` says, and then goes
// on as usual: for when the page learns that something started.
const repeticoes = [];

function repetirNaSecao(secao, intervalo, tarefa, enquanto = () => true) {
  let timer = null;
  let rodando = false;
  let deNovo = false;
  let ultima = -Infinity;
  const naTela = () => api !== null && !document.hidden && secaoAberta(secao);
  async function rodar() {
    clearTimeout(timer);
    timer = null;
    rodando = true;
    ultima = performance.now();
    try {
      await tarefa();
    } catch (e) {
      // Each task shows its own failures; the next run still comes.
    } finally {
      rodando = false;
    }
    if (deNovo && naTela()) {
      deNovo = false;
      rodar();
    } else {
      deNovo = false;
      rever();
    }
  }
  function rever() {
    if (!naTela() || !enquanto()) {
      clearTimeout(timer);
      timer = null;
    } else if (timer === null && !rodando) {
      timer = setTimeout(rodar, Math.max(0, ultima + intervalo - performance.now()));
    }
  }
  repeticoes.push(rever);
  return () => {
    if (rodando) deNovo = true;
    else if (naTela()) rodar();
  };
}

function reverRepeticoes() {
  for (const rever of repeticoes) rever();
}

document.addEventListener("visibilitychange", reverRepeticoes);

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

for (const b of document.querySelectorAll(".menu-item")) b.addEventListener("click", () => abrirSecao(b.dataset.secao));

// ---- elevation ----

async function reabrirAdmin() {
  try {
    if (await api.reabrir_admin()) aviso("Abrindo o Korvana como administrador…", "ok");
    else aviso("O Windows não abriu o Korvana como administrador.", "erro");
  } catch (e) {
    aviso("Não consegui reabrir como administrador: " + mensagemDeErro(e), "erro");
  }
}

function mostrarElevacao(admin) {
  $("elevacao-ponto").className = "ponto " + (admin ? "sim" : "nao");
  $("elevacao-texto").textContent = admin ? "Rodando como administrador" : "Sem permissão de administrador";
  $("botao-admin").classList.toggle("oculto", !podeReabrir());
}

$("botao-admin").addEventListener("click", reabrirAdmin);
$("aviso-inicio-admin").addEventListener("click", reabrirAdmin);

// ---- dashboard ----

function mostrarInfo(r) {
  const info = r.info || {};
  $("versao").textContent = r.versao || "PRO";
  $("pc-nome").textContent = info.pc ? `Tudo o que está acontecendo no ${info.pc} agora.` : "Tudo o que está acontecendo no seu PC agora.";
  $("f-pc").textContent = info.pc || "—";
  $("f-cpu").textContent = info.cpu || "—";
  $("f-gpu").textContent = info.gpu && info.gpu.length ? info.gpu.join(" · ") : "—";
  $("f-windows").textContent = info.windows || "—";
  $("f-placa").textContent = info.placa_mae || "—";
  $("f-nucleos").textContent = info.nucleos || info.threads
    ? `${comUnidade(info.nucleos || "—", "núcleos")} / ${comUnidade(info.threads || "—", "threads")}`
    : "—";
  $("f-ram").textContent = info.ram_total ? bytes(info.ram_total) : "—";
  sistema.windows = r.windows !== false;
  sistema.admin = !!r.admin;
  mostrarContagemInicio(r.n_inicio);
  aplicarSistema();
  mostrarElevacao(sistema.admin);
}

// The dashboard's count of programs that start with the system. Not read
// (off Windows, or the read failed) is no count at all, as in the check-up:
// a dash, never a 0 that was not counted.
function mostrarContagemInicio(n) {
  if (typeof n === "number") {
    $("m-inicio").textContent = String(n);
    $("d-inicio").replaceChildren("programas ligados");
    return;
  }
  $("m-inicio").textContent = "—";
  $("d-inicio").replaceChildren(etiquetaNaoVerificado(
    sistema.windows ? "Não consegui ler os programas que abrem com o Windows." : "Só dá para verificar no Windows."));
}

function nivelDaNota(nota) {
  if (nota >= 85) return ["Excelente", "Seu PC está leve e pronto para jogar.", "var(--verde)"];
  if (nota >= 70) return ["Bom", "Tudo em ordem, com um pouco de carga.", "var(--ciano)"];
  if (nota >= 50) return ["Atenção", "O PC está carregado. Feche programas ou libere memória.", "var(--amarelo)"];
  return ["Crítico", "O PC está sobrecarregado. Veja os processos que mais pesam.", "var(--vermelho)"];
}

// Live figures are written only when they changed: writing the same text or
// style again still lays out and repaints what holds it, once a second.
function escrever(id, texto) {
  const e = $(id);
  if (e.textContent !== texto) e.textContent = texto;
}

function estilo(e, propriedade, valor) {
  if (e.style.getPropertyValue(propriedade) !== String(valor)) e.style.setProperty(propriedade, valor);
}

function barra(id, pct) {
  const b = $(id);
  estilo(b, "width", Math.max(0, Math.min(100, pct)) + "%");
  b.classList.toggle("alto", pct >= 85);
}

// A score ring with its title and hint: the elements `prefixo`-anel, -valor,
// -titulo and -dica; `nivel` is [title, hint, colour]. A null `nota` is no
// score at all: an empty ring with a dash.
function pintarNota(prefixo, nota, [titulo, dica, cor]) {
  const anel = $(prefixo + "-anel");
  estilo(anel, "--nota", nota === null ? 0 : nota);
  estilo(anel, "--cor", cor);
  escrever(prefixo + "-valor", nota === null ? "—" : String(nota));
  escrever(prefixo + "-titulo", titulo);
  estilo($(prefixo + "-titulo"), "color", cor);
  escrever(prefixo + "-dica", dica);
}

function mostrarMetricas(m) {
  pintarNota("nota", m.nota, nivelDaNota(m.nota));

  escrever("m-cpu", numero(m.cpu, 1) + "%");
  barra("b-cpu", m.cpu);
  escrever("m-ram", numero(m.ram, 1) + "%");
  barra("b-ram", m.ram);
  escrever("d-ram", `${bytes(m.ram_usada)} de ${bytes(m.ram_total)}`);
  escrever("m-disco", m.disco.total ? numero(m.disco.pct, 1) + "%" : "—");
  barra("b-disco", m.disco.pct);
  escrever("d-disco", m.disco.total ? `${bytes(m.disco.livre)} livres de ${bytes(m.disco.total)}` : "não consegui ler o disco");
  escrever("m-baixa", taxa(m.rede_baixa));
  escrever("m-sobe", taxa(m.rede_sobe));
  escrever("m-processos", numero(m.processos));
  escrever("m-ligado", duracao(m.ligado_seg));
  if (m.bateria) {
    escrever("m-bateria", m.bateria.pct + "%");
    escrever("d-bateria", m.bateria.tomada ? "na tomada" : "na bateria");
  } else {
    escrever("m-bateria", "Sem bateria");
    escrever("d-bateria", "");
  }
  $("modo-jogo").classList.toggle("oculto", !m.modo_jogo);
}

// One sample a second while the dashboard is on screen. The processor load
// and the network rates are measured since the previous sample: after a
// pause a first sample only starts the measurement again, and the one shown
// comes a moment later, so the figures always tell about the last moments.
let ultimaAmostra = -Infinity;

async function atualizarMetricas() {
  try {
    if (performance.now() - ultimaAmostra > 2000) {
      await api.metricas();
      await esperar(250);
      if (document.hidden || !secaoAberta("painel")) return;
    }
    const m = await api.metricas();
    ultimaAmostra = performance.now();
    mostrarMetricas(m);
  } catch (e) {
    $("nota-titulo").textContent = "Não consegui medir agora";
    $("nota-dica").textContent = mensagemDeErro(e);
  }
}

repetirNaSecao("painel", 1000, atualizarMetricas);

// ---- processes ----

let processosCarregando = false;

// Each list measures the processor use of every program since the list
// before: the first one of a run has nothing to measure from (every program
// reads 0) and one after a long pause tells about the whole pause. Such a
// list only starts the measurement; the one shown comes a second later.
let ultimaListaProcessos = -Infinity;

async function carregarProcessos() {
  if (!api || processosCarregando) return;
  processosCarregando = true;
  try {
    if (performance.now() - ultimaListaProcessos > 10000) {
      if (!$("lista-processos").querySelector(".nome-processo"))
        $("lista-processos").replaceChildren(
          el("tr", {}, el("td", { colspan: "5", classe: "vazio" }, el("span", { classe: "carregando" }, "Medindo o uso do processador de cada programa…")))
        );
      await api.processos();
      await esperar(1000);
    }
    const lista = await api.processos();
    ultimaListaProcessos = performance.now();
    mostrarProcessos(lista);
  } catch (e) {
    $("lista-processos").replaceChildren(
      el("tr", {}, el("td", { colspan: "5", classe: "vazio" }, "Não consegui listar os processos: " + mensagemDeErro(e)))
    );
  } finally {
    processosCarregando = false;
  }
}

// A process of the system, never ended.
const etiquetaProtegido = () =>
  el("span", { classe: "etiqueta etiqueta-protegido", title: "Processo do sistema: não pode ser encerrado" }, "Protegido");

// Ending a program asks first: a second click on the same button within
// PRAZO_CONFIRMAR_ENCERRAR ms ends it. While the question stands the list
// stays as it is: a new one would drop the question and move the rows under
// the mouse, and the confirming click would land on another program. The list
// that arrives meanwhile shows once the question lapses. One question at a time.
const PRAZO_CONFIRMAR_ENCERRAR = 3000;
let perguntaEncerrar = null;  // {botao, prazo}
let processosGuardados = null;

function perguntarSeEncerra(b) {
  if (perguntaEncerrar) apagarPerguntaEncerrar();
  b.textContent = "Confirmar?";
  b.classList.add("confirmar");
  perguntaEncerrar = { botao: b, prazo: setTimeout(perguntaEncerrarVencida, PRAZO_CONFIRMAR_ENCERRAR) };
}

function apagarPerguntaEncerrar() {
  clearTimeout(perguntaEncerrar.prazo);
  perguntaEncerrar.botao.textContent = "Encerrar";
  perguntaEncerrar.botao.classList.remove("confirmar");
  perguntaEncerrar = null;
}

function perguntaEncerrarVencida() {
  apagarPerguntaEncerrar();
  const lista = processosGuardados;
  processosGuardados = null;
  if (lista) mostrarProcessos(lista);
}

// The program's own row: its executable's name, as the system writes process
// names (Windows ignores case in them).
function eOProprioKorvana(nome) {
  return sistema.windows ? String(nome).toLowerCase() === "korvana.exe" : nome === "korvana";
}

// The button keeps the width of its longest label, so that the question and
// the work after it never shift the table's columns.
const ROTULOS_ENCERRAR = ["Encerrar", "Confirmar?", "Encerrando…"];

function botaoEncerrar(p) {
  if (p.protegido) return etiquetaProtegido();
  const b = el("button", { classe: "botao botao-perigo botao-pequeno", "data-reserva": ROTULOS_ENCERRAR.join("\n") }, "Encerrar");
  b.addEventListener("click", async () => {
    if (!perguntaEncerrar || perguntaEncerrar.botao !== b) return perguntarSeEncerra(b);
    clearTimeout(perguntaEncerrar.prazo);
    perguntaEncerrar = null;
    processosGuardados = null;
    b.disabled = true;
    b.textContent = "Encerrando…";
    try {
      const r = await api.encerrar(p.nome);
      if (r.protegido) aviso(`${p.nome} é um processo do sistema e não pode ser encerrado.`, "erro");
      else if (r.falhas > 0) aviso(`Encerrei ${r.ok} de ${r.ok + r.falhas} processos de ${p.nome}. O Windows não deixou encerrar os outros.`, "erro");
      else if (r.ok > 0) aviso(`${p.nome} encerrado (${r.ok} ${r.ok === 1 ? "processo" : "processos"}).`, "ok");
      // Nothing ended: on Korvana's own row its calling process is always
      // spared; any other program had closed by itself.
      else if (eOProprioKorvana(p.nome)) aviso(`Nada foi encerrado: ${p.nome} é o próprio Korvana, que não encerra a si mesmo.`);
      else aviso(`Nada foi encerrado: ${p.nome} já tinha sido fechado.`);
    } catch (e) {
      aviso(`Não consegui encerrar ${p.nome}: ${mensagemDeErro(e)}`, "erro");
    }
    carregarProcessos();
  });
  return b;
}

function mostrarProcessos(lista) {
  if (perguntaEncerrar) {
    processosGuardados = lista;
    return;
  }
  const corpo = $("lista-processos");
  if (!lista.length) {
    corpo.replaceChildren(el("tr", {}, el("td", { colspan: "5", classe: "vazio" }, "Nenhum processo encontrado.")));
    return;
  }
  corpo.replaceChildren(
    ...lista.map((p) =>
      el(
        "tr",
        {},
        el("td", { classe: "longo" }, el("span", { classe: "nome-processo" }, p.nome)),
        el("td", { classe: "num" }, String(p.qtd)),
        el("td", { classe: "num" }, bytes(p.mem)),
        el("td", { classe: "num" }, numero(p.cpu, 1) + "%"),
        el("td", { classe: "acao-coluna" }, botaoEncerrar(p))
      )
    )
  );
}

$("botao-atualizar-processos").addEventListener("click", carregarProcessos);

$("botao-liberar").addEventListener("click", async () => {
  try {
    const r = await trabalhando($("botao-liberar"), "Liberando…", () => api.liberar_ram());
    const caixa = $("aviso-liberar");
    caixa.textContent = r.liberado > 0
      ? `Pronto! ${bytes(r.liberado)} de memória foram liberados.`
      : "O Windows não devolveu memória nenhuma desta vez: a memória livre ficou igual.";
    caixa.classList.remove("oculto");
  } catch (e) {
    aviso("Não consegui liberar a memória: " + mensagemDeErro(e), "erro");
  }
  carregarProcessos();
});

// Fresh while on screen (its CPU figures cover the time since the last look).
repetirNaSecao("processos", 5000, carregarProcessos);

// ---- startup items ----

function avisoInicio(texto, admin) {
  $("aviso-inicio-texto").textContent = texto;
  $("aviso-inicio-admin").classList.toggle("oculto", !admin || !podeReabrir());
  $("aviso-inicio").classList.toggle("oculto", !texto);
}

async function carregarInicio() {
  if (!api) return;
  try {
    const itens = await api.inicializacao();
    mostrarInicio(itens);
    // Off Windows the list is empty for want of a registry, not of programs.
    mostrarContagemInicio(sistema.windows ? itens.filter((i) => i.ligado).length : null);
  } catch (e) {
    $("lista-inicio").replaceChildren(el("li", { classe: "vazio" }, "Não consegui ler os programas da inicialização: " + mensagemDeErro(e)));
  }
}

// An on/off switch. A change runs `aoMudar(ligar)` with the switch held still
// meanwhile; `aoMudar` answers false to put the switch back.
function interruptor(rotulo, ligado, aoMudar) {
  const caixa = el("input", { type: "checkbox", "aria-label": rotulo });
  caixa.checked = ligado;
  caixa.addEventListener("change", async () => {
    const ligar = caixa.checked;
    caixa.disabled = true;
    try {
      if ((await aoMudar(ligar)) === false) caixa.checked = !ligar;
    } finally {
      caixa.disabled = false;
    }
  });
  return el("label", { classe: "chave" }, caixa, el("span", { classe: "chave-trilho" }));
}

function chaveDoItem(item) {
  return interruptor("Abrir " + item.nome + " com o Windows", item.ligado, async (ligar) => {
    try {
      const r = await api.alternar_inicio(item.nome, item.chave, item.aprov, ligar);
      if (r.ok) {
        avisoInicio("");
        aviso(`${item.nome} ${ligar ? "vai abrir" : "não vai mais abrir"} com o Windows.`, "ok");
        carregarInicio();
        return true;
      }
      if (r.erro === "admin")
        avisoInicio(`"${item.nome}" vale para todos os usuários do PC: só dá para mudá-lo com o Korvana aberto como administrador.`, true);
      else avisoInicio(`Não consegui mudar "${item.nome}": ${r.erro}`, false);
    } catch (e) {
      avisoInicio(`Não consegui mudar "${item.nome}": ${mensagemDeErro(e)}`, false);
    }
    return false;
  });
}

function mostrarInicio(itens) {
  const lista = $("lista-inicio");
  // Off Windows there is no list to read: not checked, as the dashboard says,
  // never an empty list.
  if (!sistema.windows) {
    lista.replaceChildren(linhaNaoVerificada(
      "Os programas que abrem com o sistema são lidos do registro e da pasta Inicializar do Windows: neste sistema não há o que verificar."));
    return;
  }
  if (!itens.length) {
    lista.replaceChildren(el("li", { classe: "vazio" }, "Nenhum programa abre junto com o Windows."));
    return;
  }
  lista.replaceChildren(
    ...itens.map((item) =>
      el(
        "li",
        { classe: "item-inicio" },
        el(
          "div",
          { classe: "item-inicio-texto" },
          el("div", { classe: "item-inicio-nome" }, item.nome, el("span", { classe: "etiqueta" }, item.origem)),
          el("div", { classe: "item-inicio-cmd", title: item.cmd }, item.cmd)
        ),
        chaveDoItem(item)
      )
    )
  );
}

$("botao-atualizar-inicio").addEventListener("click", carregarInicio);
aoAbrir.inicializacao = carregarInicio;

// ---- start ----

async function comecar() {
  api = await esperarApi();
  try {
    mostrarInfo(await api.iniciar());
  } catch (e) {
    $("pc-nome").textContent = "Não consegui ler as informações do PC: " + mensagemDeErro(e);
  }
  reverRepeticoes();
  for (const nome of Object.keys(aoAbrir)) if (secaoAberta(nome)) aoAbrir[nome]();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", comecar);
else comecar();
