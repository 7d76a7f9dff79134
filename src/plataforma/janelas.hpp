#pragma once
// The web-view window host: native windows showing local pages, with one
// object's methods callable from the page's scripts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

// What a page can call. The host asks `metodos` once per window and makes
// `window.api.<nome>(...)` for each; every call runs `chamar` on a thread of
// its own with the arguments as a JSON array text, and the page's Promise
// resolves with the returned JSON text or rejects with the exception's text.
class ObjetoExposto {
public:
    virtual ~ObjetoExposto() = default;
    virtual std::vector<std::string> metodos() const = 0;
    virtual std::string chamar(const std::string& metodo, const std::string& argumentos_json) = 0;
};

using IdJanela = std::uint64_t;

struct OpcoesJanela {
    std::string titulo;
    std::string pagina;  // absolute path of a local HTML file
    ObjetoExposto* exposto = nullptr;
    int largura = 800;
    int altura = 600;
    int largura_minima = 0;
    int altura_minima = 0;
    std::string cor_fundo = "#FFFFFF";
    // Top-left corner on the screen; the system places the window when absent.
    std::optional<int> x;
    std::optional<int> y;
    bool moldura = true;           // false: no frame, dragged by pressing anywhere in the page
    bool redimensionavel = true;   // by the user
    bool sempre_no_topo = false;
    bool tomar_foco = true;        // false: shown without taking the keyboard focus
    bool na_barra_tarefas = true;  // false: no taskbar entry
};

class HospedeJanelas {
public:
    virtual ~HospedeJanelas() = default;

    // False, with a short name of what is missing, when no window can be shown
    // here (no display, no web-view runtime).
    virtual bool disponivel(std::string& falta) = 0;

    // Creates a window; callable before `rodar` or from any thread after.
    virtual IdJanela criar(const OpcoesJanela& opcoes) = 0;

    // Runs `acao` on a thread of the host's own after the window has closed,
    // however it closed (by the user or by `destruir`).
    virtual void ao_fechar(IdJanela janela, std::function<void()> acao) = 0;

    // Closes a window from any thread; a window already gone is ignored.
    virtual void destruir(IdJanela janela) = 0;

    // Sets a window's size in window units; a window already gone is ignored.
    virtual void redimensionar(IdJanela janela, int largura, int altura);

    // Shows the native open-file dialog (one file) over `dono` and waits for
    // the user: the chosen file's path, or nullopt when it was cancelled.
    // Filters read "Imagens (*.jpg;*.png)": label, blank, patterns in parentheses.
    virtual std::optional<std::string> escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros);

    // Runs the window loop on this thread until every window is closed.
    virtual void rodar(const std::string& icone, bool depuracao) = 0;
};

}  // namespace plataforma
