"use strict";
// Loaded into the real interface before its own scripts: takes the bridge's
// place with the longest data that each answer can hold (long game, process,
// device and package names, every region row of the game table, every DNS
// row), then visits every section at each window size of PERCURSO.tamanhos
// and reports to the loopback receiver on PERCURSO.porta what sticks out:
// a document or a section wider than the window, an element past the edge
// of its card, a button or label whose text is cut or wraps, a text cut
// short with "…" and no tooltip holding it whole, a list's choice cut short
// without both, a short word split across two lines, a scroll bar that only
// scrolls to the blank space below the last card; and, in what the user
// reads, an internal code in brackets, "o senhor", or a lag monitor started
// under its list label; a figure the page writes whose unit can go to the
// next line without it, the lag monitor's line names out of line with their
// figures, and a control whose keyboard focus is not shown the one way all
// the others show it. With notices up over each section (a long one
// among them), wherever the section is scrolled to, no notice may lie over
// a button, field, list or link that shows; and as notices come and go, at
// the section's top and at its foot with its last field focused, no control
// in sight may move or go out of sight, the focused field stays focused, in
// sight and uncovered, and each notice shows in the strip as it comes.
// PERCURSO.windows false tours a PC off Windows, PERCURSO.sem_rede one on no
// network at all. With PERCURSO.fotos the receiver is asked for a picture of
// every screen (scrolled down a window at a time) instead.

(() => {
  const CONFIG = window.PERCURSO;

  // ---- the longest data ----

  const LONGO = "Servico_De_Atualizacao_Automatica_Do_Fabricante_Da_Placa_De_Video_x64";
  const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

  const info = {
    pc: "DESKTOP-GAMER-PRINCIPAL-DA-SALA-2024",
    cpu: "AMD Ryzen 9 7950X3D 16-Core Processor with Radeon Graphics",
    gpu: ["NVIDIA GeForce RTX 4090 Laptop GPU Founders Edition 24 GB", "AMD Radeon(TM) Graphics (integrada)"],
    windows: "Windows 11 Pro for Workstations 23H2 (build 22631.3447)",
    placa_mae: "ASUSTeK COMPUTER INC. ROG STRIX X670E-E GAMING WIFI Rev 1.xx",
    nucleos: 16,
    threads: 32,
    ram_total: 68719476736,
  };

  const processos = [
    { nome: LONGO + ".exe", qtd: 128, mem: 12884901888, cpu: 100, protegido: false },
    { nome: "Microsoft.Windows.ShellExperienceHost_cw5n1h2txyewy.exe", qtd: 3, mem: 734003200, cpu: 12.5, protegido: false },
    { nome: "MsMpEng.exe", qtd: 1, mem: 314572800, cpu: 3.1, protegido: true },
  ];

  const inicializacao = [
    { nome: "Atualizador da Placa de Vídeo e do Painel de Controle do Fabricante", cmd: `"C:\\Program Files\\Fabricante\\${LONGO}\\${LONGO}.exe" --minimizado --sem-janela --bandeja`, exe: LONGO + ".exe", origem: "Todos (admin)", chave: "hklm", aprov: "run", ligado: true },
    { nome: LONGO, cmd: "C:\\Users\\Jogador\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\" + LONGO + ".lnk", exe: "", origem: "Pasta Inicializar", chave: "hkcu", aprov: "pasta", ligado: false },
    { nome: "Discord", cmd: "C:\\Users\\Jogador\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe", exe: "Update.exe", origem: "Usuário", chave: "hkcu", aprov: "run", ligado: true },
  ];

  const ajustes = [
    { chave: "gpu_agendamento", titulo: "Agendamento de GPU acelerado por hardware", descricao: "A placa de vídeo organiza a própria fila: menos atraso em placas modernas.", categoria: "desempenho", admin: true, reiniciar: true, ligado: false, recomendado: true, pode: false },
    { chave: "usb", titulo: "Portas USB sempre ligadas", descricao: "Impede o Windows de desligar portas USB: evita mouse e headset travando.", categoria: "perifericos", admin: true, reiniciar: false, ligado: true, recomendado: true, pode: true },
    { chave: "lembretes", titulo: "Sem lembretes de conta Microsoft", descricao: "Para os lembretes do Windows pedindo conta Microsoft e assinaturas.", categoria: "privacidade", admin: false, reiniciar: false, ligado: false, recomendado: false, pode: true },
  ];

  const debloat = [
    { pacote: "Microsoft.MicrosoftSolitaireCollection", nome: "Microsoft Solitaire Collection", recomendado: true, completos: ["Microsoft.MicrosoftSolitaireCollection_4.19.3190.0_x64__8wekyb3d8bbwe"] },
    { pacote: "Microsoft.WindowsFeedbackHub", nome: "Hub de Comentários", recomendado: false, completos: [] },
  ];

  const jogo = (id, nome, loja, capa) => ({ id, nome, loja, abrir: "steam://rungameid/" + id, capa: capa || "", exe: "" });
  const jogos = [
    jogo("steam-1", "Warhammer 40,000: Dawn of War III – Definitive Edition com todas as expansões", "Steam", PNG),
    jogo("steam-2", "ThisGameNameHasNoSpacesAtAllAndGoesOnAndOnAndOnAndOn", "Steam"),
    jogo("epic-3", "Tom Clancy's Rainbow Six Siege X – Edição Deluxe do Ano 10", "Epic"),
    jogo("riot-4", "VALORANT", "Riot", PNG),
    jogo("manual-0a1b2c3d", LONGO, "Meus jogos"),
  ];

  const modoJogo = {
    ativo: true,
    desde: 1718000000,
    opcoes: { energia: true, fechar_apps: true, game_mode: true, desligar_gravacao: true, dns: true, liberar_ram: true },
    fechar: ["OneDrive.exe", LONGO + ".exe", "Microsoft.Windows.ShellExperienceHost_cw5n1h2txyewy.exe"],
    jogo_com_modo: true,
  };

  const dns = {
    atuais: ["2804:7f4:c2b0:a7e1:1a2b:3c4d:5e6f:7a8b", "192.168.100.1"],
    resultado: [
      { nome: "Atual (operadora/roteador)", p: "2804:7f4:c2b0:a7e1:1a2b:3c4d:5e6f:7a8b", s: "", atual: true, ms: 1234.5, falhas: 7 },
      { nome: "Cloudflare", p: "1.1.1.1", s: "1.0.0.1", ms: 12.3, falhas: 0 },
      { nome: "Google", p: "8.8.8.8", s: "8.8.4.4", ms: 18.9, falhas: 1 },
      { nome: "Quad9", p: "9.9.9.9", s: "149.112.112.112", ms: 999.9, falhas: 8 },
      { nome: "OpenDNS", p: "208.67.222.222", s: "208.67.220.220", ms: null, falhas: 8 },
      { nome: "AdGuard", p: "94.140.14.14", s: "94.140.15.15", ms: null, falhas: 8 },
    ],
  };

  const internet = [
    { nome: LONGO + ".exe", conexoes: 1024, io: 1099511627776, protegido: false },
    { nome: "svchost.exe", conexoes: 48, io: 52428800, protegido: true },
  ];

  const prioridade = [
    { nome: LONGO + ".exe", mem: 12884901888 },
    { nome: "Microsoft.Windows.ShellExperienceHost_cw5n1h2txyewy.exe", mem: 209715200 },
  ];

  const limpeza = {
    temp: [
      { pasta: "C:\\Users\\JogadorComNomeDeUsuarioBemComprido\\AppData\\Local\\Temp", tamanho: 1099511627776 },
      { pasta: "C:\\Users\\JogadorComNomeDeUsuarioBemComprido\\AppData\\Local\\D3DSCache\\" + LONGO, tamanho: 0 },
    ],
    temp_total: 1099511627776,
    lixeira: 53687091200,
  };

  const discos = {
    fisicos: [
      { nome: "Samsung SSD 990 PRO with Heatsink 4TB NVMe M.2 (Disco Principal)", tipo: "SSD", barramento: "NVMe", tamanho: 4000787030016, saude: "Healthy", status: "OK", temperatura: 71, temp_max: 85, desgaste: 100, horas: 123456, leitura_erros: 4294967295, escrita_erros: 0, ligacoes: 99999, serie: "S6B0NU0W123456X", firmware: "4B2QJXD7", rpm: 0, numero: 0, tipo_txt: "SSD NVMe", saude_txt: "Atenção" },
      { nome: LONGO, tipo: "HDD", barramento: "SATA", tamanho: 18000207937536, saude: "Unknown", status: "Degraded", temperatura: null, temp_max: null, desgaste: null, horas: null, leitura_erros: null, escrita_erros: null, ligacoes: null, serie: "", firmware: "", rpm: 7200, numero: 1, tipo_txt: "HD", saude_txt: "Desconhecida" },
    ],
    particoes: [
      { letra: "C:\\", fs: "NTFS", total: 4000787030016, usado: 3800000000000, livre: 200787030016, pct: 95 },
      { letra: "D:\\Jogos\\Montados\\" + LONGO, fs: "exFAT", total: 18000207937536, usado: 0, livre: 18000207937536, pct: 0 },
    ],
    io: { PhysicalDrive0: { lido: 1125899906842624, escrito: 1125899906842624 }, [LONGO]: { lido: 0, escrito: 0 } },
    admin: false,
    smartctl: true,
  };

  const smart = {
    ok: true, modelo: "Samsung SSD 990 PRO with Heatsink 4TB", serie: "S6B0NU0W123456X", firmware: "4B2QJXD7",
    interface: "NVMe PCIe 4.0 x4", temperatura: 71, horas: 123456, ligacoes: 99999, aprovado: false,
    atributos: [
      { id: "05", nome: "Reallocated_Sector_Ct", atual: 100, pior: 100, limite: 10, bruto: "4294967295", status: "ruim" },
      { id: "C7", nome: "UDMA_CRC_Error_Count_Total_Since_Manufacture", atual: 200, pior: 200, limite: 0, bruto: "123456789012 (Average 12345)", status: "atencao" },
      { id: "09", nome: "Power_On_Hours", atual: 99, pior: 99, limite: 0, bruto: "123456", status: "ok" },
    ],
    avisos: ["O disco já trocou setores defeituosos por reservas: faça backup dos seus arquivos agora e planeje a troca."],
    escrito: 1125899906842624, lido: 1125899906842624, vida: 3, saude: "Ruim",
  };

  const drivers = [
    { nome: "Controlador de Comunicação Simples PCI do Fabricante da Placa-Mãe (Intel Management Engine Interface)", codigo: 28 },
    { nome: LONGO, codigo: 43 },
  ];

  const atualizacoes = {
    ok: true,
    itens: [
      { nome: "Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.38.33135", id: "Microsoft.VCRedist.2015+.x64", atual: "14.38.33135.0", nova: "14.40.33810.0" },
      { nome: LONGO, id: "Fabricante." + LONGO, atual: "2024.10.31.123456789", nova: "< 2025.01.15.987654321" },
    ],
  };

  const regioes = (() => {
    const dc = { sp: "São Paulo", va: "Virgínia (EUA)", oh: "Ohio (EUA)", or: "Oregon (EUA)", fr: "Frankfurt (Europa)" };
    const linha = (nome, local, ms, perda) => ({ nome, local: dc[local] || local, ms, perda, melhor: false });
    const jogoRegioes = (id, nome, como, linhas, steam = null) => {
      const com = linhas.filter((l) => l.ms !== null).sort((a, b) => a.ms - b.ms);
      if (com.length) com[0].melhor = true;
      return { id, nome, pode_escolher: false, como, regioes: [...com, ...linhas.filter((l) => l.ms === null)],
        melhor: com.length ? com[0].nome : null, steam, chaves: [nome.toLowerCase()] };
    };
    return {
      quando: "23:59",
      jogos: [
        jogoRegioes("fortnite", "Fortnite", "No Fortnite: Configurações (engrenagem) > Jogo > Região de matchmaking. Escolha a região indicada.",
          [linha("Brasil", "sp", 1234.5, 80), linha("NA-Leste", "va", null, 100), linha("NA-Central", "oh", null, 100), linha("NA-Oeste", "or", null, 100), linha("Europa", "fr", null, 100)]),
        jogoRegioes("rocket", "Rocket League", "No Rocket League: Jogar > botão de Regiões (canto da tela). Marque só a região indicada.",
          [linha("América do Sul", "sp", 9.5, 0), linha("EUA-Leste", "va", 999.9, 20), linha("EUA-Oeste", "or", null, 100), linha("Europa", "fr", null, 100)], 252950),
        jogoRegioes("lol", "League of Legends", "No LoL o servidor é o da sua conta (BR). Trocar só com transferência de conta paga na loja do jogo, então use isto para confirmar que o BR é o melhor para você e acompanhar o ping no monitor acima.",
          [linha("Brasil (BR)", "104.160.152.3", null, 100), linha("América Latina Norte (LAN)", "104.160.136.3", null, 100), linha("América do Norte (NA)", "104.160.131.3", null, 100), linha("Europa Oeste (EUW)", "104.160.141.3", null, 100)]),
        jogoRegioes("valorant", "Valorant", "No Valorant a região vem da sua conta e o jogo escolhe o servidor de menor ping dentro dela. Se o Brasil não for o melhor aqui, o problema é a rota da operadora até São Paulo.",
          [linha("Brasil (São Paulo)", "sp", null, 100), linha("América do Norte (Leste)", "va", null, 100)]),
        jogoRegioes("roblox", "Roblox", "O Roblox escolhe o servidor sozinho, não há opção de região no jogo. Ping alto aqui indica rota ruim da operadora.",
          [linha("Brasil (São Paulo)", "sp", 1234.5, 60), linha("EUA (Leste)", "va", 1234.5, 60)]),
        jogoRegioes("cod", "Call of Duty", "O Call of Duty escolhe o servidor sozinho pelo ping, não há opção de região. Use isto para ver se a rota até São Paulo está boa; se não estiver, reinicie o modem ou fale com a operadora.",
          [linha("Brasil (São Paulo)", "sp", null, 100), linha("EUA (Leste)", "va", null, 100)], 1938090),
      ],
    };
  })();

  const estatistica = (atual, media, jitter, perda) => ({ atual, media, min: media, max: media, jitter, perda, n: 60 });
  const lag = {
    rodando: false,
    alvo: { host: "servidor-de-jogo-sa-east-1.exemplo-muito-comprido.com.br", nome: "Servidor do meu clã no Brasil (São Paulo, partidas ranqueadas)" },
    gateway: "192.168.100.1",
    serie: Array.from({ length: 60 }, (_, i) => (i % 7 ? 1234.5 - i : null)),
    serie_roteador: Array.from({ length: 60 }, (_, i) => (i % 9 ? 2.5 : null)),
    stats: estatistica(1234.5, 1199.9, 123.4, 14.3),
    roteador: estatistica(2.5, 2.5, 0.5, 11.1),
    diagnostico: { nivel: "ruim", texto: "Perda de pacotes de 14.3%: causa teleporte e travadas. Como o roteador está bem, o problema é na operadora ou na rota até o servidor. Reinicie o modem; se continuar, reclame com a operadora ou use um app de rotas como o ExitLag." },
  };

  const aparelhos = {
    ok: true, rede: "192.168.100.0/24", total: 3,
    aparelhos: [
      { ip: "192.168.100.1", mac: "AA:BB:CC:DD:EE:FF", nome: "roteador-da-operadora-fibra-optica.home.arpa", tipo: "roteador", rotulo: "Roteador", este: false, roteador: true, online: true },
      { ip: "192.168.100.254", mac: "12:34:56:78:9A:BC", nome: "android-1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d.fritz.box", tipo: "celular", rotulo: "Celular ou tablet (endereço privado)", este: false, roteador: false, online: false },
      { ip: "192.168.100.100", mac: "", nome: "", tipo: "pc", rotulo: "Este computador", este: true, roteador: false, online: true },
    ],
  };

  const checkup = {
    nota: 42,
    itens: [
      { grupo: "Monitor", titulo: "Monitor a 60 Hz, mas ele aceita 165 Hz", status: "ruim", texto: "Você está perdendo fluidez. Em Configurações > Sistema > Tela > Tela avançada, escolha a maior taxa de atualização.", acao: "ms-settings:display-advancedgraphics", acao_txt: "Abrir configurações de tela" },
      { grupo: "Memória", titulo: "Memória rodando abaixo da velocidade de fábrica", status: "aviso", texto: "Memória a 2133 MHz, mas os pentes aceitam 3600 MHz. Ative o perfil XMP (Intel) ou DOCP/EXPO (AMD) na BIOS: ganho grátis de FPS.", acao: "ajuste:gpu_agendamento", acao_txt: "Ligar o agendamento de GPU" },
      { grupo: "Inicialização", titulo: "32 programas abrem com o Windows", status: "info", texto: "Cada um atrasa o começo e ocupa memória.", acao: "inicio2", acao_txt: "Ver a inicialização" },
      { grupo: "Discos", titulo: "Windows instalado num SSD", status: "ok", texto: "Instalar o Windows e os jogos num SSD é a maior melhoria de velocidade possível.", acao: null, acao_txt: null },
    ],
  };

  const programas = {
    winget: true,
    grupos: [
      { grupo: "Essenciais para jogos e bibliotecas de execução", apps: [
        { id: "Microsoft.VCRedist.2015+.x64", nome: "Visual C++ 2015-2022", instalado: true },
        { id: "Microsoft.DotNet.DesktopRuntime.8", nome: ".NET Desktop 8", instalado: false },
      ] },
      { grupo: "Lojas de jogos", apps: [{ id: "EpicGames.EpicGamesLauncher", nome: "Epic Games", instalado: false }] },
    ],
  };

  const RESPOSTAS = {
    // Off Windows the startup items are not read, so not counted.
    iniciar: { info, versao: "PRO 1.1", admin: false, n_inicio: CONFIG.windows !== false ? 999 : null, windows: CONFIG.windows !== false },
    metricas: { nota: 100, cpu: 100, ram: 100, ram_usada: 68719476736, ram_total: 68719476736,
      disco: { total: 4000787030016, pct: 100, livre: 0 }, rede_baixa: 1099511627776, rede_sobe: 1099511627776,
      processos: 99999, ligado_seg: 99 * 86400 + 23 * 3600 + 59 * 60, bateria: { pct: 100, tomada: true }, modo_jogo: true },
    processos,
    liberar_ram: { liberado: 1099511627776 },
    inicializacao,
    alternar_inicio: { ok: false, erro: "admin" },
    ajustes_lista: ajustes,
    ajuste_turbo: { ok: false, erro: "admin" },
    ajustes_recomendados: { feitos: ajustes.map((a) => a.titulo), pulados: ajustes.map((a) => a.titulo) },
    debloat_lista: debloat,
    boost: { feito: ["Plano de energia em alto desempenho", "Apps fechados: " + modoJogo.fechar.join(", "), "Arquivos temporários apagados: 1048576 MB"], ram_livre_ganha: 1099511627776, ram_pct: 100 },
    jogos,
    perfil_ler: { modo_jogo: true, prioridade: true, gpu_alta: true, sem_otimizacao_tela_cheia: false, exe: "C:\\Program Files (x86)\\Steam\\steamapps\\common\\" + LONGO + "\\" + LONGO + ".exe", exe_sugerido: true },
    buscar_capas: { tem_chave: false, opcoes: Array.from({ length: 16 }, (_, i) => ({ url: "https://exemplo/" + i, miniatura: "", imagem: PNG, fonte: i % 2 ? "SteamGridDB" : "Wikipédia", titulo: LONGO, largura: 1234567, altura: 1234567 })) },
    regioes_capas: { fortnite: PNG, lol: PNG, cod: PNG },
    modo_jogo_config: modoJogo,
    modo_jogo: { ok: true, feito: ["Plano de energia anterior restaurado", "Modo de Jogo do Windows como estava", "Gravação do Xbox como estava", "Apps fechados voltam quando o senhor abrir de novo"] },
    dns_testar: dns,
    ajustes_status: { admin: false, nagle: true, limite: false, p2p: true, salvos: ["nagle", "p2p"] },
    apps_na_internet: internet,
    processos_prioridade: prioridade,
    analisar_limpeza: limpeza,
    limpar: { temp: 1099511627776, lixeira: 0, dns: false },
    discos,
    smart,
    drivers_com_problema: drivers,
    programas_desatualizados: atualizacoes,
    teste_status: { fase: "erro", ping: 1234.5, jitter: 123.4, download: 9999.9, upload: 9999.9, atual: 0, progresso: 37, erro: "Sem conexão com o servidor de teste (NomeNaoResolvido).", servidor: "Cloudflare GRU" },
    lag_alvos: [
      { id: "roteador", nome: "Seu roteador", host: "192.168.100.1" },
      { id: "lol-br", nome: "League of Legends - BR (São Paulo)", host: "104.160.152.3" },
      { id: "cloudflare", nome: "Cloudflare (internet geral)", host: "1.1.1.1" },
      { id: "u-x", nome: lag.alvo.nome, host: lag.alvo.host },
    ],
    lag_status: lag,
    rede_info: { adaptador: "Intel(R) Wi-Fi 6E AX211 160MHz - Adaptador de Rede Sem Fio Principal", ip: "192.168.100.100", wifi: "Rede_Da_Casa_Do_Jogador_5G_Andar_De_Cima", sinal: 100, velocidade_link: 2401 },
    aparelhos,
    regioes_medir: regioes,
    checkup,
    pos_lista: programas,
    overlay_estado: { aberto: true, presentmon: false, nvidia: false, admin: false, fps: false },
    overlay_baixar_presentmon: { ok: false, erro: "Não consegui baixar o PresentMon (NomeNaoResolvido)." },
  };

  // A PC on no network: no adapter is up and nothing outside answers.
  if (CONFIG.sem_rede) {
    const semResposta = (linha) => ({ ...linha, ms: null, perda: 100, melhor: false });
    Object.assign(RESPOSTAS, {
      rede_info: { adaptador: "", ip: "", wifi: "", sinal: null, velocidade_link: null },
      dns_testar: { atuais: [], resultado: dns.resultado.map((s) => ({ ...s, ms: null, falhas: 8 })) },
      regioes_medir: { ...regioes, jogos: regioes.jogos.map((j) => ({ ...j, melhor: null, regioes: j.regioes.map(semResposta) })) },
      lag_alvos: RESPOSTAS.lag_alvos.filter((a) => a.id !== "roteador"),
      aparelhos: { ok: false, erro: "O PC não está ligado a nenhuma rede local." },
    });
    Object.assign(lag, { gateway: null, serie: Array(60).fill(null), serie_roteador: [],
      stats: estatistica(null, null, null, 100), roteador: estatistica(null, null, null, null) });
  }

  // Answers that depend on the call; each call is also kept, by method.
  const chamadas = {};
  RESPOSTAS.lag_iniciar = () => {
    lag.rodando = true;
    return true;
  };

  let pendentes = 0;
  const copia = (v) => (v === undefined ? true : JSON.parse(JSON.stringify(v)));
  window.api = new Proxy({}, {
    // Not a thenable: the page resolves a promise with this object.
    get: (_, metodo) => (metodo === "then" || typeof metodo !== "string" ? undefined : (...args) => {
      pendentes++;
      (chamadas[metodo] = chamadas[metodo] || []).push(args);
      const resposta = RESPOSTAS[metodo];
      return new Promise((resolve) => setTimeout(() => {
        pendentes--;
        resolve(copia(typeof resposta === "function" ? resposta(...args) : resposta));
      }, 5));
    }),
  });

  // ---- the tour ----

  const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
  const quadro = () => new Promise((r) => requestAnimationFrame(() => r()));

  async function ate(condicao, ms, oQue) {
    const fim = Date.now() + ms;
    while (!condicao()) {
      if (Date.now() > fim) throw new Error("esperei demais por " + oQue);
      await esperar(5);
    }
  }

  // Calm: no answer pending, and what the answers started has run. Measuring
  // lays the page out by itself; a picture waits for two painted frames.
  async function assentar() {
    do {
      await ate(() => pendentes === 0, 60000, "as respostas");
      await esperar(0);
      await esperar(0);
    } while (pendentes > 0);
    if (CONFIG.fotos) {
      await quadro();
      await quadro();
      await esperar(30);
    }
  }

  const $ = (seletor) => document.querySelector(seletor);

  async function clicar(seletor) {
    const e = $(seletor);
    if (!e) throw new Error("não achei " + seletor);
    e.click();
    await assentar();
  }

  function descrever(e) {
    if (e === document.documentElement) return "a janela";
    let s = e.tagName.toLowerCase();
    if (e.id) s += "#" + e.id;
    else if (e.classList.length) s += "." + [...e.classList].join(".");
    const texto = (e.textContent || "").trim().replace(/\s+/g, " ");
    return texto ? `${s} "${texto.slice(0, 40)}"` : s;
  }

  const visivel = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";

  // The box that must hold `e`: its card, a box that clips it, or the window.
  function moldura(e) {
    for (let p = e.parentElement; p; p = p.parentElement) {
      if (p.matches(".cartao, dialog, .lateral, .aviso")) return p;
      const s = getComputedStyle(p);
      if (s.overflowX !== "visible") return p;
    }
    return document.documentElement;
  }

  function linhas(no) {
    const r = document.createRange();
    r.selectNodeContents(no);
    return new Set([...r.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top))).size;
  }

  function palavrasPartidas(e, problemas, rotulo) {
    const passeio = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let t = passeio.nextNode(); t; t = passeio.nextNode()) {
      if (t.parentElement.closest("svg, canvas, select, option")) continue;
      const texto = t.textContent;
      for (const m of texto.matchAll(/\S+/g)) {
        if (m[0].length > 16) continue;  // an endless word must break somewhere
        const r = document.createRange();
        r.setStart(t, m.index);
        r.setEnd(t, m.index + m[0].length);
        const topos = new Set([...r.getClientRects()].filter((q) => q.width > 0).map((q) => Math.round(q.top)));
        if (topos.size > 1) problemas.push(`${rotulo}: "${m[0]}" partido em duas linhas em ${descrever(t.parentElement)}`);
      }
    }
  }

  // Every text that the answers hold: what comes from outside is written as
  // it came, and only what the page writes itself must keep its units.
  const TEXTOS_DE_FORA = (() => {
    const textos = [];
    const juntar = (v) => {
      if (typeof v === "string") textos.push(v);
      else if (v && typeof v === "object") Object.values(v).forEach(juntar);
    };
    juntar(RESPOSTAS);
    return textos;
  })();

  // A figure and its unit joined by a space where the line may break.
  const FIGURA_SOLTA = /\d[ \t\n\r]+(?:B|KB|MB|GB|TB|ms|Mbit\/s|min|h|d|°C|Hz|MHz|GHz|núcleos|threads)(?![\p{L}\p{N}])/gu;

  function unidadesSoltas(e, problemas, rotulo) {
    const passeio = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    for (let t = passeio.nextNode(); t; t = passeio.nextNode()) {
      if (!visivel(t.parentElement) || t.parentElement.closest("svg, canvas, select, option")) continue;
      for (const m of t.textContent.matchAll(FIGURA_SOLTA))
        if (!TEXTOS_DE_FORA.some((fora) => fora.includes(m[0])))
          problemas.push(`${rotulo}: "${m[0].replace(/\s+/g, " ")}" pode quebrar a linha entre a figura e a unidade em ${descrever(t.parentElement)}`);
    }
  }

  // Each control that takes the keyboard's focus shows it, and all in one
  // way: never the engine's own ring. A switch shows it on its track.
  const focosVistos = new Map();

  function focos(raiz, problemas, rotulo) {
    const antes = document.activeElement;
    for (const e of raiz.querySelectorAll(CONTROLES)) {
      if (!visivel(e) || e.disabled) continue;
      e.focus({ preventScroll: true, focusVisible: true });
      if (document.activeElement !== e) continue;
      if (!e.matches(":focus-visible")) {
        problemas.push(`${rotulo}: ${descrever(e)} recebeu o foco do teclado sem :focus-visible`);
        continue;
      }
      const s = getComputedStyle(e.matches(".chave input") ? e.nextElementSibling : e);
      const aspecto = [s.outlineStyle, s.outlineWidth, s.outlineColor, s.outlineOffset].join(" ");
      if (s.outlineStyle === "none" || s.outlineStyle === "auto" || parseFloat(s.outlineWidth) < 1)
        problemas.push(`${rotulo}: o foco de ${descrever(e)} não se vê ou é o do navegador (${aspecto})`);
      if (focosVistos.has(aspecto)) continue;
      for (const [outro, onde] of focosVistos)
        problemas.push(`${rotulo}: o foco de ${descrever(e)} (${aspecto}) não é o de ${onde} (${outro})`);
      focosVistos.set(aspecto, `${rotulo}: ${descrever(e)}`);
    }
    if (antes && antes.focus) antes.focus({ preventScroll: true });
  }

  // The lag monitor's lines: each name on the line of its figures.
  function linhasDoMonitor(problemas, rotulo) {
    for (const nome of document.querySelectorAll("#lag-medidas .lag-stats > b")) {
      const figuras = nome.parentElement.querySelector(":scope > .lag-stats > :first-child");
      if (!visivel(nome) || !figuras) continue;
      const diferenca = figuras.getBoundingClientRect().top - nome.getBoundingClientRect().top;
      if (Math.abs(diferenca) > 1)
        problemas.push(`${rotulo}: "${nome.textContent}" está ${Math.round(diferenca)}px acima das suas figuras`);
    }
  }

  function medir(raiz, rotulo) {
    const problemas = [];
    const doc = document.documentElement;
    if (doc.scrollWidth > doc.clientWidth)
      problemas.push(`${rotulo}: a página tem ${doc.scrollWidth}px de largura numa janela de ${doc.clientWidth}px`);
    for (const rolagem of document.querySelectorAll(".conteudo, .lateral"))
      if (rolagem.scrollWidth > rolagem.clientWidth + 1)
        problemas.push(`${rotulo}: ${descrever(rolagem)} rola para o lado (${rolagem.scrollWidth}px em ${rolagem.clientWidth}px)`);
    for (const e of raiz.querySelectorAll("*")) {
      if (!visivel(e) || e.closest("svg, canvas") && e.tagName !== "canvas") continue;
      const r = e.getBoundingClientRect();
      if (!r.width) continue;
      const m = moldura(e);
      const b = m === doc ? { left: 0, right: doc.clientWidth } : m.getBoundingClientRect();
      if (r.right > b.right + 1 || r.left < b.left - 1)
        problemas.push(`${rotulo}: ${descrever(e)} passa da borda de ${descrever(m)}`);
      if (e.matches(".botao, .etiqueta") && e.scrollWidth > e.clientWidth + 1)
        problemas.push(`${rotulo}: o texto de ${descrever(e)} não cabe`);
      // A list's choice too long for it ends in "…", and its tooltip holds all of it.
      if (e.matches("select") && e.scrollWidth > e.clientWidth + 1) {
        const s = getComputedStyle(e);
        if (s.textOverflow !== "ellipsis" || s.overflowX === "visible" || !e.title)
          problemas.push(`${rotulo}: a escolha de ${descrever(e)} está cortada sem "…" ou sem dica`);
      }
      if (e.matches(".botao, .etiqueta") && linhas(e) > 1) problemas.push(`${rotulo}: ${descrever(e)} quebra em duas linhas`);
      // Text cut short with "…" hides what it says, unless the whole of it is a tooltip away.
      if (!e.matches("select") && e.scrollWidth > e.clientWidth + 1 && !e.closest("[title]") &&
          getComputedStyle(e).textOverflow === "ellipsis")
        problemas.push(`${rotulo}: o texto de ${descrever(e)} está cortado com "…"`);
    }
    palavrasPartidas(raiz, problemas, rotulo);
    unidadesSoltas(raiz, problemas, rotulo);
    // Scrolling that only brings up the blank space under the last card is a
    // bar for nothing.
    const conteudo = $(".conteudo");
    const sobra = conteudo.scrollHeight - conteudo.clientHeight;
    if (raiz.matches(".secao") && sobra > 0 && sobra <= parseFloat(getComputedStyle(conteudo).paddingBottom))
      problemas.push(`${rotulo}: a página rola ${sobra}px só para mostrar o espaço vazio do fim`);
    // What the user reads: no internal code in brackets, no "o senhor".
    const texto = raiz.innerText || "";
    for (const codigo of texto.match(/\((?:[A-Z][a-z]+){2,}\)/g) || []) problemas.push(`${rotulo}: código cru na tela: ${codigo}`);
    if (/\bo senhor\b/i.test(texto)) problemas.push(`${rotulo}: o texto trata o usuário por "o senhor"`);
    return [...new Set(problemas)];
  }

  // The part of `e` that shows: its box cut by each box that clips it and by the window.
  function parteVisivel(e) {
    const r = e.getBoundingClientRect();
    const q = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    const cortar = (b) => {
      q.left = Math.max(q.left, b.left);
      q.top = Math.max(q.top, b.top);
      q.right = Math.min(q.right, b.right);
      q.bottom = Math.min(q.bottom, b.bottom);
    };
    for (let p = e.parentElement; p && p !== document.documentElement; p = p.parentElement) {
      const s = getComputedStyle(p);
      if (s.overflowX !== "visible" || s.overflowY !== "visible") cortar(p.getBoundingClientRect());
    }
    cortar({ left: 0, top: 0, right: innerWidth, bottom: innerHeight });
    return q;
  }

  const CONTROLES = "button, input, select, textarea, a[href], summary, [tabindex]";
  const AVISO_LONGO = "Não consegui abrir o Explorer de novo. Para ter a área de trabalho de volta, aperte Ctrl+Shift+Esc, " +
    "clique em \"Executar nova tarefa\", digite explorer e aperte Enter. " + LONGO;

  const AVISO_CURTO = "Servidor do meu clã no Brasil entrou na lista.";

  // The part of a notice that shows: the strip may scroll it partly away.
  const avisosNaTela = () => [...$("#avisos").children].map(parteVisivel)
    .filter((q) => q.right - q.left >= 1 && q.bottom - q.top >= 1);

  const cobre = (c, q) => c.left < q.right && q.left < c.right && c.top < q.bottom && q.top < c.bottom;
  const area = (q) => Math.max(0, q.right - q.left) * Math.max(0, q.bottom - q.top);

  // The section's controls and the menu's that are not hidden.
  const controles = (secao) =>
    [...$("#secao-" + secao).querySelectorAll(CONTROLES), ...$(".lateral").querySelectorAll(CONTROLES)].filter(visivel);

  // Notices up over the section, scrolled from its top to its foot: none may
  // lie over a control in sight.
  async function avisosPorCima(secao, rotulo) {
    const problemas = [];
    const faixa = $("#avisos");
    aviso(AVISO_LONGO, "erro");
    aviso(AVISO_CURTO, "ok");
    await assentar();
    if (!faixa.children.length) return [`${rotulo}: nenhum aviso apareceu`];
    problemas.push(...medir(faixa, rotulo + " (avisos)"));
    const conteudo = $(".conteudo");
    for (conteudo.scrollTop = 0; ; conteudo.scrollTop += Math.max(1, conteudo.clientHeight / 2)) {
      await assentar();
      const caixas = avisosNaTela();
      for (const e of controles(secao)) {
        const q = parteVisivel(e);
        if (q.right - q.left < 1 || q.bottom - q.top < 1) continue;
        if (caixas.some((c) => cobre(c, q)))
          problemas.push(`${rotulo}: um aviso fica por cima de ${descrever(e)}`);
      }
      if (conteudo.scrollTop + conteudo.clientHeight >= conteudo.scrollHeight - 1) break;
    }
    if (CONFIG.fotos) await fotografar(`${rotulo.replace(" ", "-")}-avisos`, conteudo);
    faixa.replaceChildren();
    conteudo.scrollTop = 0;
    await assentar();
    return [...new Set(problemas)];
  }

  // Each control in sight: where it is and how much of it shows.
  function controlesNaTela(secao) {
    const mapa = new Map();
    for (const e of controles(secao)) {
      const mostra = area(parteVisivel(e));
      const r = e.getBoundingClientRect();
      if (mostra >= 1) mapa.set(e, { left: r.left, top: r.top, mostra });
    }
    return mapa;
  }

  // Long ones, and the same one twice.
  const VARIOS_AVISOS = [
    [AVISO_LONGO, "erro"],
    [`Não consegui salvar a lista de ${LONGO}.exe: o arquivo está em uso por outro programa.`, "erro"],
    [AVISO_CURTO, "ok"],
    [AVISO_CURTO, "ok"],
  ];

  // The notice just shown, once it has come in, shows in the strip: its
  // start, and as much of it as the strip holds. Says what is wrong, if so.
  function novoAVista() {
    const faixa = $("#avisos");
    for (const a of faixa.getAnimations({ subtree: true })) a.finish();
    const novo = faixa.lastElementChild;
    const r = novo.getBoundingClientRect(), q = parteVisivel(novo);
    const s = getComputedStyle(faixa);
    const cabe = faixa.clientHeight - parseFloat(s.paddingTop) - parseFloat(s.paddingBottom);
    if (Math.abs(q.top - r.top) >= 1 || q.bottom - q.top < Math.min(r.height, cabe) - 1)
      return `o aviso que acabou de chegar, ${descrever(novo)}, não está à vista na faixa`;
    return null;
  }

  // Notices come and go while the user works: one, then several (long ones
  // and the same one again among them), then they go one by one. Looked at
  // with the section at its top, and at its foot with its last field focused,
  // as when a field's button was just pressed: no control in sight moves, is
  // pushed out of sight or lies under a notice, and the focused field keeps
  // the focus, in sight and uncovered.
  async function avisosVemEVao(secao, rotulo) {
    const problemas = [];
    const faixa = $("#avisos");
    const conteudo = $(".conteudo");
    const campos = [...$("#secao-" + secao).querySelectorAll("input:not([type=checkbox]):not([type=radio]), select, textarea")]
      .filter((e) => visivel(e) && !e.disabled);
    for (const onde of ["no topo", "no pé"]) {
      conteudo.scrollTop = onde === "no topo" ? 0 : conteudo.scrollHeight;
      const campo = onde === "no pé" ? campos.at(-1) || null : null;
      if (campo) {
        campo.focus();
        campo.scrollIntoView({ block: "nearest" });
      }
      await assentar();
      const antes = controlesNaTela(secao);
      const conferir = (momento) => {
        const quando = `${rotulo} ${onde}, ${momento}`;
        const caixas = avisosNaTela();
        for (const [e, a] of antes) {
          if (!e.isConnected) continue;  // the page put a new one in its place
          const r = e.getBoundingClientRect();
          const q = parteVisivel(e);
          if (Math.abs(r.left - a.left) > 0.5 || Math.abs(r.top - a.top) > 0.5)
            problemas.push(`${quando}: ${descrever(e)} andou ${Math.round(r.left - a.left)},${Math.round(r.top - a.top)}px`);
          else if (area(q) < a.mostra - 1) problemas.push(`${quando}: ${descrever(e)} saiu de vista`);
          if (area(q) >= 1 && caixas.some((c) => cobre(c, q))) problemas.push(`${quando}: um aviso fica por cima de ${descrever(e)}`);
        }
        if (!campo) return;
        if (document.activeElement !== campo) problemas.push(`${quando}: ${descrever(campo)} perdeu o foco`);
        const q = parteVisivel(campo);
        if (area(q) < area(campo.getBoundingClientRect()) - 1)
          problemas.push(`${quando}: o campo com o foco, ${descrever(campo)}, não está todo à vista`);
        if (caixas.some((c) => cobre(c, q))) problemas.push(`${quando}: um aviso cobre o campo com o foco, ${descrever(campo)}`);
      };
      aviso(AVISO_CURTO, "ok");
      await assentar();
      conferir("com um aviso");
      for (const [texto, tipo] of VARIOS_AVISOS) {
        aviso(texto, tipo);
        await assentar();
        const novo = novoAVista();
        if (novo) problemas.push(`${rotulo} ${onde}: ${novo}`);
      }
      conferir("com vários avisos");
      while (faixa.firstElementChild) {
        faixa.firstElementChild.click();
        await assentar();
        conferir("quando um aviso sai");
      }
      if (campo) campo.blur();
    }
    faixa.replaceChildren();
    conteudo.scrollTop = 0;
    await assentar();
    return [...new Set(problemas)];
  }

  // What each section needs clicked to show all it can show.
  const EXTRAS = {
    processos: ["#botao-liberar"],
    // Off Windows the list is not read: no switch to click.
    inicializacao: CONFIG.windows === false ? [] : [".item-inicio .chave input"],
    otimizacoes: ["#botao-boost", "#botao-recomendados"],
    modo_jogo: ["#botao-modo-jogo"],
    dns: ["#botao-testar-dns"],
    limpeza: ["#botao-limpar"],
    discos: [".disco .botao"],
    manutencao: ["#botao-drivers", "#botao-procurar"],
    conexao: ["#botao-teste", "#botao-aparelhos", "#botao-regioes"],
    checkup: ["#botao-checkup"],
    overlay: ["#botao-presentmon"],
  };

  // The dialogs of the game library, opened from its first card.
  const DIALOGOS = [
    ["perfil", ".jogo-acoes .botao-secundario", "#perfil-janela"],
    ["capas", ".jogo-capa-botao", "#capas-janela"],
  ];

  async function foto(nome) {
    await fetch(`http://127.0.0.1:${CONFIG.porta}/`, { method: "POST", body: JSON.stringify({ foto: nome }) });
  }

  async function fotografar(nome, rolagem) {
    rolagem.scrollTop = 0;
    await assentar();
    for (let i = 0; ; i++) {
      await foto(`${nome}-${i}`);
      if (rolagem.scrollTop + rolagem.clientHeight >= rolagem.scrollHeight - 2 || i > 8) break;
      rolagem.scrollTop += rolagem.clientHeight - 60;
      await assentar();
    }
    rolagem.scrollTop = 0;
  }

  async function visitar(tamanho) {
    const problemas = [];
    const conteudo = $(".conteudo");
    for (const botao of document.querySelectorAll(".menu-item")) {
      const secao = botao.dataset.secao;
      botao.click();
      await assentar();
      for (const extra of EXTRAS[secao] || []) await clicar(`#secao-${secao} ${extra}`);
      if (secao === "conexao") {
        // The user's own target, whose label is the longest, is chosen; the
        // monitor starts on it with its own name, not the list's label.
        const lista = $("#lag-alvo");
        lista.selectedIndex = lista.options.length - 1;
        lista.dispatchEvent(new Event("change"));
        const alvo = RESPOSTAS.lag_alvos[lista.selectedIndex];
        await clicar("#botao-lag");
        const inicio = (chamadas.lag_iniciar || []).at(-1);
        if (!inicio || inicio[0] !== alvo.host || inicio[1] !== alvo.nome)
          problemas.push(`${tamanho} conexao: o monitor começou com ${JSON.stringify(inicio)} em vez de ${JSON.stringify([alvo.host, alvo.nome])}`);
        lag.rodando = false;
      }
      const rotulo = `${tamanho} ${secao}`;
      problemas.push(...medir($("#secao-" + secao), rotulo), ...medir($(".lateral"), rotulo + " (menu)"));
      focos($("#secao-" + secao), problemas, rotulo);
      focos($(".lateral"), problemas, rotulo + " (menu)");
      if (secao === "conexao") linhasDoMonitor(problemas, rotulo);
      if (CONFIG.fotos) await fotografar(`${tamanho}-${secao}`, conteudo);
      problemas.push(...(await avisosPorCima(secao, rotulo)), ...(await avisosVemEVao(secao, rotulo)));
      if (secao !== "jogos") continue;
      for (const [nome, abrir, janela] of DIALOGOS) {
        await clicar(`#secao-jogos ${abrir}`);
        problemas.push(...medir($(janela), `${tamanho} ${nome}`));
        focos($(janela), problemas, `${tamanho} ${nome}`);
        if (CONFIG.fotos) await fotografar(`${tamanho}-${nome}`, $(janela));
        $(janela).close();
        await assentar();
      }
    }
    return problemas;
  }

  async function percorrer() {
    await ate(() => document.readyState === "complete", 30000, "a página");
    await assentar();
    for (const [largura, altura] of CONFIG.tamanhos) {
      const tamanho = `${largura}x${altura}`;
      await ate(() => innerWidth === largura && innerHeight === altura, 60000, `a janela em ${tamanho}`);
      await assentar();
      const problemas = await visitar(tamanho);
      await fetch(`http://127.0.0.1:${CONFIG.porta}/`, { method: "POST", body: JSON.stringify({ tamanho, problemas }) });
    }
  }

  percorrer().catch((e) =>
    fetch(`http://127.0.0.1:${CONFIG.porta}/`, { method: "POST", body: JSON.stringify({ falha: String(e) + "\n" + (e && e.stack) }) }));
})();
