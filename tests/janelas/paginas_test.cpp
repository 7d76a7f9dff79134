// The interface pages themselves in a real window on an Xvfb of the test's
// own, with a bridge of the test's own: its answers are canned, and come
// late or early as each test needs, to show what the page does with them.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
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
    Json rodar(const std::string& js) {
        const fs::path indice = pasta / "ui" / "index.html";
        std::string html = ler(indice);
        const auto fim = html.rfind("</body>");
        if (fim == std::string::npos) throw std::runtime_error("index.html sem </body>");
        html.insert(fim, "<script src=\"teste.js\"></script>\n");
        std::ofstream(indice, std::ios::binary | std::ios::trunc) << html;
        std::ofstream(pasta / "ui" / "teste.js")
            << "\"use strict\";\n"
               "(async () => {\n"
               "  const esperar = (ms) => new Promise((r) => setTimeout(r, ms));\n"
               "  const ate = async (f, ms = 60000) => {\n"
               "    for (const limite = Date.now() + ms; !f(); await esperar(20))\n"
               "      if (Date.now() > limite) throw new Error(\"a página não chegou lá: \" + f);\n"
               "  };\n"
               "  const clicar = (seletor, texto) => {\n"
               "    const b = [...document.querySelectorAll(seletor)].find((x) => x.textContent.includes(texto));\n"
               "    if (!b) throw new Error(\"não achei \" + seletor + \" \" + texto);\n"
               "    b.click();\n"
               "  };\n"
               "  await ate(() => api);\n"
               "  await window.api.pagina_pronta();\n"
            << js << "\n})().catch((e) => window.api.relatar({falha: String(e)}));\n";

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
        o.largura = 1280;
        o.altura = 820;
        id = hospede.criar(o);
        std::thread vigia([&] {
            if (futuro.wait_for(60s) == std::future_status::ready) return;
            ADD_FAILURE() << "a página não relatou a tempo";
            hospede.destruir(id);
        });
        hospede.rodar("", false);
        vigia.join();
        return futuro.wait_for(0s) == std::future_status::ready ? futuro.get() : Json();
    }

    plataforma::HospedeJanelas& hospede = *plataforma::nativa().janelas;
    Ponte ponte;
    apoio::PastaTemporaria pasta;
};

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

}  // namespace
