// The window host on Linux: GTK 3 windows holding WebKitGTK views. Every GTK
// call happens on the thread that initialised GTK (the one that runs the
// loop); other threads hand their work to it through a queue.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <deque>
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

#include "plataforma/janelas.hpp"
#include "plataforma/ponte.hpp"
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
        auto pronto = std::make_shared<std::promise<IdJanela>>();
        auto resultado = pronto->get_future();
        const bool aceita = postar([this, pronto, opcoes] {
            try {
                pronto->set_value(criar_aqui(opcoes));
            } catch (...) {
                pronto->set_exception(std::current_exception());
            }
        });
        if (aceita) {
            try {
                return resultado.get();
            } catch (const std::future_error&) {
                // The loop ended before it got to the request.
            }
        }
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
        lancar([acao = std::move(acao)] { rodar_acao(acao); });
    }

    void destruir(IdJanela janela) override {
        if (no_laco()) {
            destruir_aqui(janela);
            return;
        }
        postar([this, janela] { destruir_aqui(janela); });
    }

    // The dialog is shown from the loop and answers through its response
    // signal: the loop keeps running (no nested loop), and only the calling
    // thread waits.
    std::optional<std::string> escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros) override {
        if (!iniciar()) throw std::runtime_error("nenhuma tela disponível para abrir janelas");
        if (no_laco()) throw std::logic_error("o diálogo de arquivo espera pelo laço: chame-o de outra thread");
        auto pronto = std::make_shared<std::promise<std::optional<std::string>>>();
        auto resposta = pronto->get_future();
        const bool aceita = postar([this, pronto, dono, filtros] {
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
            encerrado_ = false;
            depuracao_ = depuracao;
            ha_janelas = !janelas_.empty();
            for (const auto& [id, j] : janelas_) depurar(j->vista, depuracao);
        }
        if (!icone.empty()) definir_icone(icone);
        if (ha_janelas) {
            rodando_ = true;
            gtk_main();
            rodando_ = false;
        }
        // Calls and closed handlers still running may finish; they find every
        // window gone, so nothing they hand to the loop is wanted any more.
        std::unique_lock trava(mutex_);
        encerrar_fila(trava);
        em_curso_cv_.wait(trava, [this] { return em_curso_ == 0; });
    }

private:
    bool iniciar() {
        std::call_once(iniciado_, [this] {
            // Only desktop displays: the web-served backend is no window, and
            // probing it writes into the home folder.
            gdk_set_allowed_backends("wayland,x11");
            if (!gtk_init_check(nullptr, nullptr)) return;
            thread_laco_ = std::this_thread::get_id();
            // Pages keep nothing between runs: no cookies, storage or cache on disk.
            contexto_ = webkit_web_context_new_ephemeral();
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

    static void rodar_acao(const std::function<void()>& acao) {
        try {
            acao();
        } catch (const std::exception& e) {
            std::cerr << "Erro ao fechar a janela: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "Erro ao fechar a janela\n";
        }
    }

    // Runs `tarefa` on a thread of the host's own; `rodar` waits for it.
    void lancar(std::function<void()> tarefa) {
        {
            std::lock_guard trava(mutex_);
            ++em_curso_;
        }
        auto fim = [this] {
            std::lock_guard trava(mutex_);
            if (--em_curso_ == 0) em_curso_cv_.notify_all();
        };
        try {
            std::thread([tarefa = std::move(tarefa), fim] {
                tarefa();
                fim();
            }).detach();
        } catch (...) {
            fim();
            throw;
        }
    }

    // Hands `tarefa` to the loop thread. False once the loop has ended.
    bool postar(std::function<void()> tarefa) {
        std::lock_guard trava(mutex_);
        if (encerrado_) return false;
        fila_.push_back(std::move(tarefa));
        if (!drenagem_agendada_) {
            drenagem_agendada_ = true;
            g_idle_add_full(G_PRIORITY_DEFAULT, &HospedeGtk::drenar, this, nullptr);
        }
        return true;
    }

    static gboolean drenar(gpointer dados) {
        auto* h = static_cast<HospedeGtk*>(dados);
        for (;;) {
            std::function<void()> tarefa;
            {
                std::lock_guard trava(h->mutex_);
                if (h->fila_.empty()) {
                    h->drenagem_agendada_ = false;
                    return G_SOURCE_REMOVE;
                }
                tarefa = std::move(h->fila_.front());
                h->fila_.pop_front();
            }
            tarefa();
        }
    }

    // Refuses further work for the loop and drops what is queued (outside the
    // lock: a dropped request wakes its waiter).
    void encerrar_fila(std::unique_lock<std::mutex>& trava) {
        encerrado_ = true;
        std::deque<std::function<void()>> descartadas;
        descartadas.swap(fila_);
        trava.unlock();
        descartadas.clear();
        trava.lock();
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
        {
            std::lock_guard trava(mutex_);
            webkit_settings_set_enable_developer_extras(ajustes, depuracao_);
        }
        j->vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto_, "user-content-manager",
                                                conteudo, "settings", ajustes, nullptr));
        g_object_unref(conteudo);
        g_object_unref(ajustes);
        GdkRGBA fundo;
        if (gdk_rgba_parse(&fundo, o.cor_fundo.c_str())) webkit_web_view_set_background_color(j->vista, &fundo);
        ligar(j->vista, "decide-policy", G_CALLBACK(&HospedeGtk::ao_decidir), j);

        j->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* janela = GTK_WINDOW(j->janela);
        gtk_window_set_title(janela, o.titulo.c_str());
        gtk_window_set_default_size(janela, o.largura, o.altura);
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
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, texto.c_str());
        const auto abre = texto.rfind('('), fecha = texto.rfind(')');
        std::string padroes = (abre != std::string::npos && fecha != std::string::npos && fecha > abre)
                                  ? texto.substr(abre + 1, fecha - abre - 1)
                                  : std::string("*");
        std::size_t inicio = 0;
        for (;;) {
            const auto fim = padroes.find(';', inicio);
            std::string padrao = padroes.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
            if (padrao == "*.*") padrao = "*";
            std::string sem_caixa;
            for (const char c : padrao) {
                const char m = static_cast<char>(g_ascii_tolower(c)), M = static_cast<char>(g_ascii_toupper(c));
                if (m != M)
                    sem_caixa += std::string("[") + m + M + "]";
                else
                    sem_caixa += c;
            }
            if (!sem_caixa.empty()) gtk_file_filter_add_pattern(f, sem_caixa.c_str());
            if (fim == std::string::npos) break;
            inicio = fim + 1;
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
            if (ultima) h->encerrar_fila(trava);
        }
        if (!acoes.empty()) {
            try {
                h->lancar([acoes = std::move(acoes)] {
                    for (const auto& a : acoes) rodar_acao(a);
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
            h->postar([fraca, id = c.id, ok, texto = std::move(texto)] {
                if (auto janela = fraca.lock(); janela && janela->viva) responder(*janela, id, ok, texto);
            });
        };
        try {
            h->lancar(std::move(tarefa));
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
    bool encerrado_ = false;
    std::deque<std::function<void()>> fila_;
    bool drenagem_agendada_ = false;
    int em_curso_ = 0;
    std::condition_variable em_curso_cv_;
};

}  // namespace

HospedeJanelas& nativo::janelas() {
    static HospedeGtk h;
    return h;
}

}  // namespace plataforma
