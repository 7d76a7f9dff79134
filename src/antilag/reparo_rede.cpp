/*
 * Repairs the network with one console command line, whose "&" separators run each step even after
 * a failed one.
 */
#include "antilag/reparo_rede.hpp"

#include "backend/console.hpp"

namespace antilag {

bool reparar_rede() {
    return backend::abrir_console(
        "ipconfig /flushdns & ipconfig /release & ipconfig /renew & netsh winsock reset & netsh int ip reset & "
        "echo. & echo REINICIE O PC para concluir.",
        "Korvana - reparando a rede", true);
}

}  // namespace antilag
