"use strict";

// Tweaks, one-click boost, preinstalled apps and game profiles. Uses the
// helpers of app.js (el, $, aviso, bytes, mensagemDeErro, reabrirAdmin, aoAbrir).

// ---- tweaks ----

const CATEGORIAS = [
  ["desempenho", "Desempenho"],
  ["privacidade", "Privacidade"],
  ["perifericos", "Periféricos"],
];

// A notice over the tweak list; `linhas` become a bullet list under the text.
function avisoAjustes(texto, tipo = "", linhas = [], admin = false) {
  const caixa = $("aviso-ajustes");
  caixa.classList.toggle("oculto", !texto);
  caixa.classList.toggle("aviso-admin", tipo === "admin");
  caixa.classList.toggle("aviso-erro", tipo === "erro");
  const corpo = el("div", {}, texto);
  if (linhas.length) corpo.append(el("ul", { classe: "aviso-lista" }, ...linhas.map((l) => el("li", {}, l))));
  $("aviso-ajustes-texto").replaceChildren(corpo);
  $("aviso-ajustes-admin").classList.toggle("oculto", !admin);
}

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

function estadoAjuste(ligado) {
  return el("span", { classe: "item-ajuste-estado" + (ligado ? " ligado" : "") }, ligado ? "Ligado" : "Desligado");
}

function chaveAjuste(item, estado) {
  const caixa = el("input", { type: "checkbox", "aria-label": item.titulo });
  caixa.checked = item.ligado;
  if (!item.pode) {
    caixa.disabled = true;
    caixa.title = "Precisa do Korvana aberto como administrador";
  }
  caixa.addEventListener("change", async () => {
    const ligar = caixa.checked;
    caixa.disabled = true;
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
  return el("label", { classe: "chave" }, caixa, el("span", { classe: "chave-trilho" }));
}

function itemAjuste(item) {
  const estado = estadoAjuste(item.ligado);
  const titulo = el("div", { classe: "item-inicio-nome item-ajuste-titulo" }, item.titulo);
  if (item.recomendado) titulo.append(el("span", { classe: "etiqueta etiqueta-recomendado" }, "Recomendado"));
  if (item.admin) titulo.append(el("span", { classe: "etiqueta etiqueta-admin" }, "Administrador"));
  if (item.reiniciar) titulo.append(el("span", { classe: "etiqueta etiqueta-reiniciar" }, "Pede reinício"));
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
