// The window host on Windows. No WebView2 runtime can be reached from this
// build, so the host reports itself missing and start-up shows its notice.
#include "plataforma/janelas_ausentes.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

HospedeJanelas& nativo::janelas() {
    static JanelasAusentes h("WebView2");
    return h;
}

}  // namespace plataforma
