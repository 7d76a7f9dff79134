// The window host on Linux: GTK 3 windows holding WebKitGTK views. Every GTK
// call happens on the thread that initialised GTK (the one that runs the
// loop); other threads hand their work to it through a queue.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/filtro_arquivo.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/ponte.hpp"
#include "plataforma/tarefas_laco.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {

struct Janela {
    IdJanela id = 0;
    GtkWidget* janela = nullptr;
    WebKitWebView* vista = nullptr;
    ObjetoExposto* exposto = nullptr;
    std::set<std::string> nomes;
    std::filesystem::path pasta;
    bool viva = true;  // loop thread only
    bool tamanho_fixo = false;  // not resizable by the user
    std::vector<std::function<void()>> ao_fechar;  // under the host's lock
};

// Keeps a window's record alive for as long as a GTK object whose signal
// handler needs it.
void ligar(gpointer objeto, const char* sinal, GCallback funcao, const std::shared_ptr<Janela>& j) {
    g_signal_connect_data(
        objeto, sinal, funcao, new std::shared_ptr<Janela>(j),
        [](gpointer dados, GClosure*) { delete static_cast<std::shared_ptr<Janela>*>(dados); }, GConnectFlags{});
}

Janela& de(gpointer dados) { return **static_cast<std::shared_ptr<Janela>*>(dados); }

class HospedeGtk : public HospedeJanelas {
public:
    bool disponivel(std::string& falta) override {
        if (iniciar()) return true;
        falta = "tela (DISPLAY)";
        return false;
    }

    IdJanela criar(const OpcoesJanela& opcoes) override {
        if (!iniciar()) throw std::runtime_error("nenhuma tela disponível para abrir janelas");
        if (no_laco()) return criar_aqui(opcoes);
        IdJanela id{};
        if (laco_.esperar_no_laco([&] { id = criar_aqui(opcoes); })) return id;
        throw std::runtime_error("o laço de janelas já terminou");
    }

    void ao_fechar(IdJanela janela, std::function<void()> acao) override {
        {
            std::lock_guard trava(mutex_);
            if (auto it = janelas_.find(janela); it != janelas_.end()) {
                it->second->ao_fechar.push_back(std::move(acao));
                return;
            }
        }
        // Already closed: the event has happened, so the action runs now.
        laco_.lancar([acao = std::move(acao)] { TarefasLaco::rodar_acao(acao); });
    }

    void destruir(IdJanela janela) override {
        if (no_laco()) {
            destruir_aqui(janela);
            return;
        }
        laco_.postar([this, janela] { destruir_aqui(janela); });
    }

    void redimensionar(IdJanela janela, int largura, int altura) override {
        if (largura <= 0 || altura <= 0) throw std::invalid_argument("tamanho de janela inválido");
        if (no_laco()) {
            redimensionar_aqui(janela, largura, altura);
            return;
        }
        // A loop that has ended has no window left to resize.
        laco_.esperar_no_laco([&] { redimensionar_aqui(janela, largura, altura); });
    }

    // The dialog is shown from the loop and answers through its response
    // signal: the loop keeps running (no nested loop), and only the calling
    // thread waits.
    std::optional<std::string> escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros) override {
        if (!iniciar()) throw std::runtime_error("nenhuma tela disponível para abrir janelas");
        if (no_laco()) throw std::logic_error("o diálogo de arquivo espera pelo laço: chame-o de outra thread");
        auto pronto = std::make_shared<std::promise<std::optional<std::string>>>();
        auto resposta = pronto->get_future();
        const bool aceita = laco_.postar([this, pronto, dono, filtros] {
            try {
                mostrar_dialogo(dono, filtros, pronto);
            } catch (...) {
                pronto->set_exception(std::current_exception());
            }
        });
        if (aceita) {
            try {
                return resposta.get();
            } catch (const std::future_error&) {
                // The loop ended first: nothing was chosen.
            }
        }
        return std::nullopt;
    }

    void rodar(const std::string& icone, bool depuracao) override {
        if (!iniciar()) throw std::runtime_error("nenhuma tela disponível para abrir janelas");
        if (!no_laco()) throw std::logic_error("o laço de janelas roda na thread que iniciou o GTK");
        bool ha_janelas;
        {
            std::lock_guard trava(mutex_);
            depuracao_ = depuracao;
            ha_janelas = !janelas_.empty();
            for (const auto& [id, j] : janelas_) depurar(j->vista, depuracao);
        }
        laco_.abrir();
        if (!icone.empty()) definir_icone(icone);
        if (ha_janelas) {
            rodando_ = true;
            gtk_main();
            rodando_ = false;
        }
        // Calls and closed handlers still running may finish; they find every
        // window gone, so nothing they hand to the loop is wanted any more.
        laco_.encerrar();
        laco_.esperar_lancadas();
    }

private:
    bool iniciar() {
        std::call_once(iniciado_, [this] {
            // Only desktop displays: the web-served backend is no window, and
            // probing it writes into the home folder.
            gdk_set_allowed_backends("wayland,x11");
            if (!gtk_init_check(nullptr, nullptr)) return;
            // The pages are dark: what GTK draws over them for the engine
            // (the open list of a <select>) takes the theme's dark variant
            // too, not a white box.
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
            thread_laco_ = std::this_thread::get_id();
            // Pages keep nothing between runs: no cookies, storage or cache on disk.
            contexto_ = webkit_web_context_new_ephemeral();
            // Local pages, loaded once: no memory cache or back-forward cache
            // worth its memory.
            webkit_web_context_set_cache_model(contexto_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
            ok_ = true;
        });
        return ok_;
    }

    // For the windows already shown and for those to come. A missing or
    // unreadable file leaves them without one.
    void definir_icone(const std::string& arquivo) {
        GError* erro = nullptr;
        GdkPixbuf* imagem = gdk_pixbuf_new_from_file(arquivo.c_str(), &erro);
        if (!imagem) {
            g_clear_error(&erro);
            return;
        }
        gtk_window_set_default_icon(imagem);
        std::lock_guard trava(mutex_);
        for (const auto& [id, j] : janelas_) gtk_window_set_icon(GTK_WINDOW(j->janela), imagem);
        g_object_unref(imagem);
    }

    bool no_laco() const { return std::this_thread::get_id() == thread_laco_; }

    static void depurar(WebKitWebView* vista, bool ligado) {
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(vista), ligado);
    }

    IdJanela criar_aqui(const OpcoesJanela& o) {
        const std::filesystem::path pagina(o.pagina);
        if (!pagina.is_absolute()) throw std::invalid_argument("a página precisa de um caminho absoluto: " + o.pagina);
        gchar* uri = g_filename_to_uri(pagina.lexically_normal().c_str(), nullptr, nullptr);
        if (!uri) throw std::invalid_argument("caminho de página inválido: " + o.pagina);
        const std::string endereco(uri);
        g_free(uri);

        auto j = std::make_shared<Janela>();
        j->exposto = o.exposto;
        if (o.exposto) j->nomes = ponte::alcancaveis(o.exposto->metodos());
        j->pasta = std::filesystem::weakly_canonical(pagina).parent_path();

        WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
        ligar(conteudo, (std::string("script-message-received::") + ponte::CANAL).c_str(),
              G_CALLBACK(&HospedeGtk::ao_receber), j);
        webkit_user_content_manager_register_script_message_handler(conteudo, ponte::CANAL);
        WebKitUserScript* script = webkit_user_script_new(ponte::script(j->nomes, ponte::Transporte::webkit).c_str(),
                                                          WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(conteudo, script);
        webkit_user_script_unref(script);

        WebKitSettings* ajustes = webkit_settings_new();
        // The pages are small and change a few figures a second: painted
        // where they changed, without compositing, they cost a fraction of
        // the CPU and of the memory of the GL compositor, which on machines
        // without a GPU runs on a software rasteriser.
        webkit_settings_set_hardware_acceleration_policy(ajustes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        // Nothing the pages use: no engine set up for them.
        webkit_settings_set_enable_webgl(ajustes, FALSE);
        webkit_settings_set_enable_webaudio(ajustes, FALSE);
        webkit_settings_set_enable_media(ajustes, FALSE);
        webkit_settings_set_enable_page_cache(ajustes, FALSE);
        WebKitWebView* vizinha = nullptr;
        {
            std::lock_guard trava(mutex_);
            webkit_settings_set_enable_developer_extras(ajustes, depuracao_);
            // Every window shares the web process of one already open, so
            // that the overlay costs no second process.
            for (const auto& [id, outra] : janelas_)
                if (outra->viva) {
                    vizinha = outra->vista;
                    break;
                }
        }
        j->vista = WEBKIT_WEB_VIEW(vizinha ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", vizinha,
                                                          "user-content-manager", conteudo, "settings", ajustes, nullptr)
                                           : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_,
                                                          "user-content-manager", conteudo, "settings", ajustes, nullptr));
        g_object_unref(conteudo);
        g_object_unref(ajustes);
        GdkRGBA fundo;
        if (gdk_rgba_parse(&fundo, o.cor_fundo.c_str())) webkit_web_view_set_background_color(j->vista, &fundo);
        ligar(j->vista, "decide-policy", G_CALLBACK(&HospedeGtk::ao_decidir), j);

        j->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* janela = GTK_WINDOW(j->janela);
        gtk_window_set_title(janela, o.titulo.c_str());
        gtk_window_set_default_size(janela, o.largura, o.altura);
        aplicar_opcoes(*j, o);
        if (o.largura_minima > 0 || o.altura_minima > 0) {
            GdkGeometry g{};
            g.min_width = o.largura_minima;
            g.min_height = o.altura_minima;
            gtk_window_set_geometry_hints(janela, nullptr, &g, GDK_HINT_MIN_SIZE);
        }
        gtk_container_add(GTK_CONTAINER(j->janela), GTK_WIDGET(j->vista));
        g_object_set_data(G_OBJECT(j->janela), "korvana-hospede", this);
        ligar(j->janela, "destroy", G_CALLBACK(&HospedeGtk::ao_destruir), j);
        {
            std::lock_guard trava(mutex_);
            j->id = proxima_++;
            janelas_[j->id] = j;
        }
        webkit_web_view_load_uri(j->vista, endereco.c_str());
        gtk_widget_show_all(j->janela);
        return j->id;
    }

    using Escolha = std::shared_ptr<std::promise<std::optional<std::string>>>;

    // "Programas (*.exe;*.lnk)": the label as written, the patterns matched
    // without regard to letter case, as Windows matches file names.
    static GtkFileFilter* filtro_gtk(const std::string& texto) {
        const FiltroArquivo lido = ler_filtro(texto);
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, lido.rotulo.c_str());
        for (std::string padrao : lido.padroes) {
            if (padrao == "*.*") padrao = "*";
            std::string sem_caixa;
            for (const char c : padrao) {
                const char m = static_cast<char>(g_ascii_tolower(c)), M = static_cast<char>(g_ascii_toupper(c));
                if (m != M)
                    sem_caixa += std::string("[") + m + M + "]";
                else
                    sem_caixa += c;
            }
            gtk_file_filter_add_pattern(f, sem_caixa.c_str());
        }
        return f;
    }

    void mostrar_dialogo(IdJanela dono, const std::vector<std::string>& filtros, const Escolha& pronto) {
        GtkWindow* pai = nullptr;
        {
            std::lock_guard trava(mutex_);
            if (auto it = janelas_.find(dono); it != janelas_.end() && it->second->viva)
                pai = GTK_WINDOW(it->second->janela);
        }
        GtkWidget* dialogo = gtk_file_chooser_dialog_new("Abrir", pai, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancelar",
                                                         GTK_RESPONSE_CANCEL, "_Abrir", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_window_set_modal(GTK_WINDOW(dialogo), TRUE);
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialogo), TRUE);
        for (const auto& f : filtros) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialogo), filtro_gtk(f));
        // Answered once: by the response, or as cancelled when the dialog goes
        // away with its window.
        auto* estado = new Escolha(pronto);
        g_signal_connect_data(
            dialogo, "response", G_CALLBACK(+[](GtkDialog* d, gint resposta, gpointer dados) {
                auto& p = *static_cast<Escolha*>(dados);
                std::optional<std::string> escolhido;
                if (resposta == GTK_RESPONSE_ACCEPT) {
                    if (gchar* nome = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                        escolhido = nome;
                        g_free(nome);
                    }
                }
                if (p) std::exchange(p, nullptr)->set_value(escolhido);
                gtk_widget_destroy(GTK_WIDGET(d));
            }),
            estado,
            [](gpointer dados, GClosure*) {
                auto* p = static_cast<Escolha*>(dados);
                if (*p) (*p)->set_value(std::nullopt);
                delete p;
            },
            GConnectFlags{});
        gtk_widget_show(dialogo);
    }

    // The overlay's settings: position, frame, stacking, focus, taskbar, and
    // dragging by the page itself when there is no frame to drag by.
    void aplicar_opcoes(Janela& j, const OpcoesJanela& o) {
        GtkWindow* janela = GTK_WINDOW(j.janela);
        if (o.x || o.y) gtk_window_move(janela, o.x.value_or(0), o.y.value_or(0));
        gtk_window_set_decorated(janela, o.moldura);
        gtk_window_set_keep_above(janela, o.sempre_no_topo);
        gtk_window_set_accept_focus(janela, o.tomar_foco);
        gtk_window_set_focus_on_map(janela, o.tomar_foco);
        gtk_window_set_skip_taskbar_hint(janela, !o.na_barra_tarefas);
        gtk_window_set_skip_pager_hint(janela, !o.na_barra_tarefas);
        // Fixed for the user, yet sized by the program: the smallest and the
        // largest size are both the size the program sets.
        j.tamanho_fixo = !o.redimensionavel;
        if (j.tamanho_fixo) fixar_tamanho(janela, o.largura, o.altura);
        if (!o.moldura) {
            gtk_widget_add_events(GTK_WIDGET(j.vista), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                          GDK_POINTER_MOTION_MASK);
            g_signal_connect(j.vista, "button-press-event", G_CALLBACK(&HospedeGtk::ao_pressionar), nullptr);
            g_signal_connect(j.vista, "button-release-event", G_CALLBACK(&HospedeGtk::ao_soltar), nullptr);
            g_signal_connect(j.vista, "motion-notify-event", G_CALLBACK(&HospedeGtk::ao_mover), nullptr);
        }
    }

    static void fixar_tamanho(GtkWindow* janela, int largura, int altura) {
        GdkGeometry g{};
        g.min_width = g.max_width = largura;
        g.min_height = g.max_height = altura;
        gtk_window_set_geometry_hints(janela, nullptr, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }

    // Dragging from anywhere in the page: the press still reaches the page
    // (its buttons work), and moving with the button held moves the window.
    struct Arrasto {
        double x_raiz, y_raiz;
        int x_janela, y_janela;
        bool movendo;
    };

    static gboolean ao_pressionar(GtkWidget* vista, GdkEventButton* e, gpointer) {
        if (e->button != 1 || e->type != GDK_BUTTON_PRESS) return FALSE;
        GtkWindow* janela = GTK_WINDOW(gtk_widget_get_toplevel(vista));
        auto* a = new Arrasto{e->x_root, e->y_root, 0, 0, false};
        gtk_window_get_position(janela, &a->x_janela, &a->y_janela);
        g_object_set_data_full(G_OBJECT(vista), "korvana-arrasto", a, [](gpointer p) { delete static_cast<Arrasto*>(p); });
        return FALSE;
    }

    static gboolean ao_soltar(GtkWidget* vista, GdkEventButton* e, gpointer) {
        if (e->button == 1) g_object_set_data(G_OBJECT(vista), "korvana-arrasto", nullptr);
        return FALSE;
    }

    static gboolean ao_mover(GtkWidget* vista, GdkEventMotion* e, gpointer) {
        auto* a = static_cast<Arrasto*>(g_object_get_data(G_OBJECT(vista), "korvana-arrasto"));
        if (!a || !(e->state & GDK_BUTTON1_MASK)) return FALSE;
        const double dx = e->x_root - a->x_raiz, dy = e->y_root - a->y_raiz;
        // A small slip of the hand during a click is no drag.
        if (!a->movendo && dx * dx + dy * dy < 9) return FALSE;
        a->movendo = true;
        gtk_window_move(GTK_WINDOW(gtk_widget_get_toplevel(vista)), a->x_janela + static_cast<int>(dx),
                        a->y_janela + static_cast<int>(dy));
        return TRUE;
    }

    void redimensionar_aqui(IdJanela id, int largura, int altura) {
        std::shared_ptr<Janela> j;
        {
            std::lock_guard trava(mutex_);
            if (auto it = janelas_.find(id); it != janelas_.end()) j = it->second;
        }
        if (!j || !j->viva) return;
        GtkWindow* janela = GTK_WINDOW(j->janela);
        if (j->tamanho_fixo) fixar_tamanho(janela, largura, altura);
        gtk_window_resize(janela, largura, altura);
    }

    void destruir_aqui(IdJanela id) {
        std::shared_ptr<Janela> j;
        {
            std::lock_guard trava(mutex_);
            if (auto it = janelas_.find(id); it != janelas_.end()) j = it->second;
        }
        if (j && j->viva) gtk_widget_destroy(j->janela);
    }

    static void ao_destruir(GtkWidget* widget, gpointer dados) {
        auto* h = static_cast<HospedeGtk*>(g_object_get_data(G_OBJECT(widget), "korvana-hospede"));
        Janela& j = de(dados);
        if (!j.viva) return;
        j.viva = false;
        std::vector<std::function<void()>> acoes;
        bool ultima;
        {
            std::unique_lock trava(h->mutex_);
            acoes.swap(j.ao_fechar);
            h->janelas_.erase(j.id);
            ultima = h->janelas_.empty() && h->rodando_;
        }
        // The last window is gone: nothing handed to the loop is wanted now.
        if (ultima) h->laco_.encerrar();
        if (!acoes.empty()) {
            try {
                h->laco_.lancar([acoes = std::move(acoes)] {
                    for (const auto& a : acoes) TarefasLaco::rodar_acao(a);
                });
            } catch (const std::exception& e) {
                std::cerr << "Erro ao fechar a janela: " << e.what() << '\n';
            }
        }
        if (ultima) gtk_main_quit();
    }

    static gboolean ao_decidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo,
                               gpointer dados) {
        switch (tipo) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                WebKitNavigationAction* acao =
                    webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
                if (uri && ponte::dentro_da_pasta(uri, de(dados).pasta))
                    webkit_policy_decision_use(decisao);
                else
                    webkit_policy_decision_ignore(decisao);
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decisao);
                return TRUE;
            default:
                return FALSE;
        }
    }

    static void ao_receber(WebKitUserContentManager*, WebKitJavascriptResult* resultado, gpointer dados) {
        const auto& j = *static_cast<std::shared_ptr<Janela>*>(dados);
        if (!j->viva) return;
        JSCValue* valor = webkit_javascript_result_get_js_value(resultado);
        if (!jsc_value_is_string(valor)) return;
        gchar* texto = jsc_value_to_string(valor);
        const std::string mensagem(texto ? texto : "");
        g_free(texto);
        auto chamada = ponte::ler_chamada(mensagem, j->nomes);
        if (!chamada) return;
        if (chamada->recusa || !j->exposto) {
            responder(*j, chamada->id, false, chamada->recusa.value_or("nada exposto nesta janela"));
            return;
        }
        auto* h = static_cast<HospedeGtk*>(g_object_get_data(G_OBJECT(j->janela), "korvana-hospede"));
        std::weak_ptr<Janela> fraca = j;
        const std::int64_t id = chamada->id;
        auto tarefa = [h, fraca, exposto = j->exposto, c = std::move(*chamada)] {
            bool ok = false;
            std::string texto;
            try {
                texto = exposto->chamar(c.metodo, c.argumentos);
                ok = true;
            } catch (const std::exception& e) {
                texto = e.what();
            } catch (...) {
                texto = "erro desconhecido em " + c.metodo;
            }
            // A window closed meanwhile takes no answer.
            h->laco_.postar([fraca, id = c.id, ok, texto = std::move(texto)] {
                if (auto janela = fraca.lock(); janela && janela->viva) responder(*janela, id, ok, texto);
            });
        };
        try {
            h->laco_.lancar(std::move(tarefa));
        } catch (const std::exception& e) {
            responder(*j, id, false, e.what());
        }
    }

    static void responder(Janela& j, std::int64_t id, bool ok, const std::string& texto) {
        const std::string js = ponte::entrega(id, ok, texto);
        webkit_web_view_evaluate_javascript(j.vista, js.data(), static_cast<gssize>(js.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    std::once_flag iniciado_;
    bool ok_ = false;
    std::thread::id thread_laco_;
    WebKitWebContext* contexto_ = nullptr;
    bool rodando_ = false;  // loop thread only

    std::mutex mutex_;
    std::map<IdJanela, std::shared_ptr<Janela>> janelas_;
    IdJanela proxima_ = 1;
    bool depuracao_ = false;
    TarefasLaco laco_{[this] {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer dados) -> gboolean {
                static_cast<HospedeGtk*>(dados)->laco_.drenar();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return true;
    }};
};

}  // namespace

HospedeJanelas& nativo::janelas() {
    static HospedeGtk h;
    return h;
}

}  // namespace plataforma
