"use strict";

// Game library and game mode. Uses the helpers of app.js (el, $, aviso,
// mensagemDeErro, aoAbrir).

// ---- library ----

let jogosLista = [];
let jogosCarregando = false;

const LOJAS = ["Steam", "Epic", "Riot", "Meus jogos"];

async function carregarJogos() {
  if (!api || jogosCarregando) return;
  jogosCarregando = true;
  const grade = $("lista-jogos");
  grade.classList.add("trabalhando");
  if (!jogosLista.length) grade.replaceChildren(el("div", { classe: "cartao vazio" }, "Procurando jogos instalados…"));
  try {
    jogosLista = await api.jogos();
    mostrarJogos();
  } catch (e) {
    grade.replaceChildren(el("div", { classe: "cartao vazio" }, "Não consegui ler a biblioteca: " + mensagemDeErro(e)));
  } finally {
    grade.classList.remove("trabalhando");
    jogosCarregando = false;
  }
}

// Pictures arrive as inline data only (the page loads nothing from outside):
// the cover, else the spare cover, else the executable's icon, else initials.
const emLinha = (c) => typeof c === "string" && c.startsWith("data:image/");

// The initials of a name: the first letter (or digit) of each of its first
// two words, so that "Counter-Strike 2" reads "CS" and "The Witcher 3" "TW";
// a name of one word gives its first two letters ("Hades": "HA"). An
// apostrophe stays inside its word ("Assassin's Creed": "AC"); accents stay
// on their letter. A name with no letter nor digit keeps its first two signs.
function iniciais(nome) {
  const texto = String(nome || "").normalize("NFC").trim();
  const palavras = texto.match(/[\p{L}\p{N}][\p{L}\p{M}\p{N}]*(?:['\u2019][\p{L}\p{M}\p{N}]+)*/gu) || [];
  const letras = (palavra) => palavra.match(/[\p{L}\p{N}]\p{M}*/gu);
  const escolhidas = palavras.length > 1 ? palavras.slice(0, 2).map((p) => letras(p)[0])
    : palavras.length ? letras(palavras[0]).slice(0, 2) : Array.from(texto).slice(0, 2);
  return escolhidas.join("").toLocaleUpperCase("pt-BR") || "?";
}

function iniciaisDoJogo(j) {
  return el("div", { classe: "jogo-capa jogo-capa-vazia", "aria-hidden": "true" }, iniciais(j.nome));
}

function figuraDoJogo(j) {
  const capa = [j.capa, j.capa_reserva].find(emLinha);
  if (capa) return el("img", { classe: "jogo-capa", src: capa, alt: "" });
  if (emLinha(j.icone)) return el("div", { classe: "jogo-capa jogo-capa-icone" }, el("img", { src: j.icone, alt: "" }));
  return iniciaisDoJogo(j);
}

// The cover doubles as the button that opens the cover picker. It says so in
// its own label on hover, not in a tooltip, which would stay up over the
// picker it opens.
function capaDoJogo(j) {
  const figura = figuraDoJogo(j);
  for (const img of figura.tagName === "IMG" ? [figura] : figura.querySelectorAll("img"))
    img.addEventListener("error", () => figura.replaceWith(iniciaisDoJogo(j)), { once: true });
  return el("button", { classe: "jogo-capa-botao", type: "button",
    "aria-label": "Trocar a capa de " + (j.nome || "jogo"), onclick: () => abrirCapas(j) },
    figura, el("span", { classe: "jogo-capa-trocar", "aria-hidden": "true" }, "Trocar capa"));
}

function cartaoJogo(j) {
  const jogar = el("button", { classe: "botao botao-pequeno" }, "Jogar");
  jogar.addEventListener("click", async () => {
    jogar.disabled = true;
    jogar.textContent = "Abrindo…";
    // A launch that fails tells nothing of game mode: whether it switched
    // game mode on is told by game mode before and after it.
    const ligadoAntes = await modoJogoLigado();
    let falha = null;
    try {
      const r = await api.abrir_jogo(j);
      if (r && r.ok) {
        aviso("Abrindo " + j.nome + "…", "ok");
        // What game mode did on the way, when the profile switched it on.
        if (r.modo_jogo && r.modo_jogo.length) {
          aviso("Modo Jogo: " + r.modo_jogo.join(" · "), "ok");
          anotarFeitoDoModo(r.modo_jogo);
        }
      }
      else aviso("Esse jogo não está mais na biblioteca.", "erro");
    } catch (e) {
      falha = "Não consegui abrir o jogo: " + mensagemDeErro(e);
    } finally {
      // The profile may have switched game mode on, and a launch that failed
      // after it leaves it on: the page reads it again either way.
      await carregarModoJogo();
      if (falha !== null) {
        const ligou = ligadoAntes === false && modoConfig && modoConfig.ativo;
        aviso(ligou ? falha.replace(/[^.!?…]$/, "$&.") + " O Modo Jogo foi ligado para o jogo e continua ligado." : falha, "erro");
      }
      jogar.disabled = false;
      jogar.textContent = "Jogar";
    }
  });
  const manual = j.loja === "Meus jogos";
  const remover = el("button", { classe: "botao botao-secundario botao-pequeno" }, manual ? "Remover" : "Ocultar");
  remover.title = manual ? "Tirar da biblioteca" : "Não mostrar mais este jogo";
  // A hidden game never comes back from this page, and a removed one only
  // when added again: ask first.
  pedirConfirmacao(remover, async () => {
    remover.disabled = true;
    try {
      await api.remover_jogo(j.id);
      jogosLista = jogosLista.filter((x) => x.id !== j.id);
      mostrarJogos();
    } catch (e) {
      remover.disabled = false;
      aviso("Não consegui tirar o jogo: " + mensagemDeErro(e), "erro");
    }
  });
  return el("div", { classe: "cartao jogo" }, capaDoJogo(j), el("div", { classe: "jogo-nome", title: j.nome }, j.nome),
    el("div", { classe: "jogo-acoes" }, jogar, botaoPerfil(j), remover));
}

function mostrarJogos() {
  const termo = $("busca-jogos").value.trim().toLowerCase();
  const visiveis = jogosLista.filter((j) => !termo || String(j.nome).toLowerCase().includes(termo));
  const grade = $("lista-jogos");
  if (!visiveis.length) {
    grade.replaceChildren(el("div", { classe: "cartao vazio" },
      jogosLista.length ? "Nenhum jogo com esse nome." : "Nenhum jogo encontrado. Use \"Adicionar jogo\" para incluir um."));
    return;
  }
  const grupos = [];
  const lojas = [...LOJAS, ...new Set(visiveis.map((j) => j.loja).filter((l) => !LOJAS.includes(l)))];
  for (const loja of lojas) {
    const daLoja = visiveis.filter((j) => j.loja === loja);
    if (!daLoja.length) continue;
    grupos.push(el("h2", { classe: "jogos-loja" }, `${loja} (${daLoja.length})`),
      el("div", { classe: "jogos-grade" }, ...daLoja.map(cartaoJogo)));
  }
  grade.replaceChildren(...grupos);
}

async function adicionarJogo() {
  const botao = $("botao-adicionar-jogo");
  botao.disabled = true;
  try {
    const novo = await api.adicionar_jogo();
    if (novo) {
      aviso(novo.nome + " entrou na biblioteca.", "ok");
      await carregarJogos();
    }
  } catch (e) {
    aviso("Não consegui adicionar o jogo: " + mensagemDeErro(e), "erro");
  } finally {
    botao.disabled = false;
  }
}

$("busca-jogos").addEventListener("input", mostrarJogos);
$("botao-adicionar-jogo").addEventListener("click", adicionarJogo);
$("botao-atualizar-jogos").addEventListener("click", carregarJogos);
aoAbrir.jogos = carregarJogos;

// ---- cover picker ----

let jogoDaCapa = null;
let buscaDeCapas = 0;  // the latest search; answers to older ones are dropped

function estadoCapas(texto, erro = false) {
  const e = $("capas-estado");
  e.textContent = texto;
  e.classList.toggle("erro", erro);
}

// Whether a key is stored is all the page ever knows of it.
function mostrarChave(temChave) {
  const e = $("capas-chave-estado");
  e.classList.remove("erro");
  e.textContent = temChave
    ? "Há uma chave do SteamGridDB salva: as buscas incluem o SteamGridDB."
    : "Sem chave do SteamGridDB: as buscas usam a Steam e a Wikipédia. Com uma chave (grátis em steamgriddb.com) aparecem mais capas.";
  $("capas-chave-esquecer").classList.toggle("oculto", !temChave);
}

function abrirCapas(jogo) {
  jogoDaCapa = jogo;
  $("capas-titulo").textContent = "Capa de " + (jogo.nome || "jogo");
  $("capas-termo").value = jogo.nome || "";
  $("capas-opcoes").replaceChildren();
  $("capas-chave").value = "";
  $("capas-chave-estado").textContent = "";
  $("capas-chave-link").classList.add("oculto");
  const janela = $("capas-janela");
  if (!janela.open) janela.showModal();
  buscarCapas();
}

function opcaoDeCapa(o) {
  const figura = emLinha(o.imagem) ? el("img", { src: o.imagem, alt: "" }) : el("div", { classe: "capa-opcao-vazia" }, "Sem prévia");
  const tamanho = o.largura && o.altura ? el("span", { classe: "capa-opcao-tamanho" }, `${o.largura}×${o.altura}`) : null;
  const botao = el("button", { classe: "capa-opcao", type: "button", title: String(o.titulo || "") },
    figura, el("span", { classe: "capa-opcao-fonte" }, String(o.fonte || "")), tamanho);
  botao.addEventListener("click", () => escolherCapa(o, botao));
  return botao;
}

async function buscarCapas(evento) {
  if (evento) evento.preventDefault();
  const termo = $("capas-termo").value.trim();
  const minha = ++buscaDeCapas;
  const grade = $("capas-opcoes");
  grade.classList.add("trabalhando");
  estadoCapas(termo ? "Buscando capas…" : "Digite o nome do jogo.");
  try {
    // An empty term makes no search, but still tells whether a key is stored.
    const r = await trabalhando($("capas-buscar"), "Buscando…", () => api.buscar_capas(termo));
    if (minha !== buscaDeCapas) return;
    mostrarChave(!!r.tem_chave);
    const opcoes = r.opcoes || [];
    grade.replaceChildren(...opcoes.map(opcaoDeCapa));
    if (!termo) return;
    if (opcoes.length) estadoCapas("Escolha uma capa.");
    else if (r.sem_conexao)
      estadoCapas("Sem conexão com os serviços de capas: confira a internet do PC. Você ainda pode usar um arquivo seu.", true);
    else estadoCapas("Nenhuma capa encontrada. Tente outro nome ou use um arquivo seu.");
  } catch (e) {
    if (minha === buscaDeCapas) estadoCapas("A busca falhou: " + mensagemDeErro(e), true);
  } finally {
    if (minha === buscaDeCapas) grade.classList.remove("trabalhando");
  }
}

function capaTrocada(texto) {
  $("capas-janela").close();
  aviso(texto, "ok");
  carregarJogos();
}

// Runs one of the dialog's actions with everything else held still.
async function acaoDeCapa(texto, acao) {
  const janela = $("capas-janela");
  janela.classList.add("trabalhando");
  estadoCapas(texto);
  try {
    await acao();
  } finally {
    janela.classList.remove("trabalhando");
  }
}

function escolherCapa(o, botao) {
  const jogo = jogoDaCapa;
  if (!jogo) return;
  botao.classList.add("escolhida");
  return acaoDeCapa("Baixando a capa…", async () => {
    try {
      const r = await api.baixar_capa(jogo.id, o.url, o.reserva || "");
      if (r && r.ok) capaTrocada(`Capa de ${jogo.nome} trocada.`);
      else estadoCapas((r && r.erro) || "Não consegui baixar essa imagem.", true);
    } catch (e) {
      estadoCapas("Não consegui baixar a capa: " + mensagemDeErro(e), true);
    } finally {
      botao.classList.remove("escolhida");
    }
  });
}

function usarArquivo() {
  const jogo = jogoDaCapa;
  if (!jogo) return;
  return acaoDeCapa("Escolha a imagem na janela que abriu…", async () => {
    try {
      if (await api.trocar_capa(jogo.id)) capaTrocada(`Capa de ${jogo.nome} trocada.`);
      else estadoCapas("Nenhum arquivo escolhido.");
    } catch (e) {
      estadoCapas("Não consegui usar esse arquivo: " + mensagemDeErro(e), true);
    }
  });
}

function removerCapa() {
  const jogo = jogoDaCapa;
  if (!jogo) return;
  return acaoDeCapa("Removendo…", async () => {
    try {
      // True whether or not the game had a cover of its own, so the message holds either way.
      await api.remover_capa(jogo.id);
      capaTrocada(`${jogo.nome} fica com a capa automática.`);
    } catch (e) {
      estadoCapas("Não consegui remover a capa: " + mensagemDeErro(e), true);
    }
  });
}

// Saves a key (tested first by the bridge) or, with "", forgets the stored one.
async function gravarChave(chave) {
  const estado = $("capas-chave-estado");
  const outro = chave ? $("capas-chave-esquecer") : $("capas-chave-salvar");
  outro.disabled = true;
  // The search's message above would read as the key's answer: only the key's own shows.
  estadoCapas("");
  estado.classList.remove("erro");
  estado.textContent = chave ? "Testando a chave com o SteamGridDB…" : "Esquecendo a chave…";
  try {
    const r = await trabalhando(chave ? $("capas-chave-salvar") : $("capas-chave-esquecer"),
      chave ? "Testando…" : "Esquecendo…", () => api.salvar_chave_sgdb(chave));
    if (r && r.ok) {
      $("capas-chave").value = "";
      mostrarChave(!!chave);
      aviso(chave ? "Chave do SteamGridDB salva." : "Chave do SteamGridDB esquecida.", "ok");
      if (chave && $("capas-termo").value.trim()) buscarCapas();
    } else {
      estado.textContent = r && r.erro ? "A chave não foi salva. " + r.erro : "Não consegui salvar a chave.";
      estado.classList.add("erro");
    }
  } catch (e) {
    estado.textContent = "Não consegui salvar a chave: " + mensagemDeErro(e);
    estado.classList.add("erro");
  } finally {
    outro.disabled = false;
  }
}

// The key is made on the SteamGridDB site, in the user's browser.
$("capas-chave-obter").addEventListener("click", () =>
  abrirEndereco("https://www.steamgriddb.com/profile/preferences/api", $("capas-chave-link")));

$("capas-form").addEventListener("submit", buscarCapas);
$("capas-chave-form").addEventListener("submit", (evento) => {
  evento.preventDefault();
  const chave = $("capas-chave").value.trim();
  if (chave) gravarChave(chave);
  else $("capas-chave").focus();
});
$("capas-chave-esquecer").addEventListener("click", () => gravarChave(""));
$("capas-arquivo").addEventListener("click", usarArquivo);
$("capas-remover").addEventListener("click", removerCapa);
$("capas-fechar").addEventListener("click", () => $("capas-janela").close());

// ---- game mode ----

const OPCOES_JOGO = [
  ["energia", "Plano de energia em alto desempenho"],
  ["game_mode", "Ligar o Modo de Jogo do Windows"],
  ["desligar_gravacao", "Desligar a gravação em segundo plano do Xbox"],
  ["fechar_apps", "Fechar os programas da lista abaixo"],
  ["dns", "Limpar o cache de DNS"],
  ["liberar_ram", "Liberar memória"],
];

// The one step that also works off Windows.
const OPCAO_EM_TODO_SISTEMA = "fechar_apps";

// Lines that game mode answers, in the voice of the rest of the page.
const falaDoModo = (linha) => linha.replace("quando o senhor abrir de novo", "quando você abrir de novo");

let modoConfig = null;

// What the last change of game mode did, told by the card "O que foi feito"
// for as long as game mode stays in the state that change left it in: the
// page's own button, a game launched with game mode, or anything else (the
// boost, a launch that failed) that the page reads afterwards. The lines of a
// change wait in `feitoAAnotar` for the next reading to learn that state.
let feitoDoModo = null;  // {linhas, ativo, desde}
let feitoAAnotar = null;

function anotarFeitoDoModo(linhas) {
  feitoAAnotar = linhas.map(falaDoModo);
}

function mostrarFeitoDoModo(c) {
  if (feitoAAnotar) {
    feitoDoModo = { linhas: feitoAAnotar, ativo: !!c.ativo, desde: c.desde ?? null };
    feitoAAnotar = null;
  }
  const vale = feitoDoModo && feitoDoModo.ativo === !!c.ativo && feitoDoModo.desde === (c.desde ?? null);
  if (!vale) feitoDoModo = null;
  $("modo-feito").replaceChildren(...(vale ? feitoDoModo.linhas.map((linha) => el("li", {}, linha)) : []));
  $("modo-resultado").classList.toggle("oculto", !vale);
}

// Whether game mode is on now, read afresh; null when it cannot be read.
async function modoJogoLigado() {
  try {
    return !!(await api.modo_jogo_config()).ativo;
  } catch (e) {
    return null;
  }
}

async function carregarModoJogo() {
  if (!api) return;
  try {
    await salvandoModo;  // what is read back must hold the last choice
    modoConfig = await api.modo_jogo_config();
    mostrarModoJogo();
  } catch (e) {
    feitoAAnotar = null;  // the state it led to is unknown
    $("modo-estado").textContent = "Não consegui ler o Modo Jogo: " + mensagemDeErro(e);
  }
}

function mostrarModoJogo() {
  const c = modoConfig;
  mostrarFeitoDoModo(c);
  const estado = $("modo-estado");
  estado.textContent = c.ativo
    ? "Ligado" + (c.desde ? " desde " + new Date(c.desde * 1000).toLocaleString("pt-BR") : "")
    : "Desligado";
  estado.classList.toggle("ligado", !!c.ativo);
  // Off Windows only the program list was ever acted on: say so.
  const nota = $("modo-nota");
  nota.textContent = !sistema.windows && c.ativo
    ? "Neste sistema, ligar o Modo Jogo só fechou os programas da lista; nada mais mudou."
    : "";
  nota.classList.toggle("oculto", !nota.textContent);
  $("botao-modo-jogo").textContent = c.ativo ? "Desligar Modo Jogo" : "Ligar Modo Jogo";
  $("modo-jogo").classList.toggle("oculto", !c.ativo);

  const opcoes = OPCOES_JOGO.map(([chave, rotulo]) => {
    const caixa = el("input", { type: "checkbox" });
    caixa.checked = !!(c.opcoes && c.opcoes[chave]);
    if (!sistema.windows && chave !== OPCAO_EM_TODO_SISTEMA) {
      caixa.disabled = true;
      caixa.title = "Só funciona no Windows";
    }
    caixa.addEventListener("change", () => {
      c.opcoes = { ...(c.opcoes || {}), [chave]: caixa.checked };
      salvarModoJogo();
    });
    return el("label", { classe: "caixa-rotulo" }, caixa, rotulo, caixa.disabled ? etiquetaSoWindows() : null);
  });
  const comModo = el("input", { type: "checkbox" });
  comModo.checked = !!c.jogo_com_modo;
  comModo.addEventListener("change", () => {
    c.jogo_com_modo = comModo.checked;
    salvarModoJogo();
  });
  opcoes.push(el("label", { classe: "caixa-rotulo" }, comModo, "Ligar o Modo Jogo ao abrir um jogo da biblioteca"));
  $("modo-opcoes").replaceChildren(...opcoes);

  const itens = (c.fechar || []).map((nome, i) => {
    const tirar = el("button", { classe: "botao botao-secundario botao-pequeno" }, "Tirar");
    tirar.addEventListener("click", () => {
      c.fechar = c.fechar.filter((_, k) => k !== i);
      salvarModoJogo();
      mostrarModoJogo();
    });
    return el("li", { classe: "item-fechar" }, el("span", {}, nome), tirar);
  });
  $("modo-fechar").replaceChildren(...(itens.length ? itens : [el("li", { classe: "vazio" }, "Nenhum programa na lista.")]));
}

// One save at a time: a change made while a save runs is saved right after
// it, with the choices of that moment, so the last choice is what stays.
let salvandoModo = null;
let salvarModoDeNovo = false;

function salvarModoJogo() {
  if (salvandoModo) {
    salvarModoDeNovo = true;
    return salvandoModo;
  }
  salvandoModo = (async () => {
    do {
      salvarModoDeNovo = false;
      const c = modoConfig;
      try {
        await api.modo_jogo_salvar(c.opcoes || {}, c.fechar || [], !!c.jogo_com_modo);
      } catch (e) {
        aviso("Não consegui salvar as opções: " + mensagemDeErro(e), "erro");
      }
    } while (salvarModoDeNovo);
    salvandoModo = null;
  })();
  return salvandoModo;
}

function adicionarFechar(evento) {
  evento.preventDefault();
  const campo = $("modo-novo-fechar");
  const nome = campo.value.trim();
  if (!modoConfig) return;
  if (!nome) {
    aviso("Digite o nome do programa a fechar (ex.: Discord.exe).", "erro");
    campo.focus();
    return;
  }
  modoConfig.fechar = [...(modoConfig.fechar || []), nome];
  campo.value = "";
  salvarModoJogo();
  mostrarModoJogo();
}

async function alternarModoJogo() {
  if (!modoConfig) return;
  const botao = $("botao-modo-jogo");
  const ligar = !modoConfig.ativo;
  botao.disabled = true;
  botao.textContent = ligar ? "Ligando…" : "Desligando…";
  try {
    await salvandoModo;  // game mode starts with the options just chosen
    const r = await api.modo_jogo(ligar);
    const feito = (r && r.feito) || [];
    anotarFeitoDoModo(feito.length ? feito : ["Nada a mudar com as opções escolhidas."]);
  } catch (e) {
    aviso("O Modo Jogo falhou: " + mensagemDeErro(e), "erro");
  } finally {
    botao.disabled = false;
    await carregarModoJogo();
  }
}

$("botao-modo-jogo").addEventListener("click", alternarModoJogo);
$("form-fechar").addEventListener("submit", adicionarFechar);
aoAbrir.modo_jogo = carregarModoJogo;
