"use strict";

// PC check-up and post-install programs. Uses the helpers of app.js (el, $,
// aviso, abrirSecao, pintarNota, trabalhando, mensagemDeErro, reabrirAdmin,
// aoAbrir) and avisoSecao of turbo.js; its own names stay inside one function scope.

(() => {
  // ---- check-up ----

  const SEVERIDADES = [
    ["ruim", "Problemas", (s) => s === "ruim"],
    ["aviso", "Pode melhorar", (s) => s === "aviso"],
    ["ok", "Em ordem", (s) => s === "ok" || s === "info"],
  ];

  const ROTULO_STATUS = { ruim: "Ruim", aviso: "Atenção", ok: "OK", info: "Info" };

  const avisoCheckup = (...args) => avisoSecao("aviso-checkup", ...args);

  function nivelCheckup(nota) {
    if (nota >= 85) return ["Ótimo", "O PC está bem configurado para jogar.", "var(--verde)"];
    if (nota >= 70) return ["Bom", "Alguns ajustes ainda podem render mais FPS.", "var(--ciano)"];
    if (nota >= 50) return ["Dá para melhorar", "Veja os itens em atenção logo abaixo.", "var(--amarelo)"];
    return ["Precisa de atenção", "Há problemas que pesam nos jogos. Comece pelos primeiros da lista.", "var(--vermelho)"];
  }

  let checkupRodando = false;

  async function rodarCheckup() {
    if (!api || checkupRodando) return;
    checkupRodando = true;
    const botao = $("botao-checkup");
    const lista = $("checkup-lista");
    lista.classList.add("trabalhando");
    $("checkup-titulo").textContent = "Verificando o PC…";
    $("checkup-dica").textContent = "Isso leva alguns segundos: memória, placa de vídeo, discos e configurações do Windows.";
    try {
      mostrarCheckup(await trabalhando(botao, "Verificando…", () => api.checkup()));
      botao.textContent = "Fazer check-up de novo";
    } catch (e) {
      $("checkup-titulo").textContent = "Não consegui fazer o check-up";
      $("checkup-dica").textContent = mensagemDeErro(e);
    } finally {
      lista.classList.remove("trabalhando");
      checkupRodando = false;
    }
  }

  // What an item's button does, by its action word.
  async function agir(item, botao) {
    const acao = item.acao;
    if (acao === "limpeza") return abrirSecao("limpeza");
    if (acao === "inicio2") return abrirSecao("inicializacao");
    botao.disabled = true;
    try {
      if (acao.startsWith("ms-settings:")) {
        if (!(await api.abrir_ms(acao))) aviso("O Windows não abriu essa tela de configurações.", "erro");
      } else if (acao === "nvidia") {
        if (!(await api.abrir_nvidia())) aviso("Não encontrei o NVIDIA App nem o GeForce Experience instalados.", "erro");
      } else if (acao === "energia") {
        if (!(await api.abrir_ferramenta("energia"))) aviso("O Windows não abriu as opções de energia.", "erro");
      } else if (acao.startsWith("ajuste:")) {
        await ligarAjuste(acao.slice("ajuste:".length), item, botao);
      }
    } catch (e) {
      aviso(`Não consegui fazer "${item.acao_txt}": ${mensagemDeErro(e)}`, "erro");
    } finally {
      botao.disabled = false;
    }
  }

  async function ligarAjuste(chave, item, botao) {
    botao.textContent = "Ligando…";
    const r = await api.ajuste_turbo(chave, true);
    botao.textContent = item.acao_txt;
    if (r.ok) {
      avisoCheckup("");
      aviso(`"${item.titulo}" ligado.` + (r.reiniciar ? " Reinicie o PC para valer por completo." : ""), "ok");
      rodarCheckup();
    } else if (r.erro === "admin") {
      avisoCheckup(`"${item.titulo}" vale para o PC inteiro. Reabra o Korvana como administrador para ligá-lo.`, "admin", [], true);
    } else if (r.erro) {
      avisoCheckup(`Não consegui ligar "${item.titulo}": ${r.erro}`, "erro");
    } else {
      avisoCheckup(`O Windows recusou parte de "${item.titulo}". Tente de novo como administrador.`, "erro", [], true);
    }
  }

  function itemCheckup(item) {
    const texto = el(
      "div",
      { classe: "item-inicio-texto" },
      el("div", { classe: "item-inicio-nome" }, item.titulo, el("span", { classe: "etiqueta" }, item.grupo)),
      el("div", { classe: "item-ajuste-descricao" }, item.texto)
    );
    const status = el("span", { classe: "etiqueta checkup-status checkup-" + item.status }, ROTULO_STATUS[item.status] || item.status);
    const filhos = [status, texto];
    if (item.acao) {
      const botao = el("button", { classe: "botao botao-secundario botao-pequeno" }, item.acao_txt || "Abrir");
      botao.addEventListener("click", () => agir(item, botao));
      filhos.push(botao);
    }
    return el("li", { classe: "item-inicio item-checkup" }, ...filhos);
  }

  // A check that could not run: what it would have looked at and why.
  function itemNaoVerificado(p) {
    return el(
      "li",
      { classe: "item-inicio item-checkup" },
      el("span", { classe: "etiqueta checkup-status etiqueta-nao-verificado" }, "Não verificado"),
      el(
        "div",
        { classe: "item-inicio-texto" },
        el("div", { classe: "item-inicio-nome" }, p.titulo, el("span", { classe: "etiqueta" }, p.grupo)),
        el("div", { classe: "item-ajuste-descricao" }, p.motivo)
      )
    );
  }

  // The score weighs only what was checked: a partial look never reads as a
  // clean bill. When most checks did not run there is too little for a
  // score at all; otherwise the ring itself says that its score is partial.
  function pintarCheckup(r, pulados) {
    const total = r.itens.length + pulados.length;
    const partes = (n) => (n === 1 ? "1 item ficou" : n + " itens ficaram");
    if (pulados.length * 2 > total) {
      pintarNota("checkup", null, ["Sem nota",
        `Só consegui verificar ${r.itens.length} de ${total} itens, pouco para dar uma nota: ${partes(pulados.length)} sem verificar (veja abaixo por quê).`,
        "var(--texto-suave)"]);
      $("checkup-rotulo").textContent = "sem nota";
    } else if (pulados.length) {
      pintarNota("checkup", r.nota, ["Verificação parcial",
        `A nota vale só para o que consegui verificar: ${partes(pulados.length)} sem verificar (veja abaixo).`,
        "var(--texto-suave)"]);
      $("checkup-rotulo").textContent = "nota parcial";
    } else {
      pintarNota("checkup", r.nota, nivelCheckup(r.nota));
      $("checkup-rotulo").textContent = "nota do check-up";
    }
  }

  function mostrarCheckup(r) {
    const pulados = r.nao_verificado || [];
    pintarCheckup(r, pulados);

    const bloco = (classe, nome, itens, item) =>
      el(
        "div",
        { classe: "cartao checkup-bloco checkup-bloco-" + classe },
        el("h2", {}, `${nome} (${itens.length})`),
        el("ul", { classe: "itens-inicio" }, ...itens.map(item))
      );
    const blocos = SEVERIDADES.map(([classe, nome, pertence]) => {
      const itens = r.itens.filter((i) => pertence(i.status));
      return itens.length ? bloco(classe, nome, itens, itemCheckup) : null;
    });
    // Unchecked before the passes, so that it is never lost under them.
    if (pulados.length) blocos.splice(2, 0, bloco("pulado", "Não verificado", pulados, itemNaoVerificado));
    $("checkup-lista").replaceChildren(...blocos.filter(Boolean));
  }

  $("botao-checkup").addEventListener("click", rodarCheckup);
  $("aviso-checkup-admin").addEventListener("click", reabrirAdmin);

  // ---- post-install programs ----

  let programasCarregando = false;
  let wingetPresente = false;

  const marcados = () => [...document.querySelectorAll("#lista-programas input[type=checkbox]:checked")].map((c) => c.value);

  function contarMarcados() {
    const n = marcados().length;
    const botao = $("botao-instalar-programas");
    botao.disabled = !n || !wingetPresente;
    botao.textContent = n ? `Instalar selecionados (${n})` : "Instalar selecionados";
  }

  async function carregarProgramas() {
    if (!api || programasCarregando) return;
    programasCarregando = true;
    const lista = $("lista-programas");
    lista.classList.add("trabalhando");
    avisoSecao("aviso-programas", "Verificando quais programas já estão instalados… (pode levar até um minuto e meio)");
    try {
      mostrarProgramas(await trabalhando($("botao-atualizar-programas"), "Verificando…", () => api.pos_lista()));
    } catch (e) {
      avisoSecao("aviso-programas", "Não consegui listar os programas: " + mensagemDeErro(e), "erro");
    } finally {
      lista.classList.remove("trabalhando");
      programasCarregando = false;
    }
  }

  function itemPrograma(app) {
    const caixa = el("input", { type: "checkbox", value: app.id, "aria-label": "Instalar " + app.nome });
    caixa.disabled = !wingetPresente;
    caixa.addEventListener("change", contarMarcados);
    const nome = el("div", { classe: "item-inicio-nome" }, app.nome);
    if (app.instalado) nome.append(el("span", { classe: "etiqueta checkup-ok" }, "Instalado"));
    return el(
      "li",
      { classe: "item-inicio" },
      el("label", { classe: "marcador" }, caixa),
      el("div", { classe: "item-inicio-texto" }, nome, el("div", { classe: "item-inicio-cmd" }, app.id))
    );
  }

  function mostrarProgramas(r) {
    wingetPresente = !!r.winget;
    // Off Windows the section's own notice already says why nothing installs.
    if (wingetPresente || !sistema.windows) avisoSecao("aviso-programas", "");
    else
      avisoSecao(
        "aviso-programas",
        "O winget (Gerenciador de Pacotes do Windows) não foi encontrado. Instale ou atualize o \"Instalador de Aplicativo\" pela Microsoft Store e volte aqui.",
        "admin"
      );
    $("lista-programas").replaceChildren(
      ...r.grupos.map((g) =>
        el("div", { classe: "cartao ajustes-grupo" }, el("h2", {}, g.grupo), el("ul", { classe: "itens-inicio" }, ...g.apps.map(itemPrograma)))
      )
    );
    contarMarcados();
  }

  async function instalarProgramas() {
    const ids = marcados();
    if (!ids.length) return;
    try {
      if (await trabalhando($("botao-instalar-programas"), "Abrindo o console…", () => api.pos_instalar(ids))) {
        aviso(`Abri o console que instala ${ids.length === 1 ? "1 programa" : ids.length + " programas"}, um de cada vez.`, "ok");
        for (const c of document.querySelectorAll("#lista-programas input[type=checkbox]")) c.checked = false;
      } else {
        avisoSecao("aviso-programas", "Nada foi instalado: a instalação só funciona no Windows, com programas desta lista.", "erro");
      }
    } catch (e) {
      avisoSecao("aviso-programas", "Não consegui abrir o console de instalação: " + mensagemDeErro(e), "erro");
    } finally {
      contarMarcados();
    }
  }

  $("botao-atualizar-programas").addEventListener("click", carregarProgramas);
  $("botao-instalar-programas").addEventListener("click", instalarProgramas);

  let programasLidos = false;
  aoAbrir.programas = () => {
    if (programasLidos) return;
    programasLidos = true;
    carregarProgramas();
  };
})();
