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

// Only inline images: the page loads nothing from outside.
function capaDoJogo(j) {
  const imagem = [j.capa, j.capa_reserva, j.icone].find((c) => typeof c === "string" && c.startsWith("data:image/"));
  if (imagem) return el("img", { classe: "jogo-capa", src: imagem, alt: "" });
  const iniciais = String(j.nome || "?").trim().slice(0, 2).toUpperCase() || "?";
  return el("div", { classe: "jogo-capa jogo-capa-vazia", "aria-hidden": "true" }, iniciais);
}

function cartaoJogo(j) {
  const jogar = el("button", { classe: "botao botao-pequeno" }, "Jogar");
  jogar.addEventListener("click", async () => {
    jogar.disabled = true;
    jogar.textContent = "Abrindo…";
    try {
      const r = await api.abrir_jogo(j);
      if (r && r.ok) {
        aviso("Abrindo " + j.nome + "…", "ok");
        // What game mode did on the way, when the profile switched it on.
        if (r.modo_jogo && r.modo_jogo.length) aviso("Modo Jogo: " + r.modo_jogo.join(" · "), "ok");
      }
      else aviso("Esse jogo não está mais na biblioteca.", "erro");
    } catch (e) {
      aviso("Não consegui abrir o jogo: " + mensagemDeErro(e), "erro");
    } finally {
      jogar.disabled = false;
      jogar.textContent = "Jogar";
    }
  });
  const manual = j.loja === "Meus jogos";
  const remover = el("button", { classe: "botao botao-secundario botao-pequeno" }, manual ? "Remover" : "Ocultar");
  remover.title = manual ? "Tirar da biblioteca" : "Não mostrar mais este jogo";
  remover.addEventListener("click", async () => {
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
      jogosLista.length ? "Nenhum jogo com esse nome." : "Nenhum jogo encontrado. Use “Adicionar jogo” para incluir um."));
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

// ---- game mode ----

const OPCOES_JOGO = [
  ["energia", "Plano de energia em alto desempenho"],
  ["game_mode", "Ligar o Modo de Jogo do Windows"],
  ["desligar_gravacao", "Desligar a gravação em segundo plano do Xbox"],
  ["fechar_apps", "Fechar os programas da lista abaixo"],
  ["dns", "Limpar o cache de DNS"],
  ["liberar_ram", "Liberar memória"],
];

let modoConfig = null;

async function carregarModoJogo() {
  if (!api) return;
  try {
    modoConfig = await api.modo_jogo_config();
    mostrarModoJogo();
  } catch (e) {
    $("modo-estado").textContent = "Não consegui ler o Modo Jogo: " + mensagemDeErro(e);
  }
}

function mostrarModoJogo() {
  const c = modoConfig;
  const estado = $("modo-estado");
  estado.textContent = c.ativo
    ? "Ligado" + (c.desde ? " desde " + new Date(c.desde * 1000).toLocaleString("pt-BR") : "")
    : "Desligado";
  estado.classList.toggle("ligado", !!c.ativo);
  $("botao-modo-jogo").textContent = c.ativo ? "Desligar Modo Jogo" : "Ligar Modo Jogo";

  const opcoes = OPCOES_JOGO.map(([chave, rotulo]) => {
    const caixa = el("input", { type: "checkbox" });
    caixa.checked = !!(c.opcoes && c.opcoes[chave]);
    caixa.addEventListener("change", () => {
      c.opcoes = { ...(c.opcoes || {}), [chave]: caixa.checked };
      salvarModoJogo();
    });
    return el("label", { classe: "opcao-jogo" }, caixa, " " + rotulo);
  });
  const comModo = el("input", { type: "checkbox" });
  comModo.checked = !!c.jogo_com_modo;
  comModo.addEventListener("change", () => {
    c.jogo_com_modo = comModo.checked;
    salvarModoJogo();
  });
  opcoes.push(el("label", { classe: "opcao-jogo" }, comModo, " Ligar o Modo Jogo ao abrir um jogo da biblioteca"));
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

async function salvarModoJogo() {
  try {
    await api.modo_jogo_salvar(modoConfig.opcoes || {}, modoConfig.fechar || [], !!modoConfig.jogo_com_modo);
  } catch (e) {
    aviso("Não consegui salvar as opções: " + mensagemDeErro(e), "erro");
  }
}

function adicionarFechar(evento) {
  evento.preventDefault();
  const campo = $("modo-novo-fechar");
  const nome = campo.value.trim();
  if (!nome || !modoConfig) return;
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
    const r = await api.modo_jogo(ligar);
    const feito = (r && r.feito) || [];
    $("modo-feito").replaceChildren(...(feito.length ? feito : ["Nada a mudar com as opções escolhidas."])
      .map((linha) => el("li", {}, linha)));
    $("modo-resultado").classList.remove("oculto");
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
