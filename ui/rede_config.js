"use strict";

// One block of its own, so that its names never meet another page script's.
{

  // ---- network configuration: DNS benchmark, programs on the internet, priority ----

  // A table body's single row with a message across every column.
  function linhaUnica(colunas, texto) {
    return el("tr", {}, el("td", { colspan: String(colunas), classe: "vazio" }, texto));
  }

  // Fills a table body with one row per entry, or with the message for an empty list.
  function preencherTabela(corpo, colunas, lista, vazio, linha) {
    corpo.replaceChildren(...(lista.length ? lista.map(linha) : [linhaUnica(colunas, vazio)]));
  }

  // The same row with a spinner, for a call that takes seconds.
  const linhaCarregando = (colunas, texto) => linhaUnica(colunas, el("span", { classe: "carregando" }, texto));

  // ---- DNS ----

  let dnsTestando = false;

  async function testarDns() {
    if (dnsTestando) return;
    dnsTestando = true;
    const botao = $("botao-testar-dns");
    botao.disabled = true;
    botao.textContent = "Testando…";
    $("lista-dns").replaceChildren(linhaCarregando(5, "Medindo os servidores de DNS, todos ao mesmo tempo. Isso pode levar até meio minuto…"));
    try {
      mostrarDns(await api.dns_testar());
    } catch (e) {
      $("lista-dns").replaceChildren(linhaUnica(5, "Não consegui testar os servidores de DNS: " + mensagemDeErro(e)));
    } finally {
      dnsTestando = false;
      botao.disabled = false;
      botao.textContent = "Testar de novo";
    }
  }

  // Off Windows the DNS in use is not read: not checked, never a failure.
  function mostrarDnsAtual(atuais) {
    const caixa = $("dns-atual");
    if (!sistema.windows)
      caixa.replaceChildren(etiquetaNaoVerificado(),
        el("span", {}, "O DNS que o PC usa é lido das placas de rede do Windows: neste sistema não há o que verificar."));
    else
      caixa.replaceChildren(
        atuais.length
          ? el("span", {}, "Seu PC usa agora: ", el("strong", {}, atuais.join(", ")))
          : el("span", {}, "Não consegui ler o DNS que seu PC usa agora.")
      );
  }

  // When not one server answered, the PC has no way out to the internet.
  function avisoDns(texto) {
    const caixa = $("aviso-dns");
    caixa.textContent = texto;
    caixa.classList.toggle("oculto", !texto);
  }

  function mostrarDns(r) {
    mostrarDnsAtual(r.atuais || []);
    const lista = r.resultado || [];
    avisoDns(lista.length && lista.every((s) => s.ms === null)
      ? wifiInteiro("Nenhum servidor de DNS respondeu: o PC parece estar sem conexão com a internet. Confira o cabo ou o Wi-Fi e teste de novo.")
      : "");
    const maior = Math.max(1, ...lista.filter((s) => s.ms !== null).map((s) => s.ms));
    const melhor = lista.length && lista[0].ms !== null ? lista[0] : null;
    preencherTabela($("lista-dns"), 5, lista, "Nenhum servidor foi medido.", (s) => {
      const etiquetas = el("span", { classe: "etiquetas" });
      if (s === melhor) etiquetas.append(el("span", { classe: "etiqueta etiqueta-melhor" }, "Mais rápido"));
      if (s.atual) etiquetas.append(el("span", { classe: "etiqueta etiqueta-atual" }, "Atual"));
      const barra = el("div", { classe: "barra dns-barra" + (s === melhor ? " melhor" : "") }, el("div", { classe: "barra-cheia" }));
      barra.firstChild.style.width = s.ms === null ? "0%" : Math.max(2, (100 * s.ms) / maior) + "%";
      return el(
        "tr",
        {},
        el(
          "td",
          {},
          el("span", { classe: "nome-processo" }, s.nome),
          etiquetas,
          el("div", { classe: "dns-enderecos" }, s.s ? `${s.p} · ${s.s}` : s.p)
        ),
        el("td", { classe: "num" }, s.ms === null ? "sem resposta" : comUnidade(numero(s.ms, 1), "ms")),
        el("td", { classe: "coluna-barra" }, barra),
        el("td", { classe: "num" }, s.falhas ? `${s.falhas} de 8` : "—"),
        el("td", { classe: "acao-coluna" }, acaoDns(s))
      );
    });
  }

  // What a switch of the DNS servers answered, told to the user.
  function avisarTrocaDns(r, feito) {
    if (r.ok) aviso(feito, "ok");
    else if (r.erro === "admin")
      aviso("Trocar o DNS precisa do Korvana aberto como administrador." + (podeReabrir() ? " Use \"Reabrir como administrador\"." : ""), "erro");
    else aviso(r.erro || "O Windows não trocou o DNS.", "erro");
  }

  // Only a server that answered, on a system where the DNS can be changed.
  function acaoDns(s) {
    if (s.ms === null || !sistema.windows) return null;
    const b = el("button", { classe: "botao botao-pequeno" }, "Usar este");
    b.addEventListener("click", async () => {
      b.disabled = true;
      b.textContent = "Trocando…";
      try {
        avisarTrocaDns(await api.dns_usar(s.p, s.s), `Pronto! Seu PC agora usa o DNS ${s.nome}.`);
      } catch (e) {
        aviso("Não consegui trocar o DNS: " + mensagemDeErro(e), "erro");
      } finally {
        b.disabled = false;
        b.textContent = "Usar este";
      }
    });
    return b;
  }

  $("botao-testar-dns").addEventListener("click", testarDns);

  $("botao-dns-automatico").addEventListener("click", async () => {
    try {
      const r = await trabalhando($("botao-dns-automatico"), "Voltando…", () => api.dns_automatico());
      avisarTrocaDns(r, "Pronto! O DNS voltou a ser o automático da sua rede.");
    } catch (e) {
      aviso("Não consegui voltar ao DNS automático: " + mensagemDeErro(e), "erro");
    }
  });

  // ---- network tweaks and repair ----

  const AJUSTES_REDE = [
    ["nagle", "Resposta imediata do TCP", "Desliga o algoritmo de Nagle e a espera para confirmar pacotes em todas as placas de rede. Vale depois de reiniciar."],
    ["limite", "Sem limite de rede multimídia", "Tira o freio que o Windows põe na rede enquanto toca áudio ou vídeo e reserva menos processador para tarefas de fundo."],
    ["p2p", "Sem compartilhar atualizações", "Impede o Windows de enviar atualizações para outros PCs pela sua internet."],
  ];

  async function carregarAjustesRede() {
    if (!api) return;
    try {
      mostrarAjustesRede(await api.ajustes_status());
    } catch (e) {
      $("lista-ajustes-rede").replaceChildren(el("li", { classe: "vazio" }, "Não consegui ler os ajustes de rede: " + mensagemDeErro(e)));
    }
  }

  function chaveAjusteRede(nome, rotulo, ligado) {
    const chave = interruptor(rotulo, ligado, async (ligar) => {
      try {
        const r = await api.ajuste(nome, ligar);
        if (r.erro === "admin")
          aviso("Os ajustes de rede precisam do Korvana aberto como administrador." + (podeReabrir() ? " Use \"Reabrir como administrador\"." : ""), "erro");
        else if (r.erro) aviso(r.erro, "erro");
        else if (!r.ok) aviso(ligar ? `O Windows não deixou aplicar tudo de "${rotulo}".` : `O Windows não deixou desfazer tudo de "${rotulo}"; o que havia antes continua guardado.`, "erro");
        else aviso(`${rotulo}: ${ligar ? "aplicado" : "desfeito"}.${r.reiniciar ? " Reinicie o PC para valer." : ""}`, "ok");
      } catch (e) {
        aviso(`Não consegui mudar "${rotulo}": ${mensagemDeErro(e)}`, "erro");
      } finally {
        carregarAjustesRede();
      }
    });
    if (!sistema.windows) {
      const caixa = chave.querySelector("input");
      caixa.disabled = true;
      caixa.title = "Só funciona no Windows";
    }
    return chave;
  }

  function mostrarAjustesRede(r) {
    $("aviso-rede-admin").classList.toggle("oculto", !!r.admin || !sistema.windows);
    const salvos = r.salvos || [];
    $("lista-ajustes-rede").replaceChildren(
      ...AJUSTES_REDE.map(([nome, rotulo, texto]) =>
        el(
          "li",
          { classe: "item-inicio" },
          el(
            "div",
            { classe: "item-inicio-texto" },
            el(
              "div",
              { classe: "item-inicio-nome" },
              rotulo,
              sistema.windows
                ? el("span", { classe: "etiqueta" + (r[nome] ? " etiqueta-melhor" : "") }, r[nome] ? "Ativo" : "Desligado")
                : etiquetaSoWindows(),
              salvos.includes(nome) ? el("span", { classe: "etiqueta", title: "Os valores de antes estão guardados para desfazer" }, "Dá para desfazer") : null
            ),
            el("div", { classe: "item-ajuste-descricao" }, texto)
          ),
          chaveAjusteRede(nome, rotulo, !!r[nome])
        )
      )
    );
  }

  let confirmarReparo = null;

  $("botao-reparar-rede").addEventListener("click", async () => {
    const b = $("botao-reparar-rede");
    // First click asks, second click within 4 seconds runs.
    if (!confirmarReparo) {
      b.textContent = "Confirmar? A internet cai por alguns segundos";
      confirmarReparo = setTimeout(() => {
        confirmarReparo = null;
        b.textContent = "Reparar rede";
      }, 4000);
      return;
    }
    clearTimeout(confirmarReparo);
    confirmarReparo = null;
    b.disabled = true;
    b.textContent = "Abrindo…";
    try {
      if (await api.reparar_rede()) aviso("O reparo está rodando na janela que abriu. Reinicie o PC quando ele terminar.", "ok");
      else aviso("O reparo não foi aberto: o Windows não deu permissão de administrador.", "erro");
    } catch (e) {
      aviso("Não consegui abrir o reparo da rede: " + mensagemDeErro(e), "erro");
    } finally {
      b.disabled = false;
      b.textContent = "Reparar rede";
    }
  });

  $("aviso-rede-botao").addEventListener("click", reabrirAdmin);
  aoAbrir.rede = carregarAjustesRede;

  // ---- programs on the internet ----

  // A loader for a table that one bridge call fills; a call still under way
  // is not asked again.
  function carregadorDeTabela(corpoId, colunas, falha, buscar, mostrar) {
    let carregando = false;
    return async () => {
      if (!api || carregando) return;
      carregando = true;
      try {
        mostrar(await buscar());
      } catch (e) {
        $(corpoId).replaceChildren(linhaUnica(colunas, falha + mensagemDeErro(e)));
      } finally {
        carregando = false;
      }
    };
  }

  const carregarInternet = carregadorDeTabela("lista-internet", 3, "Não consegui listar as conexões: ", () => api.apps_na_internet(), (l) => mostrarInternet(l));

  function mostrarInternet(lista) {
    preencherTabela($("lista-internet"), 3, lista, "Nenhum programa está conectado à internet agora.", (p) =>
      el(
        "tr",
        {},
        el(
          "td",
          { classe: "longo" },
          el("span", { classe: "nome-processo" }, p.nome),
          p.protegido ? etiquetaProtegido() : null
        ),
        el("td", { classe: "num" }, String(p.conexoes)),
        el("td", { classe: "num" }, bytes(p.io))
      )
    );
  }

  // ---- priority ----

  const carregarPrioridade = carregadorDeTabela("lista-prioridade", 3, "Não consegui listar os processos: ", () => api.processos_prioridade(), (l) => mostrarPrioridade(l));

  function botaoPrioridade(p) {
    const b = el("button", { classe: "botao botao-pequeno" }, "Prioridade alta");
    b.addEventListener("click", async () => {
      b.disabled = true;
      b.textContent = "Aplicando…";
      try {
        const r = await api.prioridade_alta(p.nome);
        if (r.ok && r.falhas) aviso(`${p.nome}: ${r.feitos} processos em prioridade alta; o Windows recusou ${r.falhas}.`, "ok");
        else if (r.ok) aviso(`${p.nome} agora roda com prioridade alta.`, "ok");
        else if (r.falhas) aviso(`O Windows não deixou mudar a prioridade de ${p.nome}. Tente como administrador.`, "erro");
        else aviso(`${p.nome} já foi fechado.`);
      } catch (e) {
        aviso(`Não consegui mudar a prioridade de ${p.nome}: ${mensagemDeErro(e)}`, "erro");
      } finally {
        b.disabled = false;
        b.textContent = "Prioridade alta";
      }
    });
    return b;
  }

  function mostrarPrioridade(lista) {
    preencherTabela($("lista-prioridade"), 3, lista, `Nenhum programa aberto usa mais de ${comUnidade(150, "MB")} de memória.`, (p) =>
      el(
        "tr",
        {},
        el("td", { classe: "longo" }, el("span", { classe: "nome-processo" }, p.nome)),
        el("td", { classe: "num" }, bytes(p.mem)),
        el("td", { classe: "acao-coluna" }, botaoPrioridade(p))
      )
    );
  }

  $("botao-atualizar-internet").addEventListener("click", () => {
    carregarInternet();
    carregarPrioridade();
  });

  aoAbrir.internet = carregarPrioridade;

  // Connections come and go: the list follows them while it is on screen.
  repetirNaSecao("internet", 3000, carregarInternet);
}
