"use strict";

// The "Overlay" section: opens and closes the in-game overlay, shows what its
// readouts need, and fetches the frame-time tool. Uses the helpers of app.js
// (el, $, aviso, mensagemDeErro, trabalhando, reabrirAdmin,
// repetirNaSecao) and avisoSecao of turbo.js; its own names stay inside one
// function scope.

(() => {
  let estado = null;
  let lendo = false;
  // Whether the notice on screen is about the overlay that is open: it goes
  // once the overlay is found closed, however it closed (its own ×, too).
  let avisoDoAberto = false;
  const avisoOverlay = (texto, tipo, doAberto = false) => {
    avisoDoAberto = doAberto && !!texto;
    avisoSecao("aviso-overlay", texto, tipo);
  };

  // An overlay opened without its frame rate: what to do about it, where
  // something can be done.
  const AVISO_SEM_FPS = () => sistema.windows
    ? ["O overlay abriu sem o FPS. Veja abaixo o que falta; depois feche e abra o overlay de novo.", "admin"]
    : ["O overlay abriu sem o FPS: o PresentMon, que mede o FPS, só roda no Windows. O resto aparece normalmente.", ""];

  // One line of the requirements list: a dot, a title and a plain explanation.
  function requisito(ok, titulo, texto) {
    return el(
      "li",
      { classe: "overlay-requisito" },
      el("span", { classe: "ponto " + (ok ? "sim" : "nao") }),
      el("div", {}, el("div", { classe: "overlay-requisito-titulo" }, titulo), el("div", { classe: "overlay-requisito-texto" }, texto))
    );
  }

  function mostrarEstado(e) {
    estado = e;
    if (!e.aberto && avisoDoAberto) avisoOverlay("");
    const botao = $("botao-overlay");
    if (!botao.disabled) botao.textContent = e.aberto ? "Fechar overlay" : "Abrir overlay";
    $("overlay-situacao").textContent = e.aberto
      ? e.fps ? "O overlay está aberto e medindo o FPS." : "O overlay está aberto, sem o FPS."
      : "O overlay está fechado.";
    const fps = sistema.windows
      ? [
          requisito(
            e.presentmon,
            e.presentmon ? "PresentMon baixado" : "PresentMon não baixado",
            "O FPS, o tempo de quadro e o 1% low vêm do PresentMon, uma ferramenta gratuita da Intel. Baixe-o aqui embaixo."
          ),
          requisito(
            e.admin,
            e.admin ? "Rodando como administrador" : "Sem permissão de administrador",
            "O PresentMon só lê os quadros do jogo com o Korvana aberto como administrador."
          ),
        ]
      : [requisito(false, "Sem FPS neste sistema", "O FPS, o tempo de quadro e o 1% low vêm do PresentMon, que só roda no Windows.")];
    $("overlay-requisitos").replaceChildren(
      requisito(true, "Processador, memória e ping", "Aparecem sempre, em qualquer PC."),
      ...fps,
      requisito(
        e.nvidia,
        e.nvidia ? "Placa NVIDIA encontrada" : "Placa NVIDIA não encontrada",
        "Uso, temperatura, clock e memória da placa de vídeo precisam de uma placa NVIDIA com o nvidia-smi, que vem com o driver da NVIDIA."
      )
    );
    $("overlay-admin").classList.toggle("oculto", e.admin || !podeReabrir());
  }

  // A reading begun before the overlay was last opened or closed here tells
  // of the overlay before that: it is dropped and the state read again, as
  // it is when a reading is asked for while one runs.
  let mudancas = 0;
  let lerDeNovo = false;

  async function carregarEstado() {
    if (!api) return;
    if (lendo) {
      lerDeNovo = true;
      return;
    }
    lendo = true;
    try {
      do {
        lerDeNovo = false;
        const antes = mudancas;
        try {
          const e = await api.overlay_estado();
          if (antes === mudancas) mostrarEstado(e);
          else lerDeNovo = true;
        } catch (e) {
          $("overlay-situacao").textContent = "Não consegui ler o estado do overlay: " + mensagemDeErro(e);
        }
      } while (lerDeNovo);
    } finally {
      lendo = false;
    }
  }

  async function alternarOverlay() {
    const botao = $("botao-overlay");
    const abrir = !(estado && estado.aberto);
    let aberto = !abrir;
    try {
      await trabalhando(botao, abrir ? "Abrindo…" : "Fechando…", async () => {
        if (!abrir) return api.overlay_fechar();
        const r = await api.overlay_abrir();
        if ("fps" in r && !r.fps) avisoOverlay(...AVISO_SEM_FPS(), true);
        else avisoOverlay("");
      });
      if (!abrir) avisoOverlay("");
      aberto = abrir;
    } catch (e) {
      avisoOverlay(`Não consegui ${abrir ? "abrir" : "fechar"} o overlay: ${mensagemDeErro(e)}`, "erro");
    }
    botao.textContent = aberto ? "Fechar overlay" : "Abrir overlay";
    mudancas++;
    await carregarEstado();
  }

  async function baixarPresentMon() {
    const resultado = $("presentmon-resultado");
    resultado.className = "carregando";
    resultado.textContent = "Baixando a versão mais recente e conferindo a assinatura da Intel…";
    try {
      const r = await trabalhando($("botao-presentmon"), "Baixando…", () => api.overlay_baixar_presentmon());
      resultado.className = r.ok ? "overlay-ok" : "overlay-erro";
      if (!r.ok) resultado.textContent = explicarErro(r.erro);
      else {
        resultado.textContent = r.versao ? `PresentMon ${r.versao} baixado.` : "PresentMon baixado.";
        if (estado && estado.aberto && !estado.fps) resultado.textContent += " Feche e abra o overlay para ver o FPS.";
        aviso("PresentMon baixado.", "ok");
      }
    } catch (e) {
      resultado.className = "overlay-erro";
      resultado.textContent = "Não consegui baixar o PresentMon: " + mensagemDeErro(e);
    }
    await carregarEstado();
  }

  $("botao-overlay").addEventListener("click", alternarOverlay);
  $("botao-presentmon").addEventListener("click", baixarPresentMon);
  $("overlay-admin").addEventListener("click", reabrirAdmin);
  // The overlay can close by itself (its own button, the taskbar): keep up while on screen.
  repetirNaSecao("overlay", 3000, carregarEstado);
})();
