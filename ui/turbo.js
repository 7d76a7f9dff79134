"use strict";

// Tweaks, one-click boost, preinstalled apps and game profiles. Uses the
// helpers of app.js (el, $, aviso, bytes, mensagemDeErro, reabrirAdmin, aoAbrir).

// ---- tweaks ----

const CATEGORIAS = [
  ["desempenho", "Desempenho"],
  ["privacidade", "Privacidade"],
  ["perifericos", "Periféricos"],
];

// A notice over a section's list (ids `id`, `id`-texto and, when there is a
// reopen button, `id`-admin); `linhas` become a bullet list under the text.
function avisoSecao(id, texto, tipo = "", linhas = [], admin = false) {
  const caixa = $(id);
  caixa.classList.toggle("oculto", !texto);
  caixa.classList.toggle("aviso-admin", tipo === "admin");
  caixa.classList.toggle("aviso-erro", tipo === "erro");
  const corpo = el("div", {}, texto);
  if (linhas.length) corpo.append(el("ul", { classe: "aviso-lista" }, ...linhas.map((l) => el("li", {}, l))));
  $(id + "-texto").replaceChildren(corpo);
  const reabrir = $(id + "-admin");
  if (reabrir) reabrir.classList.toggle("oculto", !admin || !podeReabrir());
}

const avisoAjustes = (...args) => avisoSecao("aviso-ajustes", ...args);

let ajustesCarregando = false;

async function carregarAjustes() {
  if (!api || ajustesCarregando) return;
  ajustesCarregando = true;
  const lista = $("lista-ajustes");
  lista.classList.add("trabalhando");
  if (!lista.querySelector(".item-ajuste"))
    lista.replaceChildren(el("div", { classe: "cartao vazio" }, "Lendo o estado dos ajustes…"));
  try {
    mostrarAjustes(await api.ajustes_lista());
  } catch (e) {
    lista.replaceChildren(el("div", { classe: "cartao vazio" }, "Não consegui ler os ajustes: " + mensagemDeErro(e)));
  } finally {
    lista.classList.remove("trabalhando");
    ajustesCarregando = false;
  }
}

// Off Windows there is no state to tell: the title says why.
function estadoAjuste(ligado) {
  if (!sistema.windows) return el("span", { classe: "item-ajuste-estado" });
  return el("span", { classe: "item-ajuste-estado" + (ligado ? " ligado" : "") }, ligado ? "Ligado" : "Desligado");
}

function chaveAjuste(item, estado) {
  const chave = interruptor(item.titulo, item.ligado, async (ligar) => {
    estado.textContent = ligar ? "Aplicando…" : "Desfazendo…";
    try {
      const r = await api.ajuste_turbo(item.chave, ligar);
      if (r.ok) {
        avisoAjustes("");
        let texto = `"${item.titulo}" ${ligar ? "aplicado" : "desfeito"}.`;
        if (r.reiniciar) texto += " Reinicie o PC para valer por completo.";
        aviso(texto, "ok");
      } else if (r.erro === "admin") {
        avisoAjustes(`"${item.titulo}" vale para o PC inteiro. Reabra o Korvana como administrador para mudá-lo.`, "admin", [], true);
      } else if (r.erro === "Só no Windows") {
        avisoAjustes("Os ajustes só funcionam no Windows.", "erro");
      } else if (r.erro) {
        avisoAjustes(`Não consegui mudar "${item.titulo}": ${r.erro}`, "erro");
      } else {
        avisoAjustes(`O Windows recusou parte de "${item.titulo}". Tente de novo como administrador.`, "erro");
      }
    } catch (e) {
      avisoAjustes(`Não consegui mudar "${item.titulo}": ${mensagemDeErro(e)}`, "erro");
    }
    carregarAjustes();
  });
  const caixa = chave.querySelector("input");
  if (!sistema.windows) {
    caixa.disabled = true;
    caixa.title = "Só funciona no Windows";
  } else if (!item.pode) {
    caixa.disabled = true;
    caixa.title = "Precisa do Korvana aberto como administrador";
  }
  return chave;
}

function itemAjuste(item) {
  const estado = estadoAjuste(item.ligado);
  const titulo = el("div", { classe: "item-inicio-nome item-ajuste-titulo" }, item.titulo);
  if (item.recomendado) titulo.append(el("span", { classe: "etiqueta etiqueta-recomendado" }, "Recomendado"));
  if (item.admin) titulo.append(el("span", { classe: "etiqueta etiqueta-admin" }, "Administrador"));
  if (item.reiniciar) titulo.append(el("span", { classe: "etiqueta etiqueta-reiniciar" }, "Pede reinício"));
  if (!sistema.windows) titulo.append(etiquetaSoWindows());
  return el(
    "li",
    { classe: "item-inicio item-ajuste" },
    el("div", { classe: "item-inicio-texto" }, titulo, el("div", { classe: "item-ajuste-descricao" }, item.descricao)),
    estado,
    chaveAjuste(item, estado)
  );
}

function mostrarAjustes(itens) {
  const grupos = CATEGORIAS.map(([categoria, nome]) => {
    const daCategoria = itens.filter((i) => i.categoria === categoria);
    if (!daCategoria.length) return null;
    return el(
      "div",
      { classe: "cartao ajustes-grupo" },
      el("h2", {}, nome),
      el("ul", { classe: "itens-inicio" }, ...daCategoria.map(itemAjuste))
    );
  }).filter(Boolean);
  $("lista-ajustes").replaceChildren(...(grupos.length ? grupos : [el("div", { classe: "cartao vazio" }, "Nenhum ajuste disponível.")]));
}

async function aplicarRecomendados() {
  const botao = $("botao-recomendados");
  botao.disabled = true;
  botao.textContent = "Aplicando…";
  avisoAjustes("Aplicando os ajustes recomendados…");
  try {
    const r = await api.ajustes_recomendados();
    const linhas = [...r.feitos.map((t) => "Aplicado: " + t), ...r.pulados.map((t) => "Precisa de administrador: " + t)];
    if (!r.feitos.length && !r.pulados.length) avisoAjustes("Todos os ajustes recomendados já estavam ligados.");
    else if (r.pulados.length)
      avisoAjustes(`${r.feitos.length} aplicado(s); ${r.pulados.length} precisa(m) do Korvana como administrador.`, "admin", linhas, true);
    else avisoAjustes(`${r.feitos.length} ajuste(s) aplicado(s).`, "", linhas);
  } catch (e) {
    avisoAjustes("Não consegui aplicar os recomendados: " + mensagemDeErro(e), "erro");
  } finally {
    botao.disabled = false;
    botao.textContent = "Aplicar recomendados";
    carregarAjustes();
  }
}

$("botao-atualizar-ajustes").addEventListener("click", carregarAjustes);
$("botao-recomendados").addEventListener("click", aplicarRecomendados);
$("aviso-ajustes-admin").addEventListener("click", reabrirAdmin);
aoAbrir.otimizacoes = carregarAjustes;

// ---- preinstalled apps ----

const avisoApps = (...args) => avisoSecao("aviso-apps", ...args);

let appsCarregando = false;
let removendoApps = false;

function appsMarcados() {
  return [...document.querySelectorAll("#lista-apps input[type=checkbox]:checked")].map((c) => c.value);
}

function atualizarBotaoRemover() {
  const botao = $("botao-remover-apps");
  const n = appsMarcados().length;
  botao.disabled = removendoApps || n === 0;
  botao.classList.remove("confirmar");
  botao.textContent = n ? `Remover selecionados (${n})` : "Remover selecionados";
}

async function carregarApps() {
  if (!api || appsCarregando || removendoApps) return;
  appsCarregando = true;
  $("lista-apps").replaceChildren(el("li", { classe: "vazio" }, "Procurando os apps instalados… (pode levar alguns segundos)"));
  try {
    mostrarApps(await api.debloat_lista());
  } catch (e) {
    $("lista-apps").replaceChildren(el("li", { classe: "vazio" }, "Não consegui listar os apps: " + mensagemDeErro(e)));
  } finally {
    appsCarregando = false;
    atualizarBotaoRemover();
  }
}

function mostrarApps(apps) {
  // Off Windows there are no Store apps to read: not checked, as the startup
  // list says, never an empty list.
  if (!sistema.windows) {
    $("lista-apps").replaceChildren(linhaNaoVerificada(
      "Os apps pré-instalados são lidos da Microsoft Store do Windows: neste sistema não há o que verificar."));
    return;
  }
  if (!apps.length) {
    $("lista-apps").replaceChildren(el("li", { classe: "vazio" }, "Nenhum dos apps da lista está instalado."));
    return;
  }
  $("lista-apps").replaceChildren(
    ...apps.map((app) => {
      const caixa = el("input", { type: "checkbox", value: app.pacote, "aria-label": "Remover " + app.nome });
      caixa.checked = app.recomendado;
      caixa.addEventListener("change", atualizarBotaoRemover);
      const nome = el("div", { classe: "item-inicio-nome" }, app.nome);
      if (app.recomendado) nome.append(el("span", { classe: "etiqueta etiqueta-recomendado" }, "Recomendado remover"));
      return el(
        "li",
        { classe: "item-inicio" },
        el("label", { classe: "marcador" }, caixa),
        el("div", { classe: "item-inicio-texto" }, nome, el("div", { classe: "item-inicio-cmd" }, app.pacote))
      );
    })
  );
}

// First click asks for confirmation; the second, within a few seconds, removes.
async function removerApps() {
  const botao = $("botao-remover-apps");
  const pacotes = appsMarcados();
  if (!pacotes.length) return;
  if (!botao.classList.contains("confirmar")) {
    botao.classList.add("confirmar");
    botao.textContent = `Confirmar remoção de ${pacotes.length}`;
    setTimeout(() => {
      if (!removendoApps) atualizarBotaoRemover();
    }, 5000);
    return;
  }
  removendoApps = true;
  botao.disabled = true;
  botao.classList.remove("confirmar");
  botao.textContent = "Removendo…";
  $("lista-apps").classList.add("trabalhando");
  avisoApps(`Removendo ${pacotes.length} app(s)… cada um pode levar até dois minutos.`);
  try {
    const r = await api.debloat_remover(pacotes);
    const linhas = [...r.removidos.map((p) => "Removido: " + p), ...r.falhas.map((p) => "Não foi possível remover: " + p)];
    avisoApps(`${r.removidos.length} removido(s), ${r.falhas.length} com falha.`, r.falhas.length ? "erro" : "", linhas);
  } catch (e) {
    avisoApps("Não consegui remover os apps: " + mensagemDeErro(e), "erro");
  } finally {
    removendoApps = false;
    $("lista-apps").classList.remove("trabalhando");
    carregarApps();
  }
}

$("botao-atualizar-apps").addEventListener("click", carregarApps);
$("botao-remover-apps").addEventListener("click", removerApps);
aoAbrir.apps = carregarApps;

// ---- one-click boost ----

async function fazerBoost() {
  const botao = $("botao-boost");
  botao.disabled = true;
  botao.textContent = "Turbinando…";
  avisoSecao("aviso-boost", "Ligando o Modo Jogo, limpando e liberando memória… leva alguns segundos.");
  try {
    const r = await api.boost();
    const linhas = [...r.feito, "Memória liberada: " + bytes(r.ram_livre_ganha), "Memória em uso agora: " + numero(r.ram_pct, 1) + "%"];
    avisoSecao("aviso-boost", "Boost feito.", "", linhas);
  } catch (e) {
    avisoSecao("aviso-boost", "O boost parou no meio: " + mensagemDeErro(e), "erro");
  } finally {
    botao.disabled = false;
    botao.textContent = "Boost";
  }
}

$("botao-boost").addEventListener("click", fazerBoost);

// ---- game profiles ----

const OPCOES_PERFIL = ["modo_jogo", "prioridade", "gpu_alta", "sem_otimizacao_tela_cheia"];
let jogoDoPerfil = null;

function erroPerfil(texto) {
  $("perfil-erro").textContent = texto;
  $("perfil-erro").classList.toggle("oculto", !texto);
}

// Opens the profile editor of a game record as the library gave it.
async function abrirPerfil(jogo) {
  jogoDoPerfil = jogo;
  const janela = $("perfil-janela");
  $("perfil-titulo").textContent = "Perfil de " + (jogo.nome || "jogo");
  erroPerfil("");
  const form = $("perfil-form");
  form.classList.add("trabalhando");
  $("perfil-exe").value = "Procurando o executável…";
  if (!janela.open) janela.showModal();
  try {
    const p = await api.perfil_ler(jogo);
    for (const op of OPCOES_PERFIL) $("perfil-" + op).checked = p[op] === true;
    $("perfil-exe").value = typeof p.exe === "string" ? p.exe : "";
    $("perfil-sugerido").classList.toggle("oculto", p.exe_sugerido !== true);
  } catch (e) {
    $("perfil-exe").value = "";
    erroPerfil("Não consegui ler o perfil: " + mensagemDeErro(e));
  } finally {
    form.classList.remove("trabalhando");
  }
}

async function salvarPerfil(evento) {
  evento.preventDefault();
  if (!jogoDoPerfil) return;
  const perfil = { exe: $("perfil-exe").value.trim() };
  for (const op of OPCOES_PERFIL) perfil[op] = $("perfil-" + op).checked;
  const botao = $("perfil-salvar");
  botao.disabled = true;
  botao.textContent = "Salvando…";
  try {
    const r = await api.perfil_salvar(jogoDoPerfil.id, perfil);
    if (r === true) {
      $("perfil-janela").close();
      aviso(`Perfil de ${jogoDoPerfil.nome || "jogo"} salvo.`, "ok");
    } else erroPerfil(r && r.erro ? r.erro : "Não consegui salvar o perfil.");
  } catch (e) {
    erroPerfil("Não consegui salvar o perfil: " + mensagemDeErro(e));
  } finally {
    botao.disabled = false;
    botao.textContent = "Salvar";
  }
}

async function escolherExePerfil() {
  try {
    const caminho = await api.escolher_exe();
    if (caminho) {
      $("perfil-exe").value = caminho;
      $("perfil-sugerido").classList.add("oculto");
    }
  } catch (e) {
    erroPerfil("Não consegui abrir a janela de arquivos: " + mensagemDeErro(e));
  }
}

$("perfil-form").addEventListener("submit", salvarPerfil);
$("perfil-cancelar").addEventListener("click", () => $("perfil-janela").close());
$("perfil-escolher").addEventListener("click", escolherExePerfil);
$("perfil-exe").addEventListener("input", () => $("perfil-sugerido").classList.add("oculto"));

// A "Perfil" button for a game card of the library.
function botaoPerfil(jogo) {
  return el("button", { classe: "botao botao-secundario botao-pequeno", type: "button", onclick: () => abrirPerfil(jogo) }, "Perfil");
}
