// The window host of a program built without WebKitGTK (the unit-test
// programs). The program and the window tests link the real host, whose
// definition replaces this weak one.
#include "plataforma/janelas_ausentes.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

[[gnu::weak]] HospedeJanelas& nativo::janelas() {
    static JanelasAusentes h("WebKitGTK");
    return h;
}

}  // namespace plataforma
