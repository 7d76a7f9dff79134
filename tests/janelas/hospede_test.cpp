// The window host in real windows on an Xvfb of the test's own: the page's
// `window.api`, calls on threads of their own, navigation kept inside the
// interface folder, and closing windows from any thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "apoio/apoio.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/json.hpp"
#include "plataforma/plataforma.hpp"
#include "tela/tela.hpp"

namespace {

using namespace std::chrono_literals;
using plataforma::IdJanela;

// What the test pages call. Every call is recorded with its thread.
class ObjetoTeste : public plataforma::ObjetoExposto {
public:
    std::function<void(const Json&)> ao_relatar;

    std::vector<std::string> metodos() const override {
        return {"relatar", "eco", "falhar", "esperar_par", "segurar", "_segredo"};
    }

    std::string chamar(const std::string& metodo, const std::string& argumentos_json) override {
        const Json args = Json::parse(argumentos_json);
        {
            std::lock_guard trava(mutex_);
            chamadas_.push_back(metodo);
            threads_.push_back(std::this_thread::get_id());
        }
        if (metodo == "eco") return args.at(0).dump();
        if (metodo == "falhar") throw std::runtime_error(args.at(0).get<std::string>());
        if (metodo == "relatar") {
            {
                std::lock_guard trava(mutex_);
                relatos_.push_back(args.at(0));
            }
            if (ao_relatar) ao_relatar(args.at(0));
            return "true";
        }
        if (metodo == "esperar_par") {
            // True only when another call of this method runs at the same time.
            std::unique_lock trava(mutex_);
            ++no_par_;
            cv_.notify_all();
            return cv_.wait_for(trava, 10s, [this] { return no_par_ >= 2; }) ? "true" : "false";
        }
        if (metodo == "segurar") {
            std::unique_lock trava(mutex_);
            segurando_ = true;
            cv_.notify_all();
            cv_.wait_for(trava, 20s, [this] { return solto_; });
            segurar_terminou_ = true;
            return R"("solto")";
        }
        return "null";
    }

    void soltar() {
        std::lock_guard trava(mutex_);
        solto_ = true;
        cv_.notify_all();
    }
    bool esperar_segurando() {
        std::unique_lock trava(mutex_);
        return cv_.wait_for(trava, 10s, [this] { return segurando_; });
    }
    bool segurar_terminou() const {
        std::lock_guard trava(mutex_);
        return segurar_terminou_;
    }
    std::vector<Json> relatos() const {
        std::lock_guard trava(mutex_);
        return relatos_;
    }
    std::vector<std::string> chamadas() const {
        std::lock_guard trava(mutex_);
        return chamadas_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard trava(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Json> relatos_;
    std::vector<std::string> chamadas_;
    std::vector<std::thread::id> threads_;
    int no_par_ = 0;
    bool segurando_ = false;
    bool solto_ = false;
    bool segurar_terminou_ = false;
};

class Janelas : public testing::Test {
protected:
    static void SetUpTestSuite() { tela::usar_tela_virtual(); }

    void SetUp() override {
        std::string falta;
        ASSERT_TRUE(hospede.disponivel(falta)) << falta;
        std::filesystem::create_directories(pasta / "ui");
    }

    // A page in the interface folder (or elsewhere, by a relative `nome`)
    // whose script runs `js` inside an async function.
    std::string pagina(const std::string& nome, const std::string& js) {
        const auto caminho = pasta.caminho() / "ui" / nome;
        std::filesystem::create_directories(caminho.parent_path());
        std::ofstream(caminho) << "<!doctype html><meta charset=utf-8><body><script>\n"
                                  "const esperar = ms => new Promise(r => setTimeout(r, ms));\n"
                                  "(async () => {\n"
                               << js << "\n})().catch(e => api.relatar({falha: String(e)}));\n</script></body>\n";
        return caminho.lexically_normal().string();
    }

    IdJanela abrir(const std::string& caminho) {
        plataforma::OpcoesJanela o;
        o.titulo = "Teste";
        o.pagina = caminho;
        o.exposto = &objeto;
        o.largura = 400;
        o.altura = 300;
        const IdJanela id = hospede.criar(o);
        std::lock_guard trava(mutex_);
        abertas_.push_back(id);
        return id;
    }

    // Runs the loop; a window still open after the limit (long: WebKit may
    // take minutes to start on a busy machine) is closed and the test fails,
    // so that a broken page cannot hang the run.
    void rodar() {
        std::promise<void> fim;
        auto terminou = fim.get_future();
        std::thread vigia([&] {
            if (terminou.wait_for(240s) == std::future_status::ready) return;
            ADD_FAILURE() << "tempo esgotado; relatos: " << Json(objeto.relatos()).dump();
            std::lock_guard trava(mutex_);
            for (IdJanela id : abertas_) hospede.destruir(id);
        });
        hospede.rodar("", false);
        fim.set_value();
        vigia.join();
    }

    void fechar_todas() {
        std::lock_guard trava(mutex_);
        for (IdJanela id : abertas_) hospede.destruir(id);
    }

    plataforma::HospedeJanelas& hospede = *plataforma::nativa().janelas;
    ObjetoTeste objeto;
    apoio::PastaTemporaria pasta;
    const std::thread::id principal = std::this_thread::get_id();

private:
    std::mutex mutex_;
    std::vector<IdJanela> abertas_;
};

TEST_F(Janelas, PromessaResolveComOResultadoERejeitaComOTextoDoErro) {
    objeto.ao_relatar = [&](const Json&) { fechar_todas(); };
    abrir(pagina("index.html", R"JS(
        const textos = ["simples", "aspas \" e \\ barra", "linha\nnova\ttab", "ação ü 😀",
                        "\u2028\u2029", "<\/script><script>x()<\/script>", "${'`'}"];
        const r = {eco: []};
        for (const t of textos) r.eco.push((await api.eco(t)) === t);
        r.objeto = await api.eco({a: [1, 2.5, null, true], "b c": {}});
        try { await api.falhar("deu \"errado\"\nlinha 2"); r.falhou = "não"; }
        catch (e) { r.falhou = [e instanceof Error, e.message]; }
        r.depois = await api.eco(7);
        await api.relatar(r);
    )JS"));
    rodar();

    const auto relatos = objeto.relatos();
    ASSERT_EQ(relatos.size(), 1u);
    EXPECT_EQ(relatos[0], Json::parse(R"({"eco":[true,true,true,true,true,true,true],
        "objeto":{"a":[1,2.5,null,true],"b c":{}},
        "falhou":[true,"deu \"errado\"\nlinha 2"],"depois":7})"));
    for (const auto& t : objeto.threads()) EXPECT_NE(t, principal);
}

TEST_F(Janelas, NomesComSublinhadoOuForaDaListaNuncaChegamAoObjeto) {
    objeto.ao_relatar = [&](const Json&) { fechar_todas(); };
    abrir(pagina("index.html", R"JS(
        const r = {nomes: Object.keys(api).sort(), segredo: typeof api._segredo};
        // Calls written by hand, past window.api.
        const canal = window.webkit.messageHandlers.korvana;
        canal.postMessage(JSON.stringify({id: 900001, metodo: "_segredo", args: []}));
        canal.postMessage(JSON.stringify({id: 900002, metodo: "inexistente", args: []}));
        canal.postMessage(JSON.stringify({id: 900003, metodo: "eco", args: "não é lista"}));
        canal.postMessage(JSON.stringify({id: 900004, metodo: "constructor", args: []}));
        canal.postMessage({id: 900005, metodo: "eco", args: [1]});
        canal.postMessage("lixo");
        await api.relatar(r);
    )JS"));
    rodar();

    const auto relatos = objeto.relatos();
    ASSERT_EQ(relatos.size(), 1u);
    EXPECT_EQ(relatos[0]["nomes"], Json::parse(R"(["eco","esperar_par","falhar","relatar","segurar"])"));
    EXPECT_EQ(relatos[0]["segredo"], "undefined");
    // `rodar` waits for every call, so any that got through is recorded by now.
    EXPECT_EQ(objeto.chamadas(), std::vector<std::string>{"relatar"});
}

TEST_F(Janelas, ChamadasSobrepoemSeCadaUmaNumaThreadPropria) {
    objeto.ao_relatar = [&](const Json&) { fechar_todas(); };
    abrir(pagina("index.html", R"JS(
        await api.relatar(await Promise.all([api.esperar_par(), api.esperar_par()]));
    )JS"));
    rodar();

    const auto relatos = objeto.relatos();
    ASSERT_EQ(relatos.size(), 1u);
    EXPECT_EQ(relatos[0], Json::parse("[true,true]"));
    const auto threads = objeto.threads();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], threads[1]);
    for (const auto& t : threads) EXPECT_NE(t, principal);
}

TEST_F(Janelas, NavegacaoSoDentroDaPastaDaInterface) {
    objeto.ao_relatar = [&](const Json&) { fechar_todas(); };
    pagina("../fora/fora.html", R"JS(await api.relatar("fora");)JS");
    // The first page moves within the folder; the second tries to leave it.
    const auto inicio = pagina("index.html", R"JS(location.href = "segunda.html";)JS");
    pagina("segunda.html", R"JS(
        const clicar = (href, alvo) => {
            const a = document.createElement("a");
            a.href = href;
            if (alvo) a.target = alvo;
            document.body.appendChild(a);
            a.click();
        };
        const tentativas = [
            () => { location.href = "../fora/fora.html"; },
            () => clicar("https://example.com/"),
            () => clicar("segunda.html", "_blank"),
            () => { window.open("segunda.html"); },
            () => { location.replace("data:text/html,<p>fora</p>"); },
        ];
        for (const t of tentativas) { t(); await esperar(400); }
        await api.relatar({aqui: location.pathname});
    )JS");
    abrir(inicio);
    rodar();

    const auto relatos = objeto.relatos();
    ASSERT_EQ(relatos.size(), 1u) << Json(relatos).dump();
    const std::string aqui = relatos[0].value("aqui", "");
    EXPECT_TRUE(aqui.ends_with("/ui/segunda.html")) << aqui;
}

TEST_F(Janelas, RespostaParaAPaginaAnteriorNaoResolveChamadaDaSeguinte) {
    // The first page leaves a call running and moves on; the answer to that
    // call arrives while the second page waits for its own first call.
    abrir(pagina("index.html", R"JS(api.segurar(); location.href = "segunda.html";)JS"));
    pagina("segunda.html", R"JS(
        const valor = await api.relatar("segunda pronta");
        await api.relatar({valor});
    )JS");
    objeto.ao_relatar = [&](const Json& r) {
        if (r != "segunda pronta") return fechar_todas();
        if (!objeto.esperar_segurando()) return;
        objeto.soltar();
        while (!objeto.segurar_terminou()) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
    };
    rodar();

    const auto relatos = objeto.relatos();
    ASSERT_EQ(relatos.size(), 2u) << Json(relatos).dump();
    EXPECT_EQ(relatos[1], Json::parse(R"({"valor":true})"));
}

TEST_F(Janelas, FecharDeOutraThreadAvisaDepoisNumaThreadDoHospede) {
    const IdJanela id = abrir(pagina("index.html", R"JS(await api.relatar("pronta");)JS"));
    std::mutex m;
    std::vector<std::pair<int, std::thread::id>> avisos;
    hospede.ao_fechar(id, [&] { throw std::runtime_error("um aviso que falha não cala os outros"); });
    hospede.ao_fechar(id, [&] {
        std::lock_guard trava(m);
        avisos.emplace_back(2, std::this_thread::get_id());
    });
    objeto.ao_relatar = [&](const Json&) { hospede.destruir(id); };
    rodar();

    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0].first, 2);
    EXPECT_NE(avisos[0].second, principal);

    // The window is gone: closing it again, from any thread, changes nothing,
    // and a handler added now runs at once.
    EXPECT_NO_THROW(hospede.destruir(id));
    std::thread([&] { hospede.destruir(id); }).join();
    std::promise<std::thread::id> tardio;
    hospede.ao_fechar(id, [&] { tardio.set_value(std::this_thread::get_id()); });
    auto f = tardio.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_NE(f.get(), principal);
}

TEST_F(Janelas, ChamadaEmCursoQuandoAJanelaFechaTerminaSemEntrega) {
    // The second window keeps the loop running while the first one's call
    // ends, so its answer finds a window that is gone.
    const IdJanela segura = abrir(pagina("index.html", R"JS(
        api.segurar().then(r => api.relatar("entregue: " + r));
        await api.relatar("segurando");
    )JS"));
    const IdJanela outra = abrir(pagina("outra.html", ""));
    objeto.ao_relatar = [&](const Json& r) {
        if (r == "segurando" && objeto.esperar_segurando()) hospede.destruir(segura);
    };
    hospede.ao_fechar(segura, [&] {
        objeto.soltar();
        std::this_thread::sleep_for(300ms);
        hospede.destruir(outra);
    });
    rodar();

    EXPECT_TRUE(objeto.segurar_terminou());  // `rodar` waited for it
    EXPECT_EQ(objeto.relatos(), std::vector<Json>{"segurando"});
}

TEST_F(Janelas, CriarDeOutraThreadComOLacoRodando) {
    const auto segunda = pagina("segunda.html", R"JS(await api.relatar("segunda");)JS");
    std::atomic<IdJanela> criada{0};
    objeto.ao_relatar = [&](const Json& r) {
        if (r == "primeira")
            criada = abrir(segunda);
        else
            fechar_todas();
    };
    const IdJanela primeira = abrir(pagina("index.html", R"JS(await api.relatar("primeira");)JS"));
    rodar();

    EXPECT_EQ(objeto.relatos(), (std::vector<Json>{"primeira", "segunda"}));
    EXPECT_NE(criada.load(), 0u);
    EXPECT_NE(criada.load(), primeira);

    // Once the loop has ended nobody would show a window asked from another thread.
    auto tarde = std::async(std::launch::async, [&] { return abrir(segunda); });
    ASSERT_EQ(tarde.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(tarde.get(), std::runtime_error);
}

// The open-file dialog, answered from the loop as a user would: the chosen
// path, or nothing when cancelled; the filters in the order given.
TEST_F(Janelas, DialogoDeArquivoDevolveOEscolhidoOuNada) {
    const auto arquivo = pasta.caminho() / "Meu Jogo.EXE";
    std::ofstream(arquivo) << "x";
    std::vector<std::optional<std::string>> respostas;
    std::vector<std::string> filtros_vistos;
    IdJanela id = 0;
    // Each pass of the loop looks for the dialog and answers the next step.
    struct Roteiro {
        Janelas* t;
        std::filesystem::path arquivo;
        std::vector<std::string>* filtros;
        int passo = 0;
    } roteiro{this, arquivo, &filtros_vistos};
    objeto.ao_relatar = [&](const Json&) {
        for (int i = 0; i < 2; ++i)
            respostas.push_back(hospede.escolher_arquivo(id, {"Programas (*.exe;*.lnk;*.url)", "Todos os arquivos (*.*)"}));
        fechar_todas();
    };
    g_timeout_add(50, +[](gpointer dados) -> gboolean {
        auto& r = *static_cast<Roteiro*>(dados);
        GList* janelas = gtk_window_list_toplevels();
        for (GList* l = janelas; l; l = l->next) {
            if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
            auto* d = GTK_FILE_CHOOSER(l->data);
            if (r.passo == 0) {
                GSList* fs = gtk_file_chooser_list_filters(d);
                for (GSList* f = fs; f; f = f->next) r.filtros->push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
                g_slist_free(fs);
                gtk_file_chooser_set_filename(d, r.arquivo.c_str());
                ++r.passo;
            } else if (r.passo == 1) {
                // The folder loads in the background: accept once the file is selected.
                gchar* nome = gtk_file_chooser_get_filename(d);
                if (nome) {
                    gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_ACCEPT);
                    ++r.passo;
                }
                g_free(nome);
            } else {
                gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
                ++r.passo;
            }
            break;
        }
        g_list_free(janelas);
        return r.passo < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }, &roteiro);
    id = abrir(pagina("index.html", R"JS(await api.relatar("pronta");)JS"));
    rodar();

    ASSERT_EQ(respostas.size(), 2u);
    EXPECT_EQ(respostas[0], arquivo.string());
    EXPECT_EQ(respostas[1], std::nullopt);
    EXPECT_EQ(filtros_vistos, (std::vector<std::string>{"Programas (*.exe;*.lnk;*.url)", "Todos os arquivos (*.*)"}));
}

// What GTK draws over a page for the engine, such as the open list of a
// <select> (a tree view in a pop-up), comes in the theme's dark variant, as
// dark as the pages; not a white box.
TEST_F(Janelas, ListaAbertaDeUmSelectEEscura) {
    struct Medida {
        std::function<void()> fechar;
        double luz = -1;
    } medida{[this] { fechar_todas(); }};
    abrir(pagina("index.html", "await api.relatar(\"pronta\");"));
    g_idle_add(+[](gpointer dados) -> gboolean {
        auto& m = *static_cast<Medida*>(dados);
        GtkWidget* janela = gtk_window_new(GTK_WINDOW_POPUP);
        GtkWidget* lista = gtk_tree_view_new();
        gtk_container_add(GTK_CONTAINER(janela), lista);
        cairo_surface_t* quadro = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cairo_t* cr = cairo_create(quadro);
        gtk_render_background(gtk_widget_get_style_context(lista), cr, 0, 0, 4, 4);
        cairo_destroy(cr);
        cairo_surface_flush(quadro);
        const auto pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(quadro));
        m.luz = (0.2126 * ((pixel >> 16) & 0xFF) + 0.7152 * ((pixel >> 8) & 0xFF) + 0.0722 * (pixel & 0xFF)) / 255;
        cairo_surface_destroy(quadro);
        gtk_widget_destroy(janela);
        m.fechar();
        return G_SOURCE_REMOVE;
    }, &medida);
    rodar();
    EXPECT_GE(medida.luz, 0);
    EXPECT_LT(medida.luz, 0.35);  // Adwaita's light list is white (1.0), its dark one about 0.18
}

}  // namespace
