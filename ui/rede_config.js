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

  function mostrarDnsAtual(atuais) {
    const caixa = $("dns-atual");
    caixa.replaceChildren(
      atuais.length
        ? el("span", {}, "Seu PC usa agora: ", el("strong", {}, atuais.join(", ")))
        : el("span", {}, "Não consegui ler o DNS que seu PC usa agora.")
    );
  }

  function mostrarDns(r) {
    mostrarDnsAtual(r.atuais || []);
    const lista = r.resultado || [];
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
        el("td", { classe: "num" }, s.ms === null ? "sem resposta" : numero(s.ms, 1) + " ms"),
        el("td", {}, barra),
        el("td", { classe: "num" }, s.falhas ? `${s.falhas} de 8` : "—"),
        el("td", { classe: "acao-coluna" }, acaoDns(s))
      );
    });
  }

  // Where a resolver can be chosen; filled in once switching is available.
  function acaoDns() {
    return null;
  }

  $("botao-testar-dns").addEventListener("click", testarDns);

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
          {},
          el("span", { classe: "nome-processo" }, p.nome),
          p.protegido ? el("span", { classe: "etiqueta etiqueta-protegido", title: "Processo do Windows" }, "Sistema") : null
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
        if (r.erro) aviso(r.erro, "erro");
        else if (r.ok && r.falhas) aviso(`${p.nome}: ${r.feitos} processos em prioridade alta; o Windows recusou ${r.falhas}.`, "ok");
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
    preencherTabela($("lista-prioridade"), 3, lista, "Nenhum programa aberto usa mais de 150 MB de memória.", (p) =>
      el(
        "tr",
        {},
        el("td", {}, el("span", { classe: "nome-processo" }, p.nome)),
        el("td", { classe: "num" }, bytes(p.mem)),
        el("td", { classe: "acao-coluna" }, botaoPrioridade(p))
      )
    );
  }

  $("botao-atualizar-internet").addEventListener("click", () => {
    carregarInternet();
    carregarPrioridade();
  });

  aoAbrir.internet = () => {
    carregarInternet();
    carregarPrioridade();
  };

  // Connections come and go: the list follows them while it is on screen.
  setInterval(() => {
    if (api && secaoAberta("internet")) carregarInternet();
  }, 3000);
}
