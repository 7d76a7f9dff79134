// The interface pages themselves in a real window on an Xvfb of the test's
// own, with a bridge of the test's own: its answers are canned, and come
// late or early as each test needs, to show what the page does with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "apoio/apoio.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/json.hpp"
#include "plataforma/plataforma.hpp"
#include "tela/tela.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ler(const fs::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Every method the pages call (`api.nome(`), so that each is there; those
// the test does not answer give null, which the pages take as a failed read.
std::set<std::string> metodos_das_paginas() {
    std::set<std::string> nomes = {"relatar"};
    static const std::regex CHAMADA(R"(\bapi\.([a-z_0-9]+)\()");
    for (const auto& e : fs::directory_iterator(KORVANA_UI)) {
        if (e.path().extension() != ".js") continue;
        const std::string js = ler(e.path());
        for (auto it = std::sregex_iterator(js.begin(), js.end(), CHAMADA); it != std::sregex_iterator(); ++it)
            nomes.insert((*it)[1]);
    }
    return nomes;
}

// What the pages say quotes names with one kind of mark: the straight one,
// which the texts that come from the system use too.
TEST(TextosDasPaginas, AspasDeUmJeitoSo) {
    for (const auto& e : fs::directory_iterator(KORVANA_UI)) {
        if (e.path().extension() != ".js" && e.path().extension() != ".html") continue;
        const std::string texto = ler(e.path());
        for (const char* curva : {"\u201C", "\u201D", "\u2018", "\u2019"})
            EXPECT_EQ(texto.find(curva), std::string::npos) << e.path().filename() << " usa " << curva;
    }
}

// Game mode has one name on the pages, as the bridge's own texts write it:
// "Modo Jogo", in the menu, titles, badge and buttons alike.
TEST(TextosDasPaginas, ModoJogoEscritoDeUmJeitoSo) {
    static const std::regex NOME(R"([Mm][Oo][Dd][Oo] [Jj][Oo][Gg][Oo])");
    std::size_t vistos = 0;
    for (const auto& e : fs::directory_iterator(KORVANA_UI)) {
        if (e.path().extension() != ".js" && e.path().extension() != ".html") continue;
        const std::string texto = ler(e.path());
        for (auto it = std::sregex_iterator(texto.begin(), texto.end(), NOME); it != std::sregex_iterator(); ++it, ++vistos)
            EXPECT_EQ(it->str(), "Modo Jogo") << e.path().filename() << " na posição " << it->position();
    }
    EXPECT_GT(vistos, 0u);
}

class Ponte : public plataforma::ObjetoExposto {
public:
    using Resposta = std::function<Json(const Json& args)>;

    std::vector<std::string> metodos() const override {
        auto nomes = metodos_das_paginas();
        nomes.insert("pagina_pronta");
        for (const auto& [nome, _] : respostas) nomes.insert(nome);
        return {nomes.begin(), nomes.end()};
    }

    std::string chamar(const std::string& metodo, const std::string& argumentos_json) override {
        const Json args = Json::parse(argumentos_json);
        if (metodo == "relatar") {
            if (ao_relatar) ao_relatar(args.at(0));
            return "true";
        }
        if (metodo == "pagina_pronta") {
            // Answered after the start-up call's answer, so the page has done
            // its start (and opened the section it shows) when this one comes.
            std::unique_lock trava(mutex_);
            return Json(cv_.wait_for(trava, 30s, [this] { return iniciada_; })).dump();
        }
        const auto r = respostas.find(metodo);
        const std::string resposta = r == respostas.end() ? "null" : r->second(args).dump();
        if (metodo == "iniciar") {
            std::lock_guard trava(mutex_);
            iniciada_ = true;
            cv_.notify_all();
        }
        return resposta;
    }

    // A new page is about to start: it is ready after its own start-up call.
    void nova_pagina() {
        std::lock_guard trava(mutex_);
        iniciada_ = false;
    }

    std::map<std::string, Resposta> respostas;
    std::function<void(const Json&)> ao_relatar;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool iniciada_ = false;
};

class Paginas : public testing::Test {
protected:
    static void SetUpTestSuite() { tela::usar_tela_virtual(); }

    void SetUp() override {
        std::string falta;
        ASSERT_TRUE(hospede.disponivel(falta)) << falta;
        fs::copy(KORVANA_UI, pasta / "ui", fs::copy_options::recursive);
    }

    // Opens the real interface with `js` run once the page has started,
    // in an async function where `ate(condição)` waits for the page and
    // `clicar(seletor, texto)` presses a button; its report ends the test.
    // The window has the program's size unless told otherwise; `nome` names
    // another page than the main one, whose `js` runs as soon as it can.
    Json rodar(const std::string& js, int largura = 1280, int altura = 820, const std::string& nome = "index.html") {
        const fs::path indice = pasta / "ui" / nome;
        std::string html = ler(fs::path(KORVANA_UI) / nome);
        const auto fim = html.rfind("</body>");
        if (fim == std::string::npos) throw std::runtime_error(nome + " sem </body>");
        html.insert(fim, "<script src=\"teste.js\"></script>\n");
        std::ofstream(indice, std::ios::binary | std::ios::trunc) << html;
        std::ofstream(pasta / "ui" / "teste.js")
            << "\"use strict\";\n"
               "(async () => {\n"
               "  const esperar = (ms) => new Promise((r) => setTimeout(r, ms));\n"
               "  const ate = async (f, ms = 200000) => {\n"
               "    for (const limite = Date.now() + ms; !f(); await esperar(20))\n"
               "      if (Date.now() > limite) throw new Error(\"a página não chegou lá: \" + f);\n"
               "  };\n"
               "  const clicar = (seletor, texto) => {\n"
               "    const b = [...document.querySelectorAll(seletor)].find((x) => x.textContent.includes(texto));\n"
               "    if (!b) throw new Error(\"não achei \" + seletor + \" \" + texto);\n"
               "    b.click();\n"
               "  };\n"
            << (nome == "index.html" ? "  await ate(() => api);\n  await window.api.pagina_pronta();\n"
                                     : "  await ate(() => window.api);\n")
            << js << "\n})().catch((e) => window.api.relatar({falha: String(e)}));\n";

        ponte.nova_pagina();
        std::promise<Json> relato;
        auto futuro = relato.get_future();
        std::once_flag uma_vez;
        plataforma::IdJanela id = 0;
        ponte.ao_relatar = [&](const Json& r) {
            std::call_once(uma_vez, [&] {
                relato.set_value(r);
                hospede.destruir(id);
            });
        };
        plataforma::OpcoesJanela o;
        o.titulo = "Korvana";
        o.pagina = indice.lexically_normal().string();
        o.exposto = &ponte;
        o.largura = largura;
        o.altura = altura;
        id = hospede.criar(o);
        std::thread vigia([&] {
            if (futuro.wait_for(240s) == std::future_status::ready) return;
            ADD_FAILURE() << "a página não relatou a tempo";
            hospede.destruir(id);
        });
        hospede.rodar("", false);
        vigia.join();
        return futuro.wait_for(0s) == std::future_status::ready ? futuro.get() : Json();
    }

    // The start-up answer of Windows or of another system.
    void iniciar_em(bool windows) {
        ponte.respostas["iniciar"] = [windows](const Json&) {
            return Json{{"info", Json::object()}, {"versao", "PRO 1.1"}, {"admin", false}, {"n_inicio", 0},
                        {"windows", windows}};
        };
    }

    // Answers the nth call of `metodo` (from 0) with `respostas[n]`, the
    // last one again after them.
    void em_sequencia(const std::string& metodo, std::vector<Json> respostas) {
        auto n = std::make_shared<std::size_t>(0);
        ponte.respostas[metodo] = [n, respostas = std::move(respostas)](const Json&) {
            static std::mutex m;
            std::lock_guard trava(m);
            return respostas[std::min((*n)++, respostas.size() - 1)];
        };
    }

    // Answers every call of `metodo` with `resposta` and keeps its arguments,
    // which the page reads back, one list per call, through `leitura`.
    void registrar(const std::string& metodo, Json resposta, const std::string& leitura) {
        auto chamadas = std::make_shared<Json>(Json::array());
        auto m = std::make_shared<std::mutex>();
        ponte.respostas[metodo] = [chamadas, m, resposta](const Json& args) {
            std::lock_guard trava(*m);
            chamadas->push_back(args);
            return resposta;
        };
        ponte.respostas[leitura] = [chamadas, m](const Json&) {
            std::lock_guard trava(*m);
            return *chamadas;
        };
    }

    plataforma::HospedeJanelas& hospede = *plataforma::nativa().janelas;
    Ponte ponte;
    apoio::PastaTemporaria pasta;
};

Json ajuste(int i) {
    return {{"chave", "a" + std::to_string(i)}, {"titulo", "Ajuste " + std::to_string(i)},
            {"descricao", "Um ajuste do Windows."}, {"categoria", "desempenho"}, {"admin", false},
            {"reiniciar", false}, {"ligado", false}, {"recomendado", false}, {"pode", true}};
}

Json itens_checkup(int n, const char* status = "ok") {
    Json itens = Json::array();
    for (int i = 0; i < n; ++i)
        itens.push_back({{"grupo", "Grupo"}, {"titulo", "Item " + std::to_string(i)}, {"status", status},
                         {"texto", "Verificado."}, {"acao", nullptr}, {"acao_txt", nullptr}});
    return itens;
}

Json pulados(int n) {
    Json lista = Json::array();
    for (int i = 0; i < n; ++i)
        lista.push_back({{"grupo", "Grupo"}, {"titulo", "Pulado " + std::to_string(i)}, {"motivo", "Só no Windows."}});
    return lista;
}

Json disco(int numero, const char* nome) {
    return {{"numero", numero}, {"nome", nome}, {"tipo_txt", "SSD"}, {"tamanho", 500'000'000'000},
            {"saude_txt", "Saudável"}, {"temperatura", nullptr}, {"horas", nullptr}, {"desgaste", nullptr},
            {"leitura_erros", nullptr}, {"escrita_erros", nullptr}, {"status", "OK"}};
}

Json smart(const char* modelo) {
    return {{"ok", true}, {"modelo", modelo}, {"serie", ""}, {"firmware", ""}, {"interface", "ATA"},
            {"temperatura", nullptr}, {"horas", nullptr}, {"ligacoes", nullptr}, {"aprovado", true},
            {"atributos", Json::array()}, {"avisos", Json::array()}, {"escrito", nullptr}, {"lido", nullptr},
            {"vida", nullptr}, {"saude", "Bom"}};
}

TEST_F(Paginas, PainelSmartMostraSoOQueFoiPedidoParaODiscoEscolhido) {
    std::mutex m;
    std::condition_variable cv;
    bool rapido_respondeu = false, lento_respondeu = false;
    ponte.respostas["discos"] = [](const Json&) {
        return Json{{"fisicos", {disco(0, "Disco Lento"), disco(1, "Disco Rápido")}},
                    {"particoes", Json::array()}, {"io", Json::object()}, {"admin", true}, {"smartctl", true}};
    };
    // The first disk's reading arrives after the second's.
    ponte.respostas["smart"] = [&](const Json& args) {
        std::unique_lock trava(m);
        if (args.at(0) == 1) {
            rapido_respondeu = true;
            cv.notify_all();
            return smart("Modelo do Disco Rápido");
        }
        cv.wait_for(trava, 20s, [&] { return rapido_respondeu; });
        trava.unlock();
        std::this_thread::sleep_for(200ms);
        trava.lock();
        lento_respondeu = true;
        cv.notify_all();
        return smart("Modelo do Disco Lento");
    };
    // Answers once the late reading has gone to the page (answers reach it in order).
    ponte.respostas["lento_respondeu"] = [&](const Json&) {
        std::unique_lock trava(m);
        return Json(cv.wait_for(trava, 20s, [&] { return lento_respondeu; }));
    };
    const Json r = rodar(R"JS(
        abrirSecao("discos");
        await ate(() => document.querySelectorAll("#lista-discos .disco").length === 2);
        clicar("#lista-discos .disco:nth-child(1) button", "Ver SMART");
        clicar("#lista-discos .disco:nth-child(2) button", "Ver SMART");
        await ate(() => $("smart-corpo").textContent.includes("Rápido"));
        const chegou = await api.lento_respondeu();
        await esperar(200);
        await api.relatar({chegou, titulo: $("smart-titulo").textContent, corpo: $("smart-corpo").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["chegou"], true);
    EXPECT_EQ(r["titulo"], "Disco Rápido");
    const std::string corpo = r["corpo"];
    EXPECT_NE(corpo.find("Modelo do Disco Rápido"), std::string::npos) << corpo;
    EXPECT_EQ(corpo.find("Lento"), std::string::npos) << corpo;
}

TEST_F(Paginas, OpcoesDoModoJogoGuardamAUltimaEscolha) {
    std::mutex m;
    std::condition_variable cv;
    int chegadas = 0, em_voo = 0, maximo_em_voo = 0;
    Json gravado;
    ponte.respostas["modo_jogo_config"] = [](const Json&) {
        return Json::parse(R"({"ativo": false, "desde": null,
            "opcoes": {"energia": true, "fechar_apps": true, "game_mode": true, "desligar_gravacao": true, "dns": true,
                       "liberar_ram": true},
            "fechar": ["OneDrive.exe"], "jogo_com_modo": true})");
    };
    // A slow first write: whatever arrives meanwhile is written before it ends.
    ponte.respostas["modo_jogo_salvar"] = [&](const Json& args) {
        std::unique_lock trava(m);
        const int minha = ++chegadas;
        maximo_em_voo = std::max(maximo_em_voo, ++em_voo);
        cv.notify_all();
        if (minha == 1) cv.wait_for(trava, 1500ms, [&] { return chegadas > 1 && em_voo == 1; });
        gravado = args.at(0);
        --em_voo;
        cv.notify_all();
        return Json(true);
    };
    ponte.respostas["gravado"] = [&](const Json&) {
        std::lock_guard trava(m);
        return Json{{"opcoes", gravado}, {"em_voo", em_voo}};
    };
    const Json r = rodar(R"JS(
        abrirSecao("modo_jogo");
        await ate(() => document.querySelectorAll("#modo-opcoes input[type=checkbox]").length >= 6);
        const caixas = [...document.querySelectorAll("#modo-opcoes input[type=checkbox]")];
        // Two more choices while the first one is being written.
        caixas[0].click();
        while ((await api.gravado()).em_voo < 1) await esperar(20);
        caixas[1].click();
        caixas[2].click();
        const nomes = ["energia", "game_mode", "desligar_gravacao", "fechar_apps", "dns", "liberar_ram"];
        const ordenado = (o) => Object.fromEntries(Object.entries(o || {}).sort());
        const escolha = ordenado(Object.fromEntries(nomes.map((n, i) => [n, caixas[i].checked])));
        let g;
        for (const limite = Date.now() + 60000; Date.now() < limite; await esperar(50)) {
            g = await api.gravado();
            if (g.em_voo === 0 && JSON.stringify(ordenado(g.opcoes)) === JSON.stringify(escolha)) break;
        }
        await esperar(300);
        g = await api.gravado();
        await api.relatar({escolha, gravado: ordenado(g.opcoes)});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["escolha"], Json::parse(R"({"desligar_gravacao": false, "dns": true, "energia": false,
                                             "fechar_apps": true, "game_mode": false, "liberar_ram": true})"));
    EXPECT_EQ(r["gravado"], r["escolha"]);
    std::lock_guard trava(m);
    EXPECT_EQ(maximo_em_voo, 1);  // one write at a time
}

TEST_F(Paginas, VerificacaoQueNaoRodouApareceComoNaoVerificada) {
    ponte.respostas["drivers_com_problema"] = [](const Json&) {
        return Json{{"ok", false}, {"erro", "A verificação de drivers só funciona no Windows."}};
    };
    ponte.respostas["checkup"] = [](const Json&) {
        return Json::parse(R"({"nota": 100,
            "itens": [{"grupo": "Processador", "titulo": "Ryzen", "status": "ok", "texto": "6 núcleos / 12 threads.",
                       "acao": null, "acao_txt": null}],
            "nao_verificado": [{"grupo": "Memória", "titulo": "Pentes de memória",
                                "motivo": "O Windows não informou os pentes de memória."}]})");
    };
    const Json r = rodar(R"JS(
        abrirSecao("manutencao");
        clicar("#botao-drivers", "Verificar");
        await ate(() => $("lista-drivers").textContent.includes("Windows"));
        const drivers = $("lista-drivers").textContent;
        abrirSecao("checkup");
        clicar("#botao-checkup", "check-up");
        await ate(() => $("checkup-lista").textContent.includes("Pentes"));
        await api.relatar({drivers, titulo: $("checkup-titulo").textContent, dica: $("checkup-dica").textContent,
                           lista: $("checkup-lista").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    const std::string drivers = r["drivers"];
    EXPECT_NE(drivers.find("Não verificado"), std::string::npos) << drivers;
    EXPECT_NE(drivers.find("A verificação de drivers só funciona no Windows."), std::string::npos) << drivers;
    EXPECT_EQ(drivers.find("Nenhum dispositivo"), std::string::npos) << drivers;
    // One check passed and one did not run: no clean bill.
    EXPECT_EQ(r["titulo"], "Verificação parcial");
    EXPECT_NE(r["dica"].get<std::string>().find("1 item ficou sem verificar"), std::string::npos) << r["dica"];
    const std::string lista = r["lista"];
    EXPECT_NE(lista.find("Não verificado (1)"), std::string::npos) << lista;
    EXPECT_NE(lista.find("O Windows não informou os pentes de memória."), std::string::npos) << lista;
}

// Explorer is left running when it cannot come back with the user's own
// rights: the page says why, in an error notice, and a later restart that
// worked says so.
TEST_F(Paginas, ReiniciarExplorerRecusadoMostraOMotivo) {
    std::atomic<int> chamadas{0};
    ponte.respostas["reiniciar_explorer"] = [&](const Json&) {
        return ++chamadas == 1 ? Json{{"ok", false}, {"erro", "Ele não foi fechado: motivo de teste."}} : Json(true);
    };
    const Json r = rodar(R"JS(
        abrirSecao("manutencao");
        const avisos = () => [...$("avisos").children].map((c) => c.className + ": " + c.textContent).join("\n");
        clicar("#botao-explorer", "Reiniciar o Explorer");
        await ate(() => avisos().includes("motivo de teste"));
        const recusa = avisos();
        await ate(() => !$("botao-explorer").disabled);
        clicar("#botao-explorer", "Reiniciar o Explorer");
        await ate(() => avisos().includes("Explorer reiniciado."));
        await api.relatar({recusa, depois: avisos()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_NE(r["recusa"].get<std::string>().find("erro: Ele não foi fechado: motivo de teste."), std::string::npos)
        << r["recusa"];
    EXPECT_NE(r["depois"].get<std::string>().find("ok: Explorer reiniciado."), std::string::npos) << r["depois"];
    EXPECT_EQ(chamadas, 2);
}

// Page script that holds the time each notice is given instead of letting
// it run: `prazos` lists them in the order set, each with its `ms` and the
// function `f` it would run, and `vivo` false once the page took it back;
// `avisos()` is the notices on screen.
const std::string PRAZOS_DOS_AVISOS = R"JS(
        const prazos = [];
        const avisoReal = window.aviso, marcar = window.setTimeout, desmarcar = window.clearTimeout;
        window.aviso = (...a) => {
            window.setTimeout = (f, ms) => prazos.push({f, ms, vivo: true});
            window.clearTimeout = (id) => { if (prazos[id - 1]) prazos[id - 1].vivo = false; };
            try { avisoReal(...a); } finally { window.setTimeout = marcar; window.clearTimeout = desmarcar; }
        };
        const avisos = () => [...$("avisos").children];
        const textos = () => avisos().map((c) => c.className + ": " + c.textContent);
)JS";

// A notice that carries steps to follow (the desktop that did not come back)
// stays until it can be read through, not the 5 s of a short one; a click
// puts any notice away.
TEST_F(Paginas, AvisoComPassosFicaAteSerLidoEUmCliqueOFecha) {
    const std::string passos =
        "Não consegui abrir o Explorer de novo (motivo de teste). Para ter a área de trabalho de volta, aperte "
        "Ctrl+Shift+Esc, clique em \"Executar nova tarefa\", digite explorer e aperte Enter.";
    ponte.respostas["reiniciar_explorer"] = [&](const Json&) { return Json{{"ok", false}, {"erro", passos}}; };
    const Json r = rodar(PRAZOS_DOS_AVISOS + R"JS(
        abrirSecao("manutencao");
        clicar("#botao-explorer", "Reiniciar o Explorer");
        await ate(() => avisos().length === 1);
        const longo = {prazo: prazos[0].ms, texto: avisos()[0].textContent};
        prazos[0].f();
        const depoisDoPrazo = avisos().length;
        aviso("Curto.", "ok");
        const curto = prazos[1].ms;
        avisos()[0].click();
        await api.relatar({longo, depoisDoPrazo, curto, depoisDoClique: avisos().length});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["longo"]["texto"], passos);
    // About 15 characters a second for its 170-odd characters.
    EXPECT_GE(r["longo"]["prazo"].get<int>(), 11'000);
    EXPECT_EQ(r["depoisDoPrazo"], 0);
    EXPECT_EQ(r["curto"], 5000);
    EXPECT_EQ(r["depoisDoClique"], 0);
}

// The same notice again (same text, same kind), as from Enter pressed five
// times in Modo jogo's empty field, shows once: its time starts over, and it
// moves after the others, as the newest. The same text of another kind is
// another notice.
TEST_F(Paginas, AvisoIgualNaoSeEmpilhaEComecaSeuTempoDeNovo) {
    ponte.respostas["modo_jogo_config"] = [](const Json&) {
        return Json::parse(R"({"ativo": false, "desde": null, "opcoes": {"energia": true, "fechar_apps": true},
            "fechar": ["OneDrive.exe"], "jogo_com_modo": false})");
    };
    const Json r = rodar(PRAZOS_DOS_AVISOS + R"JS(
        abrirSecao("modo_jogo");
        await ate(() => $("modo-fechar").textContent.includes("OneDrive.exe"));
        const campo = $("modo-novo-fechar");
        campo.focus();
        for (let i = 0; i < 5; i++) $("form-fechar").requestSubmit();
        const cinco = {textos: textos(), prazos: prazos.map((p) => [p.ms, p.vivo]),
                       foco: document.activeElement === campo};
        aviso("Digite o nome do programa a fechar (ex.: Discord.exe).", "ok");
        aviso("Outro aviso.", "erro");
        const outros = textos();
        $("form-fechar").requestSubmit();
        const deNovo = textos();
        // The time set last for it runs out: it goes, the others stay.
        prazos.at(-1).f();
        await api.relatar({cinco, outros, deNovo, vivos: prazos.filter((p) => p.vivo).length, fim: textos()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    const std::string vazio = "flutuante erro: Digite o nome do programa a fechar (ex.: Discord.exe).";
    EXPECT_EQ(r["cinco"]["textos"], Json::array({vazio}));
    // One time set per Enter, each taking back the one before.
    EXPECT_EQ(r["cinco"]["prazos"],
              Json::parse("[[5000, false], [5000, false], [5000, false], [5000, false], [5000, true]]"));
    EXPECT_EQ(r["cinco"]["foco"], true);
    const std::string outro_tipo = "flutuante ok: Digite o nome do programa a fechar (ex.: Discord.exe).";
    EXPECT_EQ(r["outros"], Json::array({vazio, outro_tipo, "flutuante erro: Outro aviso."}));
    EXPECT_EQ(r["deNovo"], Json::array({outro_tipo, "flutuante erro: Outro aviso.", vazio}));
    EXPECT_EQ(r["vivos"], 3);
    EXPECT_EQ(r["fim"], Json::array({outro_tipo, "flutuante erro: Outro aviso."}));
}

// A section opens at its top, wherever the one before was scrolled to: its
// title and first button in sight.
TEST_F(Paginas, CadaSecaoAbreNoTopo) {
    ponte.respostas["ajustes_lista"] = [](const Json&) {
        Json lista = Json::array();
        for (int i = 0; i < 30; ++i) lista.push_back(ajuste(i));
        return lista;
    };
    ponte.respostas["checkup"] = [](const Json&) {
        return Json{{"nota", 50}, {"itens", itens_checkup(25, "aviso")}, {"nao_verificado", Json::array()}};
    };
    const Json r = rodar(R"JS(
        const conteudo = document.querySelector(".conteudo");
        const menu = (secao) => document.querySelector(`.menu-item[data-secao="${secao}"]`).click();
        const naVista = (id) => {
            const b = $(id).getBoundingClientRect(), c = conteudo.getBoundingClientRect();
            return b.top >= c.top && b.bottom <= c.bottom;
        };
        // Both sections long enough to be scrolled.
        menu("checkup");
        clicar("#botao-checkup", "check-up");
        await ate(() => document.querySelectorAll("#checkup-lista .item-checkup").length === 25);
        menu("otimizacoes");
        await ate(() => document.querySelectorAll("#lista-ajustes .item-ajuste").length === 30);
        const casos = [];
        for (const [secao, botao] of [["otimizacoes", "botao-boost"], ["checkup", "botao-checkup"]]) {
            menu("conexao");
            conteudo.scrollTop = conteudo.scrollHeight;
            const rolado = conteudo.scrollTop;
            menu(secao);
            await esperar(100);
            casos.push({secao, rolado, topo: conteudo.scrollTop, alto: conteudo.scrollHeight > conteudo.clientHeight + rolado,
                        botao: naVista(botao)});
        }
        await api.relatar({casos});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["casos"].size(), 2u);
    for (const Json& c : r["casos"]) {
        EXPECT_GT(c["rolado"].get<int>(), 100) << c.dump();
        EXPECT_TRUE(c["alto"].get<bool>()) << c.dump();  // the section could have kept the scroll
        EXPECT_EQ(c["topo"], 0) << c.dump();
        EXPECT_EQ(c["botao"], true) << c.dump();
    }
}

// A score only for a check-up that looked at enough: none when most checks
// did not run (and why), a partial one marked in the ring, a full one when
// everything was checked; one check-up after another.
TEST_F(Paginas, NotaDoCheckupDizQuantoFoiVerificado) {
    struct Caso {
        int feitos, pulados, nota;
        const char *valor, *rotulo, *titulo;
    };
    const Caso casos[] = {
        {1, 8, 100, "—", "sem nota", "Sem nota"},
        {4, 4, 100, "100", "nota parcial", "Verificação parcial"},
        {9, 0, 100, "100", "nota do check-up", "Ótimo"},
        {1, 2, 100, "—", "sem nota", "Sem nota"},
    };
    std::vector<Json> respostas;
    for (const auto& c : casos)
        respostas.push_back({{"nota", c.nota}, {"itens", itens_checkup(c.feitos)}, {"nao_verificado", pulados(c.pulados)}});
    em_sequencia("checkup", respostas);
    const Json r = rodar(R"JS(
        abrirSecao("checkup");
        const vistos = [];
        for (let i = 0; i < 4; i++) {
            clicar("#botao-checkup", "check-up");
            await ate(() => !$("botao-checkup").disabled && !$("checkup-titulo").textContent.includes("Verificando"));
            vistos.push({valor: $("checkup-valor").textContent, rotulo: $("checkup-rotulo").textContent,
                         titulo: $("checkup-titulo").textContent, dica: $("checkup-dica").textContent,
                         anel: getComputedStyle($("checkup-anel")).getPropertyValue("--nota").trim()});
        }
        await api.relatar({vistos});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["vistos"].size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const Json& v = r["vistos"][i];
        EXPECT_EQ(v["valor"], casos[i].valor) << i;
        EXPECT_EQ(v["rotulo"], casos[i].rotulo) << i;
        EXPECT_EQ(v["titulo"], casos[i].titulo) << i;
        if (casos[i].feitos * 2 < casos[i].feitos + casos[i].pulados) {
            EXPECT_EQ(v["anel"], "0") << i;  // an empty ring, no perfect one
            const std::string dica = v["dica"];
            EXPECT_NE(dica.find("Só consegui verificar " + std::to_string(casos[i].feitos) + " de " +
                                std::to_string(casos[i].feitos + casos[i].pulados)),
                      std::string::npos) << dica;
        }
    }
}

// The processor figures of a list measure from the list before, and the
// first one of a run has none (every program reads 0): the page shows the
// list only once there is a measured one.
TEST_F(Paginas, PrimeiraListaDeProcessosSoMostraCpuMedida) {
    const auto lista = [](double cpu) {
        return Json::array({{{"nome", "jogo.exe"}, {"mem", 900'000'000}, {"qtd", 1}, {"cpu", cpu}, {"protegido", false}},
                            {{"nome", "svchost.exe"}, {"mem", 50'000'000}, {"qtd", 3}, {"cpu", cpu / 5}, {"protegido", true}}});
    };
    em_sequencia("processos", {lista(0), lista(25), lista(25)});
    auto chamadas = std::make_shared<std::atomic<int>>(0);
    auto antes = ponte.respostas["processos"];
    ponte.respostas["processos"] = [antes, chamadas](const Json& a) {
        ++*chamadas;
        return antes(a);
    };
    ponte.respostas["chamadas"] = [chamadas](const Json&) { return Json(chamadas->load()); };
    // Every processor figure the list ever shows is kept: the page refreshes
    // the list on its own, so a busy machine may have asked again by the
    // time the test reads it.
    const Json r = rodar(R"JS(
        const lista = document.getElementById("lista-processos");
        const vistos = new Set();
        new MutationObserver(() => {
            for (const tr of lista.querySelectorAll("tr")) if (tr.children[3]) vistos.add(tr.children[3].textContent);
        }).observe(lista, {childList: true, subtree: true, characterData: true});
        abrirSecao("processos");
        await ate(() => document.querySelector("#lista-processos .nome-processo"));
        const cpu = [...lista.querySelectorAll("tr")].map((tr) => tr.children[3].textContent);
        await api.relatar({cpu, vistos: [...vistos].sort(), chamadas: await api.chamadas()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["cpu"], Json::array({"25,0%", "5,0%"}));
    EXPECT_EQ(r["vistos"], Json::array({"25,0%", "5,0%"}));  // never the unmeasured first list
    EXPECT_GE(r["chamadas"], 2);
}

// Sizes read the same in every list: steps of 1024, never four digits
// before the comma (1020,5 MB is "1,0 GB" as 1024 MB is), and the figure
// joined to its unit by a space that never breaks the line.
TEST_F(Paginas, TamanhosTemUmFormatoSo) {
    const std::pair<std::int64_t, const char*> casos[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1 KB"},
        {1536, "2 KB"},
        {1'022'976, "999 KB"},
        {1'023'488, "1,0 MB"},
        {1'048'051'712, "999,5 MB"},
        {1'070'071'808, "1,0 GB"},
        {1'073'741'824, "1,0 GB"},
        {270'582'939'648, "252,0 GB"},
        {1'099'511'627'776, "1,0 TB"},
        {1'125'899'906'842'624, "1.024,0 TB"},
    };
    Json processos = Json::array(), internet = Json::array(), prioridade = Json::array();
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const std::string nome = "p" + std::to_string(i) + ".exe";
        processos.push_back({{"nome", nome}, {"mem", casos[i].first}, {"qtd", 1}, {"cpu", 1.0}, {"protegido", false}});
        internet.push_back({{"nome", nome}, {"conexoes", 1}, {"io", casos[i].first}, {"protegido", false}});
        prioridade.push_back({{"nome", nome}, {"mem", casos[i].first}});
    }
    ponte.respostas["processos"] = [processos](const Json&) { return processos; };
    ponte.respostas["apps_na_internet"] = [internet](const Json&) { return internet; };
    ponte.respostas["processos_prioridade"] = [prioridade](const Json&) { return prioridade; };
    const Json r = rodar("const N = " + std::to_string(std::size(casos)) + ";\n" + R"JS(
        const coluna = (corpo, i) => [...$(corpo).querySelectorAll("tr")].map((tr) => tr.children[i]?.textContent);
        abrirSecao("processos");
        await ate(() => document.querySelectorAll("#lista-processos .nome-processo").length === N);
        const lidos = {processos: coluna("lista-processos", 2)};
        abrirSecao("internet");
        await ate(() => document.querySelectorAll("#lista-internet .nome-processo").length === N
                        && document.querySelectorAll("#lista-prioridade .nome-processo").length === N);
        lidos.internet = coluna("lista-internet", 2);
        lidos.prioridade = coluna("lista-prioridade", 1);
        await api.relatar(lidos);
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    for (const char* lista : {"processos", "internet", "prioridade"}) {
        ASSERT_EQ(r[lista].size(), std::size(casos)) << lista;
        for (std::size_t i = 0; i < std::size(casos); ++i) {
            std::string esperado = casos[i].second;
            esperado.replace(esperado.find(' '), 1, "\u00a0");
            EXPECT_EQ(r[lista][i], esperado) << lista << " " << casos[i].first;
        }
    }
}

// Each answer of `encerrar` is told as what happened, an answer that ended
// nothing never as if the program had closed. Korvana, whose own process is
// always spared, is named only on its own row: its executable's name on each
// kind of system (Windows ignoring case).
TEST_F(Paginas, EncerrarDizOQueAconteceu) {
    struct Caso {
        const char* nome;
        Json resposta;
        std::string aviso;
    };
    const Json nada = {{"ok", 0}, {"falhas", 0}, {"protegido", false}};
    const std::map<bool, std::vector<Caso>> casos = {
        {true,
         {{"alfa.exe", {{"ok", 0}, {"falhas", 0}, {"protegido", true}},
           "erro: alfa.exe é um processo do sistema e não pode ser encerrado."},
          {"alfa.exe", {{"ok", 1}, {"falhas", 2}, {"protegido", false}},
           "erro: Encerrei 1 de 3 processos de alfa.exe. O Windows não deixou encerrar os outros."},
          {"alfa.exe", {{"ok", 2}, {"falhas", 0}, {"protegido", false}}, "ok: alfa.exe encerrado (2 processos)."},
          {"notepad.exe", nada, ": Nada foi encerrado: notepad.exe já tinha sido fechado."},
          {"Korvana.exe", nada, ": Nada foi encerrado: Korvana.exe é o próprio Korvana, que não encerra a si mesmo."},
          {"korvana", nada, ": Nada foi encerrado: korvana já tinha sido fechado."}}},
        {false,
         {{"korvana", nada, ": Nada foi encerrado: korvana é o próprio Korvana, que não encerra a si mesmo."},
          {"korvana.exe", nada, ": Nada foi encerrado: korvana.exe já tinha sido fechado."},
          {"korvana-antigo", nada, ": Nada foi encerrado: korvana-antigo já tinha sido fechado."}}},
    };
    for (const auto& [windows, casos_do_sistema] : casos) {
        iniciar_em(windows);
        const std::vector<Caso>& lista = casos_do_sistema;  // a lambda below holds it
        Json processos = Json::array(), nomes = Json::array();
        for (const auto& c : lista) {
            if (std::find(nomes.begin(), nomes.end(), c.nome) == nomes.end())
                processos.push_back({{"nome", c.nome}, {"mem", 900'000'000}, {"qtd", 3}, {"cpu", 1.0}, {"protegido", false}});
            nomes.push_back(c.nome);
        }
        auto chamada = std::make_shared<std::atomic<std::size_t>>(0);
        ponte.respostas["processos"] = [processos](const Json&) { return processos; };
        ponte.respostas["encerrar"] = [&lista, chamada](const Json&) { return lista.at((*chamada)++ % lista.size()).resposta; };
        const Json r = rodar("const NOMES = " + nomes.dump() + ";\n" + R"JS(
            abrirSecao("processos");
            const avisos = $("avisos");
            const vistos = [];
            for (const nome of NOMES) {
                const botao = () => [...document.querySelectorAll("#lista-processos tr")]
                    .find((tr) => tr.querySelector(".nome-processo")?.textContent === nome)?.querySelector("button");
                await ate(() => !processosCarregando && botao() && botao().textContent === "Encerrar");
                botao().click();
                botao().click();
                await ate(() => avisos.children.length === 1);
                const c = avisos.children[0];
                vistos.push(c.className.replace("flutuante", "").trim() + ": " + c.textContent);
                c.click();
            }
            await api.relatar({vistos});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        ASSERT_EQ(r["vistos"].size(), lista.size()) << r.dump();
        for (std::size_t i = 0; i < lista.size(); ++i) EXPECT_EQ(r["vistos"][i], lista[i].aviso) << windows << " " << i;
    }
}

// The process table's columns stay where they are while a row asks
// "Confirmar?" and while it ends the program: the button keeps its width.
TEST_F(Paginas, ColunasDosProcessosNaoMudamComAPergunta) {
    ponte.respostas["processos"] = [](const Json&) {
        return Json::array(
            {{{"nome", "Servico_De_Atualizacao_Automatica_Do_Fabricante_Da_Placa_De_Video_x64.exe"}, {"mem", 12'884'901'888},
              {"qtd", 128}, {"cpu", 100.0}, {"protegido", false}},
             {{"nome", "beta.exe"}, {"mem", 600'000'000}, {"qtd", 2}, {"cpu", 2.0}, {"protegido", false}},
             {{"nome", "MsMpEng.exe"}, {"mem", 300'000'000}, {"qtd", 1}, {"cpu", 3.1}, {"protegido", true}}});
    };
    for (const auto& [largura, altura] : {std::pair{1280, 820}, std::pair{1080, 680}}) {
        const Json r = rodar(R"JS(
            abrirSecao("processos");
            await ate(() => document.querySelectorAll("#lista-processos .nome-processo").length === 3);
            // Where every cell of the table starts and ends, by rows.
            const colunas = () => [...document.querySelectorAll("#secao-processos tr")].map((tr) =>
                [...tr.children].map((c) => { const q = c.getBoundingClientRect(); return [q.left, q.right]; }));
            const botao = document.querySelector("#lista-processos button");
            const vistos = [{texto: botao.textContent, colunas: colunas(), largura: botao.offsetWidth}];
            botao.click();
            vistos.push({texto: botao.textContent, colunas: colunas(), largura: botao.offsetWidth});
            botao.click();
            vistos.push({texto: botao.textContent, colunas: colunas(), largura: botao.offsetWidth});
            await api.relatar({vistos});
        )JS", largura, altura);
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        ASSERT_EQ(r["vistos"].size(), 3u);
        EXPECT_EQ(r["vistos"][0]["texto"], "Encerrar");
        EXPECT_EQ(r["vistos"][1]["texto"], "Confirmar?");
        EXPECT_EQ(r["vistos"][2]["texto"], "Encerrando…");
        for (const Json& v : r["vistos"]) {
            EXPECT_EQ(v["colunas"], r["vistos"][0]["colunas"]) << largura << " " << v["texto"];
            EXPECT_EQ(v["largura"], r["vistos"][0]["largura"]) << largura << " " << v["texto"];
        }
    }
}

// Ending a program asks first, and the question stays with the program it
// was asked for: a list that comes meanwhile, in another order, waits until
// the question is over, so the confirming click ends that program and no
// other; once the question lapses the waiting list shows and a click only
// asks again.
TEST_F(Paginas, ConfirmacaoDeEncerrarFicaComOProgramaPedido) {
    std::mutex m;
    bool invertida = false;
    Json encerrados = Json::array();
    ponte.respostas["processos"] = [&](const Json&) {
        std::lock_guard trava(m);
        Json alfa = {{"nome", "alfa.exe"}, {"mem", invertida ? 400'000'000 : 900'000'000}, {"qtd", 1}, {"cpu", 1.0},
                     {"protegido", false}};
        Json beta = {{"nome", "beta.exe"}, {"mem", 600'000'000}, {"qtd", 2}, {"cpu", 2.0}, {"protegido", false}};
        return invertida ? Json::array({beta, alfa}) : Json::array({alfa, beta});
    };
    ponte.respostas["inverter"] = [&](const Json& args) {
        std::lock_guard trava(m);
        invertida = args.at(0).get<bool>();
        return Json(true);
    };
    ponte.respostas["encerrar"] = [&](const Json& args) {
        std::lock_guard trava(m);
        encerrados.push_back(args.at(0));
        return Json{{"ok", 1}, {"falhas", 0}, {"protegido", false}};
    };
    ponte.respostas["encerrados"] = [&](const Json&) {
        std::lock_guard trava(m);
        return encerrados;
    };
    const Json r = rodar(R"JS(
        // The question lapses only when the test says so. Its timer is told
        // by what it runs: another one of the page's may wait as long.
        const prazos = new Map();
        const marcar = window.setTimeout, desmarcar = window.clearTimeout;
        let ultimo = 0;
        window.setTimeout = (f, ms, ...a) => f === perguntaEncerrarVencida ? (prazos.set(--ultimo, f), ultimo) : marcar(f, ms, ...a);
        window.clearTimeout = (id) => prazos.has(id) ? prazos.delete(id) : desmarcar(id);
        const vencer = () => { const [[id, f]] = prazos; prazos.delete(id); f(); };

        const nomes = () => [...document.querySelectorAll("#lista-processos .nome-processo")].map((e) => e.textContent);
        const botoes = () => [...document.querySelectorAll("#lista-processos button")];
        const textos = () => botoes().map((b) => b.textContent);
        // A list asked for now, after the last answer of the bridge changed.
        const atualizar = async () => {
            await ate(() => !processosCarregando);
            clicar("#botao-atualizar-processos", "Atualizar");
            await ate(() => !processosCarregando);
        };
        abrirSecao("processos");
        await ate(() => nomes().length === 2);
        const antes = nomes();

        botoes()[0].click();
        await api.inverter(true);
        await atualizar();
        const durante = {nomes: nomes(), botoes: textos()};
        botoes()[0].click();
        await ate(() => $("avisos").textContent.includes("encerrado") || textos()[0] === "Confirmar?");  // or only asked
        await ate(() => !processosCarregando && nomes()[0] === "beta.exe");

        botoes()[0].click();
        await api.inverter(false);
        await atualizar();
        const guardada = nomes();
        vencer();
        const vencida = {nomes: nomes(), botoes: textos()};
        botoes()[0].click();
        await api.relatar({antes, durante, guardada, vencida, depois: textos(), encerrados: await api.encerrados()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    const Json alfa_beta = Json::array({"alfa.exe", "beta.exe"});
    EXPECT_EQ(r["antes"], alfa_beta);
    EXPECT_EQ(r["durante"]["nomes"], alfa_beta);
    EXPECT_EQ(r["durante"]["botoes"], Json::array({"Confirmar?", "Encerrar"}));
    EXPECT_EQ(r["encerrados"], Json::array({"alfa.exe"}));
    EXPECT_EQ(r["guardada"], Json::array({"beta.exe", "alfa.exe"}));
    EXPECT_EQ(r["vencida"]["nomes"], alfa_beta);
    EXPECT_EQ(r["vencida"]["botoes"], Json::array({"Encerrar", "Encerrar"}));
    EXPECT_EQ(r["depois"], Json::array({"Confirmar?", "Encerrar"}));
}

// The latency chart's scale fits the readings, from a loopback's hundredths
// of a millisecond to a far server's second: the highest reading stands well
// up the chart, where the labels of the scale put it.
TEST_F(Paginas, EixoDoGraficoDeLagAcompanhaAsMedidas) {
    struct Caso {
        const char *serie, *roteador;
        std::vector<std::string> rotulos;
        double altura;  // of the highest reading of the target, as a share of the chart
    };
    const Caso casos[] = {
        {"[0.045, 0.1, null, 0.06]", "[0.02, 0.05]", {"0,05 ms", "0,1 ms", "0,15 ms", "0,2 ms"}, 0.5},
        {"[0, 0]", "[]", {"0,025 ms", "0,05 ms", "0,075 ms", "0,1 ms"}, 0},
        {"[28, 31, 30]", "[2, 3]", {"10 ms", "20 ms", "30 ms", "40 ms"}, 31.0 / 40},
        {"[1234.5, 900]", "[2.5]", {"500 ms", "1.000 ms", "1.500 ms", "2.000 ms"}, 1234.5 / 2000},
    };
    std::string series = "[";
    for (const auto& c : casos) series += std::string(series.size() > 1 ? "," : "") + "[" + c.serie + "," + c.roteador + "]";
    series += "]";
    const Json r = rodar("const CASOS = " + series + ";\n" + R"JS(
        abrirSecao("conexao");
        const rotulos = [];
        const escrever = CanvasRenderingContext2D.prototype.fillText;
        CanvasRenderingContext2D.prototype.fillText = function (texto, ...resto) {
            if (this.canvas.id === "lag-grafico") rotulos.push(texto);
            return escrever.call(this, texto, ...resto);
        };
        const nada = {atual: null, media: null, min: null, max: null, jitter: null, perda: null, n: 0};
        const vistos = [];
        for (const [serie, roteador] of CASOS) {
            rotulos.length = 0;
            mostrarMonitor({rodando: false, alvo: {host: "127.0.0.1", nome: "Teste"}, gateway: "127.0.0.2", serie,
                            serie_roteador: roteador, stats: nada, roteador: nada, diagnostico: {nivel: "info", texto: "-"}});
            // The topmost pixel of the target's line (#B794FF), from the bottom.
            const c = $("lag-grafico");
            const px = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
            const linha = (y) => [...Array(c.width).keys()].some((x) => {
                const i = (y * c.width + x) * 4;
                return px[i] > 150 && px[i + 1] < 190 && px[i + 2] > 220 && px[i + 3] > 100;
            });
            let topo = 0;
            while (topo < c.height && !linha(topo)) topo++;
            vistos.push({rotulos: [...rotulos], altura: (c.height - topo) / c.height});
        }
        await api.relatar({vistos});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["vistos"].size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        const Json& v = r["vistos"][i];
        EXPECT_EQ(v["rotulos"], Json(casos[i].rotulos)) << i;
        EXPECT_NEAR(v["altura"].get<double>(), casos[i].altura, 0.03) << i;
    }
}

// The monitor's figures keep their tenth of a millisecond under 10 ms, a
// whole one too, so that "Média" never reads 0 ms beside an "Atual" of
// 0,1 ms; from 10 ms on they read in whole milliseconds. The unit never
// goes to a line of its own.
TEST_F(Paginas, LatenciasDoMonitorGuardamADecimal) {
    struct Caso {
        double atual, media, jitter;
        std::vector<std::string> lidos;
    };
    const Caso casos[] = {
        {0.1, 0, 0.04, {"0,1 ms", "0,0 ms", "0,0 ms"}},
        {3, 9.94, 9.96, {"3,0 ms", "9,9 ms", "10 ms"}},
        {12.4, 1234.4, 0, {"12 ms", "1.234 ms", "0,0 ms"}},
    };
    Json stats = Json::array();
    for (const auto& c : casos) stats.push_back({c.atual, c.media, c.jitter});
    const Json r = rodar("const CASOS = " + stats.dump() + ";\n" + R"JS(
        abrirSecao("conexao");
        const vistos = [];
        for (const [atual, media, jitter] of CASOS) {
            const s = {atual, media, min: media, max: media, jitter, perda: 0, n: 10};
            mostrarMonitor({rodando: false, alvo: {host: "127.0.0.1", nome: "Teste"}, gateway: "127.0.0.2", serie: [atual],
                            serie_roteador: [atual], stats: s, roteador: s, diagnostico: {nivel: "bom", texto: "-"}});
            vistos.push(["lag-stats", "lag-stats-roteador"].map((id) =>
                [...$(id).querySelectorAll("b")].slice(0, 3).map((b) => b.textContent)));
        }
        await api.relatar({vistos});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["vistos"].size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) {
        Json esperado = Json::array();
        for (std::string t : casos[i].lidos) esperado.push_back(t.replace(t.find(' '), 1, "\u00a0"));
        EXPECT_EQ(r["vistos"][i][0], esperado) << i;  // the target
        EXPECT_EQ(r["vistos"][i][1], esperado) << i;  // the router
    }
}

// Adding a ping target without its address says what is missing and waits
// for it, keeping the name typed; with the address, the new target is the
// one chosen, its whole label in the list's tooltip.
TEST_F(Paginas, AlvoSemEnderecoPedeOEndereco) {
    std::mutex m;
    Json alvos = Json::array({{{"id", "padrao"}, {"nome", "Padrão"}, {"host", "127.0.0.1"}}});
    Json adicionados = Json::array();
    ponte.respostas["lag_alvos"] = [&](const Json&) {
        std::lock_guard trava(m);
        return alvos;
    };
    ponte.respostas["lag_add_alvo"] = [&](const Json& args) {
        std::lock_guard trava(m);
        adicionados.push_back(args);
        alvos.push_back({{"id", "u-" + args.at(1).get<std::string>()}, {"nome", args.at(0)}, {"host", args.at(1)}});
        return Json(true);
    };
    ponte.respostas["adicionados"] = [&](const Json&) {
        std::lock_guard trava(m);
        return adicionados;
    };
    const Json r = rodar(R"JS(
        abrirSecao("conexao");
        await ate(() => $("lag-alvo").options.length === 1);
        $("alvo-nome").value = "Servidor do clã";
        $("alvo-host").value = "   ";
        clicar("#form-alvo button", "Adicionar alvo");
        const vazio = {aviso: $("avisos").textContent, erro: !!$("avisos").querySelector(".erro"),
                       foco: document.activeElement.id, nome: $("alvo-nome").value, chamadas: await api.adicionados()};
        $("alvo-host").value = "127.0.0.9";
        clicar("#form-alvo button", "Adicionar alvo");
        await ate(() => $("lag-alvo").options.length === 2 && $("lag-alvo").selectedIndex === 1);
        await api.relatar({vazio, dica: $("lag-alvo").title, chamadas: await api.adicionados()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["vazio"]["aviso"], "Digite o IP ou o endereço do alvo (ex.: 1.1.1.1 ou servidor.exemplo.com).");
    EXPECT_EQ(r["vazio"]["erro"], true);
    EXPECT_EQ(r["vazio"]["foco"], "alvo-host");
    EXPECT_EQ(r["vazio"]["nome"], "Servidor do clã");
    EXPECT_EQ(r["vazio"]["chamadas"], Json::array());
    EXPECT_EQ(r["chamadas"], Json::parse(R"([["Servidor do clã", "127.0.0.9"]])"));
    EXPECT_EQ(r["dica"], "Servidor do clã (127.0.0.9)");
}

// At the program's smallest size every description of the network tweaks is
// there whole, down to "Vale depois de reiniciar": wrapped, not cut.
TEST_F(Paginas, DescricoesDosAjustesDeRedeQuebramLinha) {
    ponte.respostas["ajustes_status"] = [](const Json&) {
        return Json{{"admin", true}, {"nagle", false}, {"limite", false}, {"p2p", false}, {"salvos", Json::array()}};
    };
    const Json r = rodar(R"JS(
        abrirSecao("rede");
        await ate(() => document.querySelectorAll("#lista-ajustes-rede .item-inicio").length === 3);
        const cortadas = [...document.querySelectorAll("#lista-ajustes-rede .item-inicio-texto > :last-child")]
            .filter((d) => d.scrollWidth > d.clientWidth + 1).map((d) => d.textContent);
        const texto = $("lista-ajustes-rede").innerText;
        await api.relatar({largura: innerWidth, cortadas, reiniciar: texto.includes("Vale depois de reiniciar.")});
    )JS", 1080, 680);
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["largura"], 1080);
    EXPECT_EQ(r["cortadas"], Json::array());
    EXPECT_EQ(r["reiniciar"], true);
}

// The cover opens its picker without a tooltip that would stay over it; and
// removing a custom cover says only what holds whether or not the game had
// one (the answer is true either way): it has the automatic cover now.
TEST_F(Paginas, CapaSemDicaPorCimaERemoverDizSoOQueVale) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    ponte.respostas["buscar_capas"] = [](const Json&) { return Json{{"opcoes", Json::array()}, {"tem_chave", false}}; };
    ponte.respostas["remover_capa"] = [](const Json&) { return Json(true); };
    const Json r = rodar(R"JS(
        abrirSecao("jogos");
        await ate(() => document.querySelector(".jogo-capa-botao"));
        const capa = document.querySelector(".jogo-capa-botao");
        const dicas = [capa, ...capa.querySelectorAll("*")].filter((e) => e.hasAttribute("title")).length;
        capa.click();
        await ate(() => $("capas-janela").open && !$("capas-janela").classList.contains("trabalhando")
                        && $("capas-buscar").textContent === "Buscar");
        clicar("#capas-remover", "Remover");
        await ate(() => !$("capas-janela").open);
        await api.relatar({dicas, avisos: $("avisos").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["dicas"], 0);
    const std::string avisos = r["avisos"];
    EXPECT_NE(avisos.find("Hades fica com a capa automática."), std::string::npos) << avisos;
}

// A game without a picture shows the initials of its name: a letter of each
// of its first two words, so that two games never both read "JO"; one word
// gives its first two letters. Words are split at spaces and signs, not at
// an apostrophe; accents stay on their letter, however the name was encoded.
TEST_F(Paginas, IniciaisDaCapaVemDasDuasPrimeirasPalavras) {
    const std::pair<const char*, const char*> casos[] = {
        {"Jogo Um", "JU"},
        {"Jogo Dois", "JD"},
        {"Hades", "HA"},
        {"  jogo  ", "JO"},
        {"Counter-Strike 2", "CS"},
        {"The Witcher 3: Wild Hunt", "TW"},
        {"Assassin's Creed Valhalla", "AC"},
        {"Marvel\u2019s Spider-Man", "MS"},
        {"A Plague Tale: Innocence", "AP"},
        {"7 Days to Die", "7D"},
        {"\u014Ckami HD", "\u014CH"},
        {"O\u0304kami HD", "\u014CH"},
        {"\u00e9lan vital", "\u00c9V"},
        {"X", "X"},
        {"\u2605\u2605\u2605", "\u2605\u2605"},
        {"", "?"},
    };
    Json jogos = Json::array();
    for (std::size_t i = 0; i < std::size(casos); ++i)
        jogos.push_back({{"id", "steam-" + std::to_string(i)}, {"nome", casos[i].first}, {"loja", "Steam"}, {"capa", ""}});
    ponte.respostas["jogos"] = [jogos](const Json&) { return jogos; };
    const Json r = rodar("const N = " + std::to_string(std::size(casos)) + ";\n" + R"JS(
        abrirSecao("jogos");
        await ate(() => document.querySelectorAll(".jogo-capa-vazia").length === N);
        await api.relatar({iniciais: [...document.querySelectorAll(".jogo-capa-vazia")].map((c) => c.textContent)});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["iniciais"].size(), std::size(casos));
    for (std::size_t i = 0; i < std::size(casos); ++i) EXPECT_EQ(r["iniciais"][i], casos[i].second) << casos[i].first;
}

// A SteamGridDB key that could not be tested offline: the dialog says the key
// was not saved, in the key's own line, and nothing else; the key typed stays.
TEST_F(Paginas, ChaveDoSteamGridDBRecusadaDizQueNaoFoiSalva) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    ponte.respostas["buscar_capas"] = [](const Json&) {
        return Json{{"opcoes", Json::array()}, {"tem_chave", false}, {"sem_conexao", true}};
    };
    std::mutex m;
    Json enviadas = Json::array();
    ponte.respostas["salvar_chave_sgdb"] = [&](const Json& args) {
        std::lock_guard trava(m);
        enviadas.push_back(args.at(0));
        return Json{{"ok", false}, {"erro", "Sem conexão com o SteamGridDB."}};
    };
    const Json r = rodar(R"JS(
        abrirSecao("jogos");
        await ate(() => document.querySelector(".jogo-capa-botao"));
        document.querySelector(".jogo-capa-botao").click();
        await ate(() => $("capas-estado").textContent.includes("Sem conexão"));
        const busca = $("capas-estado").textContent;
        $("capas-chave").value = " minha-chave ";
        clicar("#capas-chave-salvar", "Salvar chave");
        await ate(() => $("capas-chave-salvar").textContent === "Salvar chave");
        await api.relatar({busca, estado: $("capas-estado").textContent, chave: $("capas-chave-estado").textContent,
                           erro: $("capas-chave-estado").classList.contains("erro"), campo: $("capas-chave").value,
                           avisos: $("avisos").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_NE(r["busca"], "");  // the search's own message was there
    EXPECT_EQ(r["estado"], "");
    EXPECT_EQ(r["chave"], "A chave não foi salva. Sem conexão com o SteamGridDB.");
    EXPECT_EQ(r["erro"], true);
    EXPECT_EQ(r["campo"], " minha-chave ");
    EXPECT_EQ(r["avisos"], "");
    std::lock_guard trava(m);
    EXPECT_EQ(enviadas, Json::array({"minha-chave"}));
}

// The link to the SteamGridDB site that the system does not open (off
// Windows it never does; on Windows the browser may fail) says so and shows
// the address in a field, selected, ready to be copied; a later click that
// opens it puts the address away.
TEST_F(Paginas, LinkQueNaoAbreMostraOEnderecoParaCopiar) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    ponte.respostas["buscar_capas"] = [](const Json&) { return Json{{"opcoes", Json::array()}, {"tem_chave", false}}; };
    struct Caso {
        bool windows;
        Json resposta;  // null: the call fails
        const char* texto;
    };
    const Caso casos[] = {
        {false, false, "Neste sistema o Korvana não abre o navegador. Copie o endereço e abra-o no navegador:"},
        {true, false, "O navegador não abriu. Copie o endereço e abra-o no navegador:"},
        {true, nullptr, "O navegador não abriu: Nenhum programa abre esse endereço. Copie o endereço e abra-o no navegador:"},
    };
    for (const auto& c : casos) {
        iniciar_em(c.windows);
        auto chamadas = std::make_shared<std::atomic<int>>(0);
        ponte.respostas["abrir_link"] = [c, chamadas](const Json& args) {
            if (args.at(0) != "https://www.steamgriddb.com/profile/preferences/api") return Json(false);
            if (++*chamadas > 1) return Json(true);
            if (c.resposta.is_null()) throw std::runtime_error("Nenhum programa abre esse endereço.");
            return c.resposta;
        };
        const Json r = rodar(R"JS(
            abrirSecao("jogos");
            await ate(() => document.querySelector(".jogo-capa-botao"));
            document.querySelector(".jogo-capa-botao").click();
            await ate(() => $("capas-janela").open && $("capas-buscar").textContent === "Buscar");
            clicar("#capas-chave-obter", "Pegar uma chave");
            const caixa = $("capas-chave-link");
            if (!caixa) throw new Error("o diálogo não tem onde mostrar o endereço");
            await ate(() => !caixa.classList.contains("oculto"));
            const campo = caixa.querySelector("input");
            const visto = {texto: caixa.querySelector("span").textContent, endereco: campo.value, somenteLeitura: campo.readOnly,
                           selecionado: document.activeElement === campo && campo.selectionStart === 0
                                        && campo.selectionEnd === campo.value.length,
                           visivel: campo.getClientRects().length > 0, avisos: $("avisos").textContent};
            clicar("#capas-chave-obter", "Pegar uma chave");
            await ate(() => caixa.classList.contains("oculto"));
            await api.relatar({visto, depois: caixa.textContent});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        const Json& v = r["visto"];
        EXPECT_EQ(v["texto"], c.texto) << c.windows;
        EXPECT_EQ(v["endereco"], "https://www.steamgriddb.com/profile/preferences/api");
        EXPECT_EQ(v["somenteLeitura"], true);
        EXPECT_EQ(v["selecionado"], true);
        EXPECT_EQ(v["visivel"], true);
        EXPECT_EQ(v["avisos"], std::string());
        EXPECT_EQ(r["depois"], std::string());
        EXPECT_EQ(*chamadas, 2);
    }
}

// Off Windows, "Só no Windows" has one look wherever it shows: the same
// badge, on one line, even at the program's smallest size.
TEST_F(Paginas, SoNoWindowsTemUmJeitoSo) {
    iniciar_em(false);
    ponte.respostas["ajustes_lista"] = [](const Json&) { return Json::array({ajuste(1), ajuste(2)}); };
    ponte.respostas["ajustes_status"] = [](const Json&) {
        return Json{{"admin", false}, {"nagle", false}, {"limite", false}, {"p2p", false}, {"salvos", Json::array()}};
    };
    ponte.respostas["analisar_limpeza"] = [](const Json&) {
        return Json{{"temp", Json::array()}, {"temp_total", 1024}, {"lixeira", 0}};
    };
    ponte.respostas["modo_jogo_config"] = [](const Json&) {
        return Json{{"ativo", false}, {"desde", nullptr}, {"opcoes", Json::object()}, {"fechar", Json::array()},
                    {"jogo_com_modo", false}};
    };
    const Json r = rodar(R"JS(
        await ate(() => document.body.classList.contains("sem-windows"));
        const vistos = [];
        for (const [secao, pronto] of [["otimizacoes", ".item-ajuste"], ["rede", "#lista-ajustes-rede .item-inicio"],
                                       ["limpeza", "#limpeza-pastas li"], ["modo_jogo", "#modo-opcoes input"]]) {
            abrirSecao(secao);
            await ate(() => document.querySelector(`#secao-${secao} ${pronto}`)
                            && !document.querySelector(`#secao-${secao} .trabalhando`));
            const passeio = document.createTreeWalker($("secao-" + secao), NodeFilter.SHOW_TEXT);
            for (let t = passeio.nextNode(); t; t = passeio.nextNode()) {
                const e = t.parentElement;
                if (!t.textContent.includes("Windows") || !e.getClientRects().length) continue;
                if (!/^\s*S[óo] (no|funciona no) Windows\s*$/i.test(t.textContent)) continue;
                const r = document.createRange();
                r.selectNodeContents(e);
                const linhas = new Set([...r.getClientRects()].map((q) => Math.round(q.top))).size;
                const s = getComputedStyle(e);
                vistos.push({secao, texto: t.textContent.trim(), etiqueta: e.matches(".etiqueta.etiqueta-so-windows"), linhas,
                             aspecto: [s.fontSize, s.fontWeight, s.color, s.backgroundColor, s.borderTopColor, s.padding].join(" ")});
            }
        }
        await api.relatar({vistos});
    )JS", 1080, 680);
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    std::map<std::string, int> por_secao;
    for (const Json& v : r["vistos"]) {
        ++por_secao[v["secao"]];
        EXPECT_EQ(v["texto"], "Só no Windows") << v.dump();
        EXPECT_EQ(v["etiqueta"], true) << v.dump();
        EXPECT_EQ(v["linhas"], 1) << v.dump();
        EXPECT_EQ(v["aspecto"], r["vistos"][0]["aspecto"]) << v.dump();
    }
    // Each tweak, each network tweak, the bin and the DNS cache, each game-mode step but one.
    EXPECT_EQ(por_secao, (std::map<std::string, int>{{"otimizacoes", 2}, {"rede", 3}, {"limpeza", 2}, {"modo_jogo", 5}}))
        << r.dump();
}

// A game leaves the library only when the user says so twice: the first
// click asks, and a question left unanswered goes away by itself.
TEST_F(Paginas, TirarJogoDaBibliotecaPerguntaAntes) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}},
                            {{"id", "manual-0a1b2c3d"}, {"nome", "Meu Jogo"}, {"loja", "Meus jogos"}, {"capa", ""}}});
    };
    auto removidos = std::make_shared<std::vector<std::string>>();
    auto m = std::make_shared<std::mutex>();
    ponte.respostas["remover_jogo"] = [removidos, m](const Json& args) {
        std::lock_guard trava(*m);
        removidos->push_back(args.at(0));
        return Json(true);
    };
    ponte.respostas["removidos"] = [removidos, m](const Json&) {
        std::lock_guard trava(*m);
        return Json(*removidos);
    };
    const Json r = rodar(R"JS(
        abrirSecao("jogos");
        await ate(() => document.querySelectorAll(".jogo").length === 2);
        const botao = (nome) => {
            const cartao = [...document.querySelectorAll(".jogo")].find((c) => c.querySelector(".jogo-nome").textContent === nome);
            if (!cartao) throw new Error(nome + " saiu da biblioteca sem confirmação");
            return cartao.querySelector(".jogo-acoes > :last-child");
        };
        const vistos = [];
        for (const nome of ["Meu Jogo", "Hades"]) {
            const b = botao(nome);
            const rotulo = b.textContent;
            b.click();
            vistos.push({nome, rotulo, pergunta: b.textContent, largura: b.offsetWidth,
                         linha: b.parentElement.offsetWidth});
            // Unanswered, the question goes back to the button it was, and
            // nothing was taken out meanwhile.
            await ate(() => b.textContent === rotulo);
            Object.assign(vistos.at(-1), {voltou: b.textContent, removidos: await api.removidos(),
                                          cartoes: document.querySelectorAll(".jogo").length});
        }
        const b = botao("Meu Jogo");
        b.click();
        b.click();
        await ate(() => document.querySelectorAll(".jogo").length === 1);
        await api.relatar({vistos, removidos: await api.removidos(),
                           restante: document.querySelector(".jogo-nome").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    ASSERT_EQ(r["vistos"].size(), 2u);
    for (const Json& v : r["vistos"]) {
        EXPECT_EQ(v["pergunta"], "Confirmar?") << v.dump();
        EXPECT_EQ(v["largura"], v["linha"]) << v.dump();  // the question has the whole row
        EXPECT_EQ(v["removidos"], Json::array()) << v.dump();
        EXPECT_EQ(v["cartoes"], 2) << v.dump();
        EXPECT_EQ(v["voltou"], v["rotulo"]) << v.dump();
    }
    EXPECT_EQ(r["vistos"][0]["rotulo"], "Remover");
    EXPECT_EQ(r["vistos"][1]["rotulo"], "Ocultar");
    EXPECT_EQ(r["removidos"], Json::array({"manual-0a1b2c3d"}));
    EXPECT_EQ(r["restante"], "Hades");
}

// Off Windows the profile's two Windows settings are shown switched off and
// marked as such, and saving keeps what they held; on Windows they work.
TEST_F(Paginas, PerfilMarcaOQueSoFuncionaNoWindows) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    ponte.respostas["perfil_ler"] = [](const Json&) {
        return Json{{"modo_jogo", true}, {"prioridade", false}, {"gpu_alta", true}, {"sem_otimizacao_tela_cheia", false},
                    {"exe", "C:\\Jogos\\Hades\\Hades.exe"}};
    };
    auto salvo = std::make_shared<Json>();
    ponte.respostas["perfil_salvar"] = [salvo](const Json& args) {
        *salvo = args;
        return Json(true);
    };
    for (const bool windows : {false, true}) {
        iniciar_em(windows);
        const Json r = rodar(R"JS(
            abrirSecao("jogos");
            await ate(() => document.querySelector(".jogo"));
            clicar(".jogo-acoes .botao", "Perfil");
            await ate(() => $("perfil-janela").open && !$("perfil-form").classList.contains("trabalhando"));
            const opcoes = {};
            for (const op of ["modo_jogo", "prioridade", "gpu_alta", "sem_otimizacao_tela_cheia"]) {
                const caixa = $("perfil-" + op);
                const etiqueta = caixa.closest("label").querySelector(".etiqueta-so-windows");
                opcoes[op] = {desligada: caixa.disabled,
                              etiqueta: etiqueta && etiqueta.getClientRects().length ? etiqueta.textContent : null};
            }
            clicar("#perfil-salvar", "Salvar");
            await ate(() => !$("perfil-janela").open);
            await api.relatar({opcoes});
        )JS", 1080, 680);
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        for (const char* op : {"modo_jogo", "prioridade"}) {
            EXPECT_EQ(r["opcoes"][op]["desligada"], false) << op << windows;
            EXPECT_TRUE(r["opcoes"][op]["etiqueta"].is_null()) << op << windows;
        }
        for (const char* op : {"gpu_alta", "sem_otimizacao_tela_cheia"}) {
            EXPECT_EQ(r["opcoes"][op]["desligada"], !windows) << op << windows;
            EXPECT_EQ(r["opcoes"][op]["etiqueta"], windows ? Json() : Json("Só no Windows")) << op << windows;
        }
        ASSERT_EQ(salvo->size(), 2u) << windows;
        EXPECT_EQ((*salvo)[1]["gpu_alta"], true) << windows;
        EXPECT_EQ((*salvo)[1]["sem_otimizacao_tela_cheia"], false) << windows;
    }
}

// The dashboard counts the programs that start with the system only when
// they were read: off Windows, as the check-up, it says "Não verificado",
// also after the startup list (empty there) was opened.
TEST_F(Paginas, PainelSoContaOsProgramasDaInicializacaoQueLeu) {
    struct Caso {
        bool windows;
        Json n_inicio;
        const char *inicio, *depois, *detalhe;
    };
    const Caso casos[] = {{false, nullptr, "—", "—", "Não verificado"}, {true, 3, "3", "1", "programas ligados"}};
    for (const auto& c : casos) {
        ponte.respostas["iniciar"] = [c](const Json&) {
            return Json{{"info", Json::object()}, {"versao", "PRO 1.1"}, {"admin", false}, {"n_inicio", c.n_inicio},
                        {"windows", c.windows}};
        };
        // Off Windows the list is empty: nothing to read there.
        ponte.respostas["inicializacao"] = [c](const Json&) {
            if (!c.windows) return Json::array();
            return Json::array({{{"nome", "Discord"}, {"cmd", "Update.exe"}, {"exe", "Update.exe"},
                                 {"origem", "Usuário"}, {"chave", "hkcu"}, {"aprov", "run"}, {"ligado", true}}});
        };
        const Json r = rodar(R"JS(
            await ate(() => $("m-inicio").textContent !== "—" || $("d-inicio").textContent !== "programas ligados");
            const inicio = $("m-inicio").textContent;
            abrirSecao("inicializacao");
            await ate(() => !$("lista-inicio").textContent.includes("Carregando"));
            await api.relatar({inicio, depois: $("m-inicio").textContent, detalhe: $("d-inicio").textContent});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        EXPECT_EQ(r["inicio"], c.inicio) << c.windows;
        EXPECT_EQ(r["depois"], c.depois) << c.windows;
        EXPECT_EQ(r["detalhe"], c.detalhe) << c.windows;
    }
}

// The overlay's hint points only at what can be done here: off Windows, no
// download that the program cannot offer.
TEST_F(Paginas, DicaDoOverlaySoApontaOQueDaParaFazer) {
    ponte.respostas["overlay_dados"] = [](const Json&) {
        return Json{{"fps", nullptr}, {"cpu", 12.5}, {"ram", 40}, {"gpu", nullptr}, {"ping", nullptr}};
    };
    ponte.respostas["overlay_ajustar"] = [](const Json&) { return Json(true); };
    struct Caso {
        bool windows, presentmon, admin;
        const char* dica;
    };
    const Caso casos[] = {
        {false, false, false, "Sem FPS: o PresentMon só roda no Windows."},
        {true, false, false, "FPS: baixe o PresentMon na seção Overlay."},
        {true, true, false, "FPS: abra o Korvana como administrador."},
    };
    for (const auto& c : casos) {
        ponte.respostas["overlay_estado"] = [c](const Json&) {
            return Json{{"aberto", true}, {"presentmon", c.presentmon}, {"nvidia", false}, {"admin", c.admin},
                        {"fps", false}, {"windows", c.windows}};
        };
        const Json r = rodar(R"JS(
            await ate(() => $("cpu").textContent !== "—");
            await api.relatar({dica: $("dica").textContent,
                               vazios: ["fps", "low1", "ms", "gpu", "ping"].map((id) => $(id).textContent)});
        )JS", 240, 190, "overlay.html");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        EXPECT_EQ(r["dica"], c.dica) << c.windows << c.presentmon;
        // Figures not read show the same dash as the main window's.
        EXPECT_EQ(r["vazios"], Json::array({"—", "—", "—", "—", "—"}));
    }
}

// The section's notice about an overlay opened without its frame rate is
// about that open overlay: it stays while the overlay is open, even when a
// reading of the state begun before the opening answers afterwards, and goes
// once the overlay is closed, by its own × too. Off Windows reopening never
// brings the frame rate: the notice says why instead.
TEST_F(Paginas, AvisoDoOverlaySemFpsSaiQuandoOOverlayFecha) {
    for (const bool windows : {true, false}) {
        iniciar_em(windows);
        struct Overlay {
            std::mutex m;
            std::condition_variable cv;
            bool aberto = false, solta = false;
            int leituras = 0;
        };
        auto o = std::make_shared<Overlay>();
        // The first reading answers what it saw only when the test lets it.
        ponte.respostas["overlay_estado"] = [o, windows](const Json&) {
            std::unique_lock trava(o->m);
            const bool aberto = o->aberto;
            if (++o->leituras == 1) o->cv.wait_for(trava, 60s, [&] { return o->solta; });
            return Json{{"aberto", aberto}, {"presentmon", false}, {"nvidia", false}, {"admin", false}, {"fps", false},
                        {"windows", windows}};
        };
        ponte.respostas["leituras"] = [o](const Json&) {
            std::lock_guard trava(o->m);
            return Json(o->leituras);
        };
        ponte.respostas["soltar"] = [o](const Json&) {
            std::lock_guard trava(o->m);
            o->solta = true;
            o->cv.notify_all();
            return Json(true);
        };
        ponte.respostas["overlay_abrir"] = [o](const Json&) {
            std::lock_guard trava(o->m);
            o->aberto = true;
            return Json{{"ok", true}, {"fps", false}};
        };
        // What the overlay's own × asks for.
        ponte.respostas["overlay_fechar"] = [o](const Json&) {
            std::lock_guard trava(o->m);
            o->aberto = false;
            return Json(true);
        };
        const Json r = rodar(R"JS(
            const aviso = () => $("aviso-overlay").classList.contains("oculto") ? "" : $("aviso-overlay-texto").textContent;
            abrirSecao("overlay");
            while ((await api.leituras()) < 1) await esperar(20);
            clicar("#botao-overlay", "Abrir overlay");
            await ate(() => aviso() && !$("botao-overlay").disabled);
            await api.soltar();
            await ate(() => $("overlay-situacao").textContent === "O overlay está aberto, sem o FPS.");
            const aberto = {aviso: aviso(), botao: $("botao-overlay").textContent};
            await api.overlay_fechar();
            await ate(() => $("overlay-situacao").textContent === "O overlay está fechado.");
            await api.relatar({aberto, fechado: {aviso: aviso(), botao: $("botao-overlay").textContent}});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        const std::string aviso = r["aberto"]["aviso"];
        EXPECT_NE(aviso.find("sem o FPS"), std::string::npos) << windows << ": " << aviso;
        EXPECT_EQ(aviso.find("feche e abra o overlay de novo") != std::string::npos, windows) << aviso;
        EXPECT_EQ(aviso.find("só roda no Windows") != std::string::npos, !windows) << aviso;
        EXPECT_EQ(r["aberto"]["botao"], "Fechar overlay") << windows;
        EXPECT_EQ(r["fechado"]["aviso"], std::string()) << windows;
        EXPECT_EQ(r["fechado"]["botao"], "Abrir overlay") << windows;
    }
}

// A list whose button is switched off says why there is nothing to check,
// never to click the button; on Windows it still asks for the click.
class ListasDaManutencao : public Paginas {
protected:
    void conferir(bool windows) {
        iniciar_em(windows);
        const Json r = rodar(R"JS(
            abrirSecao("manutencao");
            await api.relatar({
                drivers: [$("botao-drivers").disabled, $("lista-drivers").innerText.trim()],
                atualizacoes: [$("botao-procurar").disabled, $("lista-atualizacoes").innerText.trim()]});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        for (const char* lista : {"drivers", "atualizacoes"}) {
            const bool desligado = r[lista][0];
            const std::string texto = r[lista][1];
            EXPECT_EQ(desligado, !windows) << lista;
            EXPECT_EQ(texto.find("Clique em") == std::string::npos, !windows) << lista << ": " << texto;
            EXPECT_EQ(texto.find("neste sistema não há o que") != std::string::npos, !windows) << lista << ": " << texto;
        }
    }
};

TEST_F(ListasDaManutencao, ForaDoWindowsDizemPorQueNaoHaOQueVerificar) { conferir(false); }

TEST_F(ListasDaManutencao, NoWindowsPedemOClique) { conferir(true); }

// Launching a game from the library may switch game mode on (its profile
// asks for it), and a launch that fails after that leaves it on: either way
// the page reads game mode again, and shows it on.
TEST_F(Paginas, ModoJogoReLidoDepoisDeAbrirUmJogo) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    for (const bool abre : {true, false}) {
        auto ligado = std::make_shared<std::atomic<bool>>(false);
        ponte.respostas["modo_jogo_config"] = [ligado](const Json&) {
            return Json{{"ativo", ligado->load()}, {"desde", ligado->load() ? Json(1718000000) : Json(nullptr)},
                        {"opcoes", Json::object()}, {"fechar", Json::array()}, {"jogo_com_modo", true}};
        };
        ponte.respostas["abrir_jogo"] = [ligado, abre](const Json&) {
            *ligado = true;
            if (!abre) throw std::runtime_error("O sistema não pode encontrar o arquivo especificado.");
            return Json{{"ok", true}, {"modo_jogo", Json::array({"Plano de energia: Alto desempenho."})}};
        };
        const Json r = rodar(R"JS(
            abrirSecao("modo_jogo");
            await ate(() => $("modo-estado").textContent === "Desligado");
            abrirSecao("jogos");
            await ate(() => document.querySelector(".jogo"));
            const jogar = [...document.querySelectorAll(".jogo-acoes .botao")].find((b) => b.textContent === "Jogar");
            jogar.click();
            await ate(() => !jogar.disabled);
            await api.relatar({estado: $("modo-estado").textContent, botao: $("botao-modo-jogo").textContent,
                               painel: !$("modo-jogo").classList.contains("oculto"),
                               avisos: [...$("avisos").children].map((c) => c.textContent)});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        EXPECT_EQ(r["estado"].get<std::string>().rfind("Ligado desde ", 0), 0u) << abre << r.dump();
        EXPECT_EQ(r["botao"], "Desligar Modo Jogo") << abre;
        EXPECT_EQ(r["painel"], true) << abre;
        EXPECT_EQ(r["avisos"][0], abre ? "Abrindo Hades…"
                                       : "Não consegui abrir o jogo: O sistema não pode encontrar o arquivo especificado. "
                                         "O Modo Jogo foi ligado para o jogo e continua ligado.")
            << r.dump();
    }
}

// The card "O que foi feito" tells what the last change of game mode did, and
// only while game mode stays as that change left it: a launch or a boost
// that switched it on without a word of its own empties it, a launch that
// switched it on tells its own steps. A launch that failed after it switched
// game mode on says so in its error; one that changed nothing does not.
TEST_F(Paginas, CartaoDoModoJogoSoContaAUltimaMudanca) {
    ponte.respostas["jogos"] = [](const Json&) {
        return Json::array({{{"id", "steam-1"}, {"nome", "Hades"}, {"loja", "Steam"}, {"capa", ""}, {"exe", ""}}});
    };
    const std::string falhou = "Não consegui abrir o jogo: O sistema não pode encontrar o arquivo especificado.";
    struct Caso {
        const char* nome;
        bool comeca_ligado;  // the page's button switches it on (and, when false, off again) first
        const char* acao;    // "jogo" or "boost"
        bool liga, abre;     // whether the launch switches game mode on, and whether the game opens
        Json cartao;         // the card's lines afterwards; empty: no card
        std::string aviso;   // the launch's error notice, if any
    };
    const Caso casos[] = {
        {"jogo que falha depois de ligar", false, "jogo", true, false, Json::array(),
         falhou + " O Modo Jogo foi ligado para o jogo e continua ligado."},
        {"boost", false, "boost", true, true, Json::array(), ""},
        {"jogo que abre e liga", false, "jogo", true, true, {"Plano de energia em alto desempenho"}, ""},
        {"jogo que falha sem ligar", false, "jogo", false, false, {"Apps fechados voltam quando você abrir de novo"}, falhou},
        {"jogo que falha com o Modo Jogo já ligado", true, "jogo", true, false, {"Apps fechados: nenhum estava aberto"}, falhou},
    };
    for (const auto& c : casos) {
        struct Estado {
            std::mutex m;
            bool ativo = false;
            int desde = 1'718'000'000;
        };
        auto estado = std::make_shared<Estado>();
        // Switches game mode on; true when it was off.
        const auto ligar = [estado] {
            std::lock_guard trava(estado->m);
            if (estado->ativo) return false;
            estado->ativo = true;
            ++estado->desde;
            return true;
        };
        ponte.respostas["modo_jogo_config"] = [estado](const Json&) {
            std::lock_guard trava(estado->m);
            return Json{{"ativo", estado->ativo}, {"desde", estado->ativo ? Json(estado->desde) : Json(nullptr)},
                        {"opcoes", Json::object()}, {"fechar", Json::array()}, {"jogo_com_modo", true}};
        };
        ponte.respostas["modo_jogo"] = [estado, ligar](const Json& args) {
            if (args.at(0).get<bool>()) {
                ligar();
                return Json{{"ok", true}, {"feito", {"Apps fechados: nenhum estava aberto"}}};
            }
            std::lock_guard trava(estado->m);
            estado->ativo = false;
            return Json{{"ok", true}, {"feito", {"Apps fechados voltam quando o senhor abrir de novo"}}};
        };
        ponte.respostas["abrir_jogo"] = [c, ligar](const Json&) {
            const bool ligou = c.liga && ligar();
            if (!c.abre) throw std::runtime_error("O sistema não pode encontrar o arquivo especificado.");
            return Json{{"ok", true}, {"modo_jogo", ligou ? Json::array({"Plano de energia em alto desempenho"}) : Json::array()}};
        };
        ponte.respostas["boost"] = [ligar](const Json&) {
            ligar();
            return Json{{"feito", {"Plano de energia em alto desempenho", "Arquivos temporários apagados: 12 MB"}},
                        {"ram_livre_ganha", 0}, {"ram_pct", 40}};
        };
        const Json r = rodar("const CASO = " + Json{{"ligado", c.comeca_ligado}, {"acao", c.acao}}.dump() + ";\n" + R"JS(
            const botao = $("botao-modo-jogo");
            const cartao = () => $("modo-resultado").classList.contains("oculto") ? []
                : [...$("modo-feito").children].map((li) => li.textContent);
            const alternar = async (de, para) => {
                clicar("#botao-modo-jogo", de);
                await ate(() => !botao.disabled && botao.textContent === para);
            };
            abrirSecao("modo_jogo");
            await ate(() => $("modo-estado").textContent === "Desligado");
            await alternar("Ligar Modo Jogo", "Desligar Modo Jogo");
            if (!CASO.ligado) await alternar("Desligar Modo Jogo", "Ligar Modo Jogo");
            const antes = cartao();
            if (CASO.acao === "jogo") {
                abrirSecao("jogos");
                await ate(() => document.querySelector(".jogo"));
                const jogar = [...document.querySelectorAll(".jogo-acoes .botao")].find((b) => b.textContent === "Jogar");
                jogar.click();
                await ate(() => !jogar.disabled);
            } else {
                abrirSecao("otimizacoes");
                clicar("#botao-boost", "Boost");
                await ate(() => $("aviso-boost-texto").textContent.includes("Boost feito."));
            }
            const erros = [...$("avisos").querySelectorAll(".erro")].map((a) => a.textContent);
            abrirSecao("modo_jogo");
            const ligado = (await api.modo_jogo_config()).ativo;
            await ate(() => $("modo-estado").textContent.startsWith(ligado ? "Ligado desde" : "Desligado"));
            await api.relatar({antes, cartao: cartao(), erros, estado: $("modo-estado").textContent});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << c.nome << ": " << r.dump();
        EXPECT_FALSE(r["antes"].empty()) << c.nome;  // the button's change was told first
        EXPECT_EQ(r["cartao"], c.cartao) << c.nome;
        EXPECT_EQ(r["erros"], c.aviso.empty() ? Json::array() : Json::array({c.aviso})) << c.nome;
    }
}

// Adding a program to game mode's list without its name says what is missing
// and waits for it, as adding a ping target does; with the name it is saved.
TEST_F(Paginas, ProgramaSemNomePedeONome) {
    ponte.respostas["modo_jogo_config"] = [](const Json&) {
        return Json{{"ativo", false}, {"desde", nullptr}, {"opcoes", Json::object()},
                    {"fechar", Json::array({"OneDrive.exe"})}, {"jogo_com_modo", false}};
    };
    registrar("modo_jogo_salvar", true, "salvos");
    const Json r = rodar(R"JS(
        abrirSecao("modo_jogo");
        await ate(() => $("modo-fechar").textContent.includes("OneDrive.exe"));
        $("modo-novo-fechar").value = "   ";
        clicar("#form-fechar button", "Adicionar");
        const vazio = {aviso: $("avisos").textContent, erro: !!$("avisos").querySelector(".erro"),
                       foco: document.activeElement.id, salvos: await api.salvos()};
        $("modo-novo-fechar").value = "Discord.exe";
        clicar("#form-fechar button", "Adicionar");
        let salvos;
        while (!(salvos = await api.salvos()).length) await esperar(20);
        await api.relatar({vazio, salvos, lista: $("modo-fechar").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["vazio"]["aviso"], "Digite o nome do programa a fechar (ex.: Discord.exe).");
    EXPECT_EQ(r["vazio"]["erro"], true);
    EXPECT_EQ(r["vazio"]["foco"], "modo-novo-fechar");
    EXPECT_EQ(r["vazio"]["salvos"], Json::array());
    ASSERT_EQ(r["salvos"].size(), 1u) << r.dump();
    EXPECT_EQ(r["salvos"][0][1], Json::parse(R"(["OneDrive.exe", "Discord.exe"])"));
    EXPECT_NE(r["lista"].get<std::string>().find("Discord.exe"), std::string::npos) << r["lista"];
}

// While the latency monitor runs, its list shows the target being measured
// and holds it: opening the section on a running monitor, and adding a new
// target meanwhile, never show another one there; once stopped, any target
// can be chosen and measured.
TEST_F(Paginas, MonitorDeLagMostraNaListaOAlvoMedido) {
    std::mutex m;
    Json alvos = Json::array({{{"id", "um"}, {"nome", "Um"}, {"host", "127.0.0.1"}},
                              {{"id", "dois"}, {"nome", "Dois"}, {"host", "127.0.0.2"}}});
    bool rodando = true;
    Json alvo = {{"host", "127.0.0.2"}, {"nome", "Dois"}};
    Json iniciados = Json::array();
    ponte.respostas["lag_alvos"] = [&](const Json&) {
        std::lock_guard trava(m);
        return alvos;
    };
    ponte.respostas["lag_add_alvo"] = [&](const Json& args) {
        std::lock_guard trava(m);
        alvos.push_back({{"id", "novo"}, {"nome", args.at(0)}, {"host", args.at(1)}});
        return Json(true);
    };
    ponte.respostas["lag_status"] = [&](const Json&) {
        std::lock_guard trava(m);
        const Json nada = {{"atual", 1}, {"media", 1}, {"min", 1}, {"max", 1}, {"jitter", 0}, {"perda", 0}, {"n", 2}};
        return Json{{"rodando", rodando}, {"alvo", alvo}, {"gateway", nullptr}, {"serie", {1, 1}},
                    {"serie_roteador", Json::array()}, {"stats", nada}, {"roteador", nada},
                    {"diagnostico", {{"nivel", "bom"}, {"texto", "Tudo certo."}}}};
    };
    ponte.respostas["lag_parar"] = [&](const Json&) {
        std::lock_guard trava(m);
        rodando = false;
        return Json(true);
    };
    ponte.respostas["lag_iniciar"] = [&](const Json& args) {
        std::lock_guard trava(m);
        iniciados.push_back(args);
        rodando = true;
        alvo = {{"host", args.at(0)}, {"nome", args.at(1)}};
        return Json(true);
    };
    ponte.respostas["iniciados"] = [&](const Json&) {
        std::lock_guard trava(m);
        return iniciados;
    };
    const Json r = rodar(R"JS(
        const lista = $("lag-alvo");
        const ver = () => ({escolhido: lista.options[lista.selectedIndex]?.textContent, opcoes: lista.options.length,
                            desligada: lista.disabled, medindo: $("lag-alvo-nome").textContent});
        abrirSecao("conexao");
        await ate(() => lista.options.length === 2 && $("lag-alvo-nome").textContent.startsWith("Medindo"));
        const aberto = ver();
        $("alvo-nome").value = "Novo";
        $("alvo-host").value = "127.0.0.9";
        clicar("#form-alvo button", "Adicionar alvo");
        await ate(() => lista.options.length === 3 && $("avisos").textContent.includes("Novo"));
        const adicionado = {...ver(), aviso: $("avisos").textContent};
        clicar("#botao-lag", "Parar");
        await ate(() => $("botao-lag").textContent === "Iniciar monitor" && !$("botao-lag").disabled);
        const parado = ver();
        lista.selectedIndex = 2;
        lista.dispatchEvent(new Event("change"));
        clicar("#botao-lag", "Iniciar monitor");
        await ate(() => $("botao-lag").textContent === "Parar" && $("lag-alvo-nome").textContent.includes("Novo"));
        await api.relatar({aberto, adicionado, parado, medido: ver(), iniciados: await api.iniciados()});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["aberto"]["escolhido"], "Dois (127.0.0.2)");
    EXPECT_EQ(r["aberto"]["desligada"], true);
    EXPECT_EQ(r["adicionado"]["escolhido"], "Dois (127.0.0.2)");
    EXPECT_EQ(r["adicionado"]["desligada"], true);
    EXPECT_EQ(r["adicionado"]["medindo"], "Medindo Dois (127.0.0.2).");
    EXPECT_EQ(r["adicionado"]["aviso"], "Novo (127.0.0.9) entrou na lista. Pare o monitor para medir este alvo.");
    EXPECT_EQ(r["parado"]["desligada"], false);
    EXPECT_EQ(r["medido"]["escolhido"], "Novo (127.0.0.9)");
    EXPECT_EQ(r["medido"]["medindo"], "Medindo Novo (127.0.0.9).");
    EXPECT_EQ(r["iniciados"], Json::parse(R"([["127.0.0.9", "Novo"]])"));
}

// A figure with nothing to show is one dash, the same everywhere: the speed
// test before its run, the check-up's ring before the check-up, the network
// facts and the monitor's figures that were not measured.
TEST_F(Paginas, FiguraVaziaTemUmTracoSo) {
    ponte.respostas["teste_status"] = [](const Json&) {
        return Json{{"fase", "parado"}, {"atual", nullptr}, {"ping", nullptr}, {"jitter", nullptr}, {"download", nullptr},
                    {"upload", nullptr}, {"servidor", ""}, {"progresso", 0}};
    };
    ponte.respostas["rede_info"] = [](const Json&) {
        return Json{{"adaptador", "Ethernet"}, {"ip", "192.168.0.2"}, {"wifi", ""}, {"sinal", nullptr},
                    {"velocidade_link", nullptr}};
    };
    ponte.respostas["lag_alvos"] = [](const Json&) {
        return Json::array({{{"id", "um"}, {"nome", "Um"}, {"host", "127.0.0.1"}}});
    };
    ponte.respostas["lag_status"] = [](const Json&) {
        const Json nada = {{"atual", nullptr}, {"media", nullptr}, {"min", nullptr}, {"max", nullptr},
                           {"jitter", nullptr}, {"perda", nullptr}, {"n", 0}};
        return Json{{"rodando", false}, {"alvo", {{"host", "127.0.0.1"}, {"nome", "Um"}}}, {"gateway", "127.0.0.2"},
                    {"serie", Json::array({nullptr})}, {"serie_roteador", Json::array({nullptr})}, {"stats", nada}, {"roteador", nada},
                    {"diagnostico", {{"nivel", "info"}, {"texto", "Sem medidas."}}}};
    };
    const Json r = rodar(R"JS(
        const vistos = {};
        const textos = (raiz) => {
            const lidos = [];
            const passeio = document.createTreeWalker(raiz, NodeFilter.SHOW_TEXT);
            for (let t = passeio.nextNode(); t; t = passeio.nextNode())
                if (t.parentElement.getClientRects().length && t.textContent.trim()) lidos.push(t.textContent.trim());
            return lidos;
        };
        abrirSecao("conexao");
        await ate(() => $("rede-info").querySelector("dt") && $("lag-alvo-nome").textContent.startsWith("Parado")
                        && $("vel-fase").textContent === "Pronto para testar");
        vistos.conexao = textos($("secao-conexao"));
        abrirSecao("checkup");
        vistos.checkup = textos($("secao-checkup"));
        await api.relatar({vistos, velocidade: $("vel-atual").textContent, ping: $("vel-ping").textContent,
                           anel: $("checkup-valor").textContent});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    EXPECT_EQ(r["velocidade"], "—");
    EXPECT_EQ(r["ping"], "—");
    EXPECT_EQ(r["anel"], "—");
    for (const auto& [secao, textos] : r["vistos"].items()) {
        ASSERT_FALSE(textos.empty()) << secao;
        for (const Json& t : textos) EXPECT_EQ(t.get<std::string>().find("--"), std::string::npos) << secao << ": " << t;
    }
    const std::string conexao = r["vistos"]["conexao"].dump();
    for (const char* figura : {"Sinal", "Jitter", "Perda"}) EXPECT_NE(conexao.find(figura), std::string::npos) << conexao;
}

// Counts of cores and threads that the system did not give show the page's
// one dash, never a question mark; each count stays on one line with its word.
TEST_F(Paginas, NucleosEThreadsNaoLidosMostramOTraco) {
    struct Caso {
        Json nucleos, threads;
        const char* texto;
    };
    const Caso casos[] = {
        {16, 32, "16\u00a0núcleos / 32\u00a0threads"},
        {nullptr, nullptr, "—"},
        {8, nullptr, "8\u00a0núcleos / —\u00a0threads"},
    };
    for (const auto& c : casos) {
        ponte.respostas["iniciar"] = [c](const Json&) {
            return Json{{"info", {{"nucleos", c.nucleos}, {"threads", c.threads}}}, {"versao", "PRO 1.1"}, {"admin", false},
                        {"n_inicio", 0}, {"windows", true}};
        };
        const Json r = rodar(R"JS(
            await ate(() => $("elevacao-texto").textContent !== "Verificando permissões…");
            await api.relatar({texto: $("f-nucleos").textContent});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        EXPECT_EQ(r["texto"], c.texto) << c.nucleos << " " << c.threads;
    }
}

// A switched-off button has one grey look whatever its kind (the main one,
// a secondary one, one that ends or removes something, the boost, a question
// waiting for its answer): no colour of its kind is left to invite a click.
TEST_F(Paginas, BotoesDesligadosTemUmAspectoSo) {
    ponte.respostas["processos"] = [](const Json&) {
        return Json::array({{{"nome", "alfa.exe"}, {"mem", 900'000'000}, {"qtd", 1}, {"cpu", 1.0}, {"protegido", false}},
                            {{"nome", "beta.exe"}, {"mem", 600'000'000}, {"qtd", 1}, {"cpu", 1.0}, {"protegido", false}}});
    };
    const Json r = rodar(R"JS(
        abrirSecao("processos");
        await ate(() => document.querySelectorAll("#lista-processos button").length === 2);
        document.querySelector("#lista-processos button").click();  // asks "Confirmar?"
        const aspectos = [];
        for (const b of document.querySelectorAll("button.botao")) {
            const antes = b.disabled;
            b.disabled = true;
            const s = getComputedStyle(b);
            aspectos.push({classes: b.className, aspecto: [s.backgroundColor, s.backgroundImage, s.borderTopColor,
                                                           s.borderLeftColor, s.color, s.opacity].join(" ")});
            b.disabled = antes;
        }
        await api.relatar({aspectos});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    std::set<std::string> tipos;
    for (const Json& a : r["aspectos"]) {
        const std::string classes = a["classes"];
        for (const char* tipo : {"botao-secundario", "botao-perigo", "botao-boost", "confirmar"})
            if (classes.find(tipo) != std::string::npos) tipos.insert(tipo);
        if (classes == "botao") tipos.insert("botao");
        EXPECT_EQ(a["aspecto"], r["aspectos"][0]["aspecto"]) << classes;
    }
    EXPECT_EQ(tipos, (std::set<std::string>{"botao", "botao-secundario", "botao-perigo", "botao-boost", "confirmar"}));
    EXPECT_NE(r["aspectos"][0]["aspecto"].get<std::string>().find(" none "), std::string::npos)  // no gradient
        << r["aspectos"][0]["aspecto"];
}

// Each entry of the side menu has a symbol of its own, and the fonts here
// draw every one of them (none comes out as the box of a missing glyph).
TEST_F(Paginas, CadaSecaoDoMenuTemUmSimboloProprio) {
    const Json r = rodar(R"JS(
        const simbolos = [...document.querySelectorAll(".menu-item .menu-simbolo")];
        const estilo = getComputedStyle(simbolos[0]);
        const fonte = `${estilo.fontWeight} ${estilo.fontSize} ${estilo.fontFamily}`;
        const desenho = (texto) => {
            const c = document.createElement("canvas");
            c.width = c.height = 48;
            const g = c.getContext("2d");
            g.font = fonte;
            g.fillStyle = "#fff";
            g.textBaseline = "middle";
            g.fillText(texto, 8, 24);
            return Array.from(g.getImageData(0, 0, 48, 48).data).join(",");
        };
        const ausente = desenho("\u0378");  // no character at all: what a missing glyph looks like
        const vazio = desenho("");
        await api.relatar({itens: simbolos.map((s) => ({secao: s.parentElement.dataset.secao, simbolo: s.textContent,
                                                        desenhado: desenho(s.textContent) !== ausente && desenho(s.textContent) !== vazio}))});
    )JS");
    ASSERT_FALSE(r.contains("falha")) << r.dump();
    std::map<std::string, std::string> dono;
    ASSERT_GE(r["itens"].size(), 17u);
    for (const Json& i : r["itens"]) {
        const auto [onde, novo] = dono.emplace(i["simbolo"], i["secao"]);
        EXPECT_TRUE(novo) << i["simbolo"] << " em " << onde->second << " e em " << i["secao"];
        EXPECT_EQ(i["desenhado"], true) << i.dump();
    }
}

// Off Windows the startup list was not read, as the dashboard says: "Não
// verificado" with the reason, never a list that is empty; on Windows an
// empty list says so.
class ListaDaInicializacao : public Paginas {
protected:
    void conferir(bool windows) {
        iniciar_em(windows);
        ponte.respostas["inicializacao"] = [](const Json&) { return Json::array(); };
        const Json r = rodar(R"JS(
            abrirSecao("inicializacao");
            await ate(() => !$("lista-inicio").textContent.includes("Carregando"));
            await api.relatar({botao: $("botao-atualizar-inicio").disabled, lista: $("lista-inicio").innerText.trim(),
                               etiqueta: !!$("lista-inicio").querySelector(".etiqueta-nao-verificado"),
                               painel: $("d-inicio").textContent});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        const std::string lista = r["lista"];
        EXPECT_EQ(r["botao"], !windows);
        EXPECT_EQ(r["etiqueta"], !windows);
        EXPECT_EQ(lista.find("Não verificado") != std::string::npos, !windows) << lista;
        EXPECT_EQ(lista.find("neste sistema não há o que verificar") != std::string::npos, !windows) << lista;
        if (windows) {
            EXPECT_EQ(lista, "Nenhum programa abre junto com o Windows.");
        }
        EXPECT_EQ(r["painel"], windows ? "programas ligados" : "Não verificado");
    }
};

TEST_F(ListaDaInicializacao, ForaDoWindowsNaoFoiVerificada) { conferir(false); }

TEST_F(ListaDaInicializacao, NoWindowsVaziaDizQueNenhumAbre) { conferir(true); }

// The preinstalled apps and the DNS in use are read from Windows too: off
// Windows they were not checked, said as the startup list says it (the badge
// with the reason, the list's button switched off), never as an empty list or
// a failure; on Windows an empty list and a DNS not read say so.
class NaoVerificadosForaDoWindows : public Paginas {
protected:
    void conferir(bool windows) {
        iniciar_em(windows);
        ponte.respostas["debloat_lista"] = [](const Json&) { return Json::array(); };
        ponte.respostas["dns_testar"] = [](const Json&) {
            return Json{{"atuais", Json::array()},
                        {"resultado", {{{"nome", "Cloudflare"}, {"p", "1.1.1.1"}, {"s", "1.0.0.1"}, {"ms", 12.3}, {"falhas", 0}}}}};
        };
        const Json r = rodar(R"JS(
            const ver = (id) => ({texto: $(id).innerText.trim(), etiqueta: !!$(id).querySelector(".etiqueta-nao-verificado")});
            abrirSecao("apps");
            await ate(() => !/Carregando|Procurando/.test($("lista-apps").textContent));
            const apps = {...ver("lista-apps"), botao: $("botao-atualizar-apps").disabled};
            abrirSecao("dns");
            clicar("#botao-testar-dns", "Testar DNS");
            await ate(() => $("dns-atual").textContent && !$("botao-testar-dns").disabled);
            await api.relatar({apps, dns: ver("dns-atual")});
        )JS");
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        for (const char* parte : {"apps", "dns"}) {
            const std::string texto = r[parte]["texto"];
            EXPECT_EQ(r[parte]["etiqueta"], !windows) << parte;
            EXPECT_EQ(texto.find("Não verificado") != std::string::npos, !windows) << parte << ": " << texto;
            EXPECT_EQ(texto.find("neste sistema não há o que verificar") != std::string::npos, !windows) << parte << ": " << texto;
            EXPECT_EQ(texto.find("Não consegui") != std::string::npos, windows && parte == std::string("dns"))
                << parte << ": " << texto;
        }
        EXPECT_EQ(r["apps"]["botao"], !windows);
        if (windows) {
            EXPECT_EQ(r["apps"]["texto"], "Nenhum dos apps da lista está instalado.");
            EXPECT_EQ(r["dns"]["texto"], "Não consegui ler o DNS que seu PC usa agora.");
        }
    }
};

TEST_F(NaoVerificadosForaDoWindows, AppsEDnsDizemQueNaoForamVerificados) { conferir(false); }

TEST_F(NaoVerificadosForaDoWindows, NoWindowsListaVaziaEDnsNaoLidoDizemAssim) { conferir(true); }

}  // namespace
