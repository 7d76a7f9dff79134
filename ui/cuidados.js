"use strict";

// Cleanup, disks with their SMART health, and maintenance (drivers, program
// updates, repair, restore point, Explorer, shutdown timer, Windows tools).
// Uses the helpers of app.js (el, $, aviso, bytes, numero, mensagemDeErro,
// trabalhando, reabrirAdmin, aoAbrir); its own names stay inside one function scope.

(() => {
  const vazio = (texto, colunas) =>
    colunas ? el("tr", {}, el("td", { colspan: String(colunas), classe: "vazio" }, texto)) : el("li", { classe: "vazio" }, texto);

  // ---- cleanup ----

  let analise = null;

  async function analisarLimpeza() {
    if (!api) return;
    const lista = $("limpeza-pastas");
    lista.replaceChildren(vazio("Medindo as pastas temporárias e a lixeira…"));
    $("limpeza-cartoes").classList.add("trabalhando");
    try {
      analise = await trabalhando($("botao-analisar"), "Analisando…", () => api.analisar_limpeza());
      mostrarAnalise(analise);
    } catch (e) {
      lista.replaceChildren(vazio("Não consegui analisar: " + mensagemDeErro(e)));
    } finally {
      $("limpeza-cartoes").classList.remove("trabalhando");
    }
  }

  function mostrarAnalise(r) {
    $("limpeza-temp").textContent = bytes(r.temp_total);
    // Off Windows there is no recycle bin to read: not an empty one (its card says why).
    $("limpeza-lixeira").textContent = sistema.windows ? bytes(r.lixeira) : "—";
    const lista = $("limpeza-pastas");
    if (!r.temp.length) return lista.replaceChildren(vazio("Nenhuma pasta temporária encontrada."));
    lista.replaceChildren(
      ...r.temp.map((p) =>
        el("li", { classe: "item-inicio" },
          el("div", { classe: "item-inicio-nome" }, el("span", { classe: "caminho" }, p.pasta)),
          el("span", { classe: "tamanho" }, bytes(p.tamanho)))
      )
    );
  }

  async function limparSelecionados() {
    const temp = $("limpar-temp").checked;
    const lixeira = $("limpar-lixeira").checked;
    const dns = $("limpar-dns").checked;
    if (!temp && !lixeira && !dns) return aviso("Escolha ao menos um item para limpar.", "erro");
    try {
      const r = await trabalhando($("botao-limpar"), "Limpando…", () => api.limpar(temp, lixeira, dns));
      const partes = [];
      if (temp) partes.push(`${bytes(r.temp)} de arquivos temporários`);
      if (lixeira) partes.push(r.lixeira ? `${bytes(r.lixeira)} da lixeira` : "a lixeira não foi esvaziada (ou já estava vazia)");
      if (dns) partes.push(r.dns ? "cache de DNS limpo" : "o cache de DNS não foi limpo");
      $("limpeza-resultado").textContent = "Liberado: " + partes.join(" · ") + ".";
      $("limpeza-resultado").classList.remove("oculto");
      aviso(`Limpeza feita: ${bytes(r.temp + r.lixeira)} liberados.`, "ok");
      analisarLimpeza();
    } catch (e) {
      aviso("A limpeza falhou: " + mensagemDeErro(e), "erro");
    }
  }

  async function limparDns() {
    try {
      const ok = await trabalhando($("botao-dns"), "Limpando…", () => api.limpar_dns());
      aviso(ok ? "Cache de DNS limpo." : "Não consegui limpar o cache de DNS (só funciona no Windows).", ok ? "ok" : "erro");
    } catch (e) {
      aviso("Não consegui limpar o cache de DNS: " + mensagemDeErro(e), "erro");
    }
  }

  $("botao-analisar").addEventListener("click", analisarLimpeza);
  $("botao-limpar").addEventListener("click", limparSelecionados);
  $("botao-dns").addEventListener("click", limparDns);
  aoAbrir.limpeza = () => {
    if (!analise) analisarLimpeza();
  };

  // ---- disks and SMART ----

  const CRITICOS = new Set(["05", "BB", "C4", "C5", "C6"]);
  let discosCarregando = false;

  function classeSaude(texto) {
    if (texto === "Saudável" || texto === "Bom") return "saude-boa";
    if (texto === "Atenção") return "saude-atencao";
    if (texto === "Com defeito" || texto === "Ruim") return "saude-ruim";
    return "";
  }

  async function carregarDiscos() {
    if (!api || discosCarregando) return;
    discosCarregando = true;
    $("lista-discos").replaceChildren(el("div", { classe: "cartao vazio" }, "Lendo os discos… isso pode levar alguns segundos."));
    $("lista-discos").classList.add("trabalhando");
    try {
      mostrarDiscos(await trabalhando($("botao-atualizar-discos"), "Lendo…", () => api.discos()));
    } catch (e) {
      $("lista-discos").replaceChildren(el("div", { classe: "cartao vazio" }, "Não consegui ler os discos: " + mensagemDeErro(e)));
    } finally {
      $("lista-discos").classList.remove("trabalhando");
      discosCarregando = false;
    }
  }

  function ficha(nome, valor) {
    return el("div", {}, el("dt", {}, nome), el("dd", {}, valor === null || valor === undefined || valor === "" ? "—" : String(valor)));
  }

  function cartaoDisco(d, temSmart) {
    const acoes = el("div", { classe: "acoes" });
    if (temSmart) {
      const b = el("button", { classe: "botao botao-secundario botao-pequeno" }, "Ver SMART");
      b.addEventListener("click", () => abrirSmart(d, b));
      acoes.append(b);
    }
    return el("div", { classe: "cartao disco" },
      el("div", { classe: "disco-topo" },
        el("div", {},
          el("div", { classe: "disco-nome" }, d.nome || "Disco " + d.numero),
          el("div", { classe: "disco-tipo" }, `${d.tipo_txt} · ${bytes(d.tamanho)}`)),
        el("span", { classe: "etiqueta " + classeSaude(d.saude_txt) }, d.saude_txt)),
      el("dl", { classe: "fichas fichas-disco" },
        ficha("Temperatura", d.temperatura !== null ? comUnidade(d.temperatura, "°C") : null),
        ficha("Horas ligado", d.horas !== null ? numero(d.horas) : null),
        ficha("Desgaste", d.desgaste !== null ? d.desgaste + "%" : null),
        ficha("Erros de leitura", d.leitura_erros),
        ficha("Erros de escrita", d.escrita_erros),
        ficha("Estado", d.status)),
      acoes);
  }

  function mostrarDiscos(r) {
    const lista = $("lista-discos");
    const cartoes = r.fisicos.map((d) => cartaoDisco(d, r.smartctl));
    if (!cartoes.length)
      cartoes.push(el("div", { classe: "cartao vazio" },
        sistema.windows ? "O Windows não listou nenhum disco físico." : "Os discos físicos e a saúde deles só aparecem no Windows."));
    lista.replaceChildren(...cartoes);

    const semFerramenta = !r.smartctl;
    $("aviso-smartctl").classList.toggle("oculto", !semFerramenta || !sistema.windows);
    $("aviso-discos-admin").classList.toggle("oculto", r.admin || !sistema.windows);

    const io = r.io || {};
    $("lista-particoes").replaceChildren(
      ...(r.particoes.length
        ? r.particoes.map((p) =>
            el("tr", {},
              el("td", { classe: "longo" }, p.letra),
              el("td", {}, p.fs),
              el("td", { classe: "num" }, bytes(p.total)),
              el("td", { classe: "num" }, bytes(p.livre)),
              el("td", { classe: "num" },
                el("div", { classe: "barra barra-tabela" }, el("div", { classe: "barra-cheia" + (p.pct >= 90 ? " alto" : ""), style: `width:${Math.min(100, p.pct)}%` })),
                numero(p.pct, 1) + "%")))
        : [vazio("Nenhuma partição encontrada.", 5)])
    );
    const nomes = Object.keys(io);
    $("lista-io").replaceChildren(
      ...(nomes.length
        ? nomes.map((n) => el("tr", {}, el("td", { classe: "longo" }, n), el("td", { classe: "num" }, bytes(io[n].lido)), el("td", { classe: "num" }, bytes(io[n].escrito))))
        : [vazio("Sem contadores de leitura e escrita.", 3)])
    );
  }

  async function instalarSmart() {
    try {
      const ok = await trabalhando($("botao-instalar-smart"), "Abrindo…", () => api.instalar_smartmontools());
      aviso(ok ? "Instalação aberta numa janela do Windows. Quando terminar, clique em Atualizar." : "Não consegui abrir a instalação (só funciona no Windows).", ok ? "ok" : "erro");
    } catch (e) {
      aviso("Não consegui abrir a instalação: " + mensagemDeErro(e), "erro");
    }
  }

  // The panel shows one disk: the last one clicked. An answer for a disk
  // clicked before it arrives late and is dropped.
  let smartPedido = 0;

  async function abrirSmart(disco, botao) {
    const pedido = ++smartPedido;
    const painel = $("painel-smart");
    painel.classList.remove("oculto");
    $("smart-titulo").textContent = disco.nome || "Disco " + disco.numero;
    $("smart-corpo").replaceChildren(el("div", { classe: "vazio" }, "Lendo o SMART do disco… pode levar alguns segundos."));
    painel.scrollIntoView({ behavior: "smooth" });
    try {
      const r = await trabalhando(botao, "Lendo…", () => api.smart(disco.numero));
      if (pedido === smartPedido) mostrarSmart(r);
    } catch (e) {
      if (pedido === smartPedido)
        $("smart-corpo").replaceChildren(el("div", { classe: "vazio" }, "Não consegui ler o SMART: " + mensagemDeErro(e)));
    }
  }

  function mostrarSmart(r) {
    const corpo = $("smart-corpo");
    if (!r.ok) {
      const texto = r.erro === "smartctl" ? "O smartmontools não está instalado. Instale-o para ver o SMART." : r.erro;
      return corpo.replaceChildren(el("div", { classe: "aviso aviso-erro" }, texto));
    }
    const linhas = r.atributos.map((a) => {
      const critico = CRITICOS.has(String(a.id));
      const status = { ok: "OK", atencao: "Atenção", ruim: "Ruim" }[a.status] || a.status;
      return el("tr", { classe: "smart-" + a.status },
        el("td", {}, String(a.id ?? "")),
        el("td", { classe: "longo" }, a.nome, critico ? el("span", { classe: "etiqueta etiqueta-critico", title: "Atributo crítico: qualquer valor bruto acima de zero é um sinal de alerta" }, "crítico") : null),
        el("td", { classe: "num" }, String(a.atual ?? "")),
        el("td", { classe: "num" }, String(a.pior ?? "")),
        el("td", { classe: "num" }, String(a.limite ?? "")),
        el("td", { classe: "num longo" }, String(a.bruto ?? "")),
        el("td", {}, el("span", { classe: "etiqueta " + classeSaude(status === "OK" ? "Bom" : status) }, status)));
    });
    corpo.replaceChildren(
      el("div", { classe: "smart-resumo" },
        el("span", { classe: "etiqueta etiqueta-grande " + classeSaude(r.saude) }, r.saude),
        el("dl", { classe: "fichas fichas-disco" },
          ficha("Modelo", r.modelo),
          ficha("Série", r.serie),
          ficha("Firmware", r.firmware),
          ficha("Interface", r.interface),
          ficha("Temperatura", r.temperatura !== null ? comUnidade(r.temperatura, "°C") : null),
          ficha("Horas ligado", r.horas !== null ? numero(r.horas) : null),
          ficha("Vezes ligado", r.ligacoes !== null ? numero(r.ligacoes) : null),
          ficha("Vida restante", r.vida !== null ? r.vida + "%" : null),
          ficha("Total escrito", r.escrito !== null ? bytes(r.escrito) : null),
          ficha("Total lido", r.lido !== null ? bytes(r.lido) : null),
          ficha("Autoavaliação", r.aprovado === null ? null : r.aprovado ? "Aprovado" : "Reprovado"))),
      r.avisos.length ? el("div", { classe: "aviso aviso-erro" }, el("ul", { classe: "aviso-lista" }, ...r.avisos.map((t) => el("li", {}, t)))) : "",
      el("table", { classe: "tabela tabela-compacta" },
        el("thead", {}, el("tr", {}, ...["ID", "Atributo", "Atual", "Pior", "Limite", "Bruto", "Estado"].map((t, i) => el("th", i >= 2 && i <= 5 ? { classe: "num" } : {}, t)))),
        el("tbody", {}, ...(linhas.length ? linhas : [vazio("O disco não informou atributos.", 7)])))
    );
  }

  $("botao-atualizar-discos").addEventListener("click", carregarDiscos);
  $("botao-instalar-smart").addEventListener("click", instalarSmart);
  $("botao-fechar-smart").addEventListener("click", () => {
    smartPedido++;  // a reading still on its way is for a panel no longer shown
    $("painel-smart").classList.add("oculto");
  });
  $("aviso-discos-reabrir").addEventListener("click", reabrirAdmin);
  aoAbrir.discos = () => {
    if (!$("lista-discos").querySelector(".disco")) carregarDiscos();
  };

  // ---- maintenance ----

  async function verificarDrivers() {
    const lista = $("lista-drivers");
    lista.replaceChildren(vazio("Procurando dispositivos com problema…"));
    try {
      const r = await trabalhando($("botao-drivers"), "Verificando…", () => api.drivers_com_problema());
      // A check that could not run says why; it is never "no problem".
      if (!Array.isArray(r))
        return lista.replaceChildren(
          el("li", { classe: "item-inicio" },
            el("span", { classe: "etiqueta etiqueta-nao-verificado" }, "Não verificado"),
            el("div", { classe: "item-inicio-nome" }, r.erro || "A verificação não rodou.")));
      lista.replaceChildren(
        ...(r.length
          ? r.map((d) => el("li", { classe: "item-inicio" }, el("div", { classe: "item-inicio-nome" }, d.nome || "Dispositivo sem nome"), el("span", { classe: "etiqueta saude-atencao" }, "código " + d.codigo)))
          : [vazio("Nenhum dispositivo com problema de driver.")])
      );
    } catch (e) {
      lista.replaceChildren(vazio("Não consegui verificar: " + mensagemDeErro(e)));
    }
  }

  async function atualizarUm(item, botao) {
    try {
      const ok = await trabalhando(botao, "Abrindo…", () => api.atualizar_programa(item.id));
      aviso(ok ? `Atualização de ${item.nome} aberta numa janela do Windows.` : `Não consegui abrir a atualização de ${item.nome}.`, ok ? "ok" : "erro");
    } catch (e) {
      aviso("Não consegui abrir a atualização: " + mensagemDeErro(e), "erro");
    }
  }

  async function procurarAtualizacoes() {
    const lista = $("lista-atualizacoes");
    lista.replaceChildren(vazio("Consultando o winget… isso pode levar até dois minutos.", 4));
    $("botao-atualizar-todos").disabled = true;
    try {
      const r = await trabalhando($("botao-procurar"), "Procurando…", () => api.programas_desatualizados());
      if (!r.ok) {
        const texto = r.erro === "winget"
          ? "Não consegui consultar o winget (Gerenciador de Pacotes do Windows). Instale o \"Instalador de Aplicativo\" pela Microsoft Store ou tente de novo."
          : r.erro;
        return lista.replaceChildren(vazio(texto, 4));
      }
      if (!r.itens.length) return lista.replaceChildren(vazio("Tudo em dia: nenhum programa precisa de atualização.", 4));
      $("botao-atualizar-todos").disabled = false;
      lista.replaceChildren(
        ...r.itens.map((item) => {
          const b = el("button", { classe: "botao botao-pequeno" }, "Atualizar");
          b.addEventListener("click", () => atualizarUm(item, b));
          return el("tr", {}, el("td", { classe: "longo" }, item.nome, el("span", { classe: "sub" }, item.id)),
            el("td", {}, item.atual), el("td", {}, item.nova), el("td", { classe: "acao-coluna" }, b));
        })
      );
    } catch (e) {
      lista.replaceChildren(vazio("Não consegui procurar atualizações: " + mensagemDeErro(e), 4));
    }
  }

  async function atualizarTodos() {
    try {
      const ok = await trabalhando($("botao-atualizar-todos"), "Abrindo…", () => api.atualizar_programa(null));
      aviso(ok ? "Atualização de todos os programas aberta numa janela do Windows." : "Não consegui abrir a atualização (só funciona no Windows).", ok ? "ok" : "erro");
    } catch (e) {
      aviso("Não consegui abrir a atualização: " + mensagemDeErro(e), "erro");
    }
  }

  // A button that runs one action and reports it; `mensagens` turns the
  // answer into [text, kind].
  function acao(id, trabalhoTexto, chamada, mensagens) {
    $(id).addEventListener("click", async () => {
      try {
        const [texto, tipo] = mensagens(await trabalhando($(id), trabalhoTexto, chamada));
        aviso(texto, tipo);
      } catch (e) {
        aviso("Falhou: " + mensagemDeErro(e), "erro");
      }
    });
  }

  acao("botao-reparar", "Abrindo…", () => api.reparar_windows(), (ok) =>
    ok ? ["Reparo aberto numa janela de administrador. Ele pode levar mais de meia hora.", "ok"] : ["O reparo não foi aberto (a permissão de administrador foi negada ou não é Windows).", "erro"]);

  acao("botao-ponto", "Criando… pode levar alguns minutos", () => api.ponto_restauracao(), (r) => {
    if (r.ok) return ["Ponto de restauração criado.", "ok"];
    if (r.erro === "admin") return ["Criar um ponto de restauração exige o Korvana aberto como administrador.", "erro"];
    return [r.erro, "erro"];
  });

  acao("botao-explorer", "Reiniciando…", () => api.reiniciar_explorer(), (r) => {
    if (r === true) return ["Explorer reiniciado.", "ok"];
    if (r && r.erro) return [r.erro, "erro"];
    return ["Não consegui reiniciar o Explorer (só funciona no Windows).", "erro"];
  });

  acao("botao-nvidia", "Abrindo…", () => api.abrir_nvidia(), (ok) =>
    ok ? ["Abrindo o aplicativo da NVIDIA.", "ok"] : ["Nenhum aplicativo da NVIDIA encontrado neste PC.", "erro"]);

  acao("botao-agendar", "Agendando…", () => api.agendar_desligamento($("minutos-desligar").value), (ok) => {
    const minutos = Number($("minutos-desligar").value);
    if (!ok) return ["O Windows não aceitou o agendamento.", "erro"];
    return minutos > 0 ? [`O PC vai desligar em ${comUnidade(numero(minutos), "min")}.`, "ok"] : ["Desligamento agendado cancelado.", "ok"];
  });

  acao("botao-cancelar-desligar", "Cancelando…", () => api.cancelar_desligamento(), (ok) =>
    ok ? ["Desligamento cancelado.", "ok"] : ["Não havia desligamento agendado para cancelar.", "erro"]);

  const FERRAMENTAS = [
    ["devmgmt", "Gerenciador de Dispositivos"],
    ["dfrgui", "Otimizar unidades"],
    ["resmon", "Monitor de Recursos"],
    ["cleanmgr", "Limpeza de Disco"],
    ["msinfo", "Informações do Sistema"],
    ["rede", "Conexões de rede"],
    ["som", "Dispositivos de som"],
    ["energia", "Opções de energia"],
    ["update", "Windows Update"],
    ["opcionais", "Atualizações opcionais"],
    ["armazenamento", "Armazenamento"],
    ["inicio", "Apps de inicialização"],
    ["jogos", "Modo de Jogo"],
    ["graficos", "Configurações de gráficos"],
    ["programas", "Apps instalados"],
    ["seguranca", "Segurança do Windows"],
  ];

  $("lista-ferramentas").replaceChildren(
    ...FERRAMENTAS.map(([chave, nome]) => {
      const b = el("button", { classe: "botao botao-secundario ferramenta", "data-so-windows": "" }, nome);
      b.addEventListener("click", async () => {
        try {
          if (!(await api.abrir_ferramenta(chave))) aviso(`O Windows não abriu "${nome}".`, "erro");
        } catch (e) {
          aviso(`Não consegui abrir "${nome}": ` + mensagemDeErro(e), "erro");
        }
      });
      return b;
    })
  );

  $("botao-drivers").addEventListener("click", verificarDrivers);
  $("botao-procurar").addEventListener("click", procurarAtualizacoes);
  $("botao-atualizar-todos").addEventListener("click", atualizarTodos);
})();
