#pragma once
// What the window host does when the web view reports that one of its
// processes failed: a page whose process ended is loaded again, a browser
// that ended is made anew, and a page that stopped answering is given time,
// since a busy PC (a game loading) stalls it for a while and it comes back.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace plataforma {

// A failure report, in the host's own terms.
enum class FalhaVista {
    pagina_saiu,          // the page's process ended (it crashed, or was ended)
    pagina_sem_resposta,  // the page's process does not answer; reported again every few seconds while so
    navegador_saiu,       // the browser process ended, and every view with it
    outra,                // some other process, which the runtime brings back itself
};

enum class AcaoFalha { nada, recarregar, fechar_janela, refazer_navegador };

using Instante = std::chrono::steady_clock::time_point;

// Failures within the last minute: a few are bad luck, more are a loop.
class Repeticoes {
public:
    explicit Repeticoes(std::size_t limite) : limite_(limite) {}
    // Counts one at `quando`; false when the limit within the minute before
    // had been reached already.
    bool contar(Instante quando);

private:
    std::size_t limite_;
    std::deque<Instante> vezes_;
};

// The failures of one window's page, through the views it gets one after
// another (a browser made anew gives it a new one).
class FalhasDaPagina {
public:
    // Page processes that end more often than this within a minute are not
    // brought back again: the window closes.
    static constexpr std::size_t SAIDAS_POR_MINUTO = 3;
    // A page that has answered nothing for this long is loaded again, once.
    static constexpr std::chrono::seconds TRAVADA_LONGA{60};
    // Reports of no answer further apart than this are separate stalls.
    static constexpr std::chrono::seconds FIM_DA_TRAVADA{30};

    // A new view in the window (or none, after the old one was closed): the
    // reports of earlier views, still on their way, no longer count. Its number.
    int nova_vista();

    // What to do about a report from the view numbered `vista`.
    AcaoFalha relatar(int vista, FalhaVista falha, Instante quando);

private:
    int vista_ = 0;
    Repeticoes saidas_{SAIDAS_POR_MINUTO};
    std::optional<Instante> travada_desde_, ultimo_aviso_;
    bool recarregou_travada_ = false;
};

}  // namespace plataforma
