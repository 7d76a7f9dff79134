/*
 * Reads the display's current mode, then scans the offered modes for the highest refresh rate at
 * that same resolution.
 */
#include "turbo/monitor.hpp"

#include <algorithm>
#include <string>

#include "backend/modulo.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace turbo {

Json monitor_hz() {
    if (!backend::WINDOWS()) return nullptr;
    auto& sistema = *plataforma::atual().sistema;
    const auto atual = sistema.modo_tela();
    if (!atual) return nullptr;
    // Starting from the current rate gives a valid maximum even when the list is empty or lacks
    // the current mode.
    unsigned maxima = atual->frequencia;
    for (const auto& modo : sistema.modos_tela())
        if (modo.largura == atual->largura && modo.altura == atual->altura) maxima = std::max(maxima, modo.frequencia);
    return {{"atual", atual->frequencia},
            {"maxima", maxima},
            {"resolucao", std::to_string(atual->largura) + "x" + std::to_string(atual->altura)}};
}

}  // namespace turbo
