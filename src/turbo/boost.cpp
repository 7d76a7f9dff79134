/*
 * Runs a fixed chain of clean-up steps and measures memory around it. Available memory is read
 * before the first step and again after the last, so the gain covers the whole chain. Each step
 * adds its own lines to the report, and a step with nothing to tell adds none.
 */
#include "turbo/boost.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "backend/config.hpp"
#include "backend/limpeza.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/processos.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "backend/verdade.hpp"
#include "turbo/perfis.hpp"

namespace turbo {

namespace {

// A missing or non-numeric field counts as 0, which the callers treat as nothing done.
std::int64_t inteiro_de(const Json& j, const char* chave) {
    if (!j.is_object() || !j.contains(chave) || !j[chave].is_number()) return 0;
    return j[chave].get<std::int64_t>();
}

}  // namespace

Json boost() {
    auto& sistema = *plataforma::atual().sistema;
    const std::uint64_t antes = sistema.memoria().disponivel;
    const Json cfg = backend::ler_config();
    Json feito = Json::array();

    if (!backend::modo_jogo_ativo(cfg)) {
        const Json r = backend::modo_jogo_ativar(backend::opcoes_jogo(cfg), backend::fechar_no_jogo(cfg));
        if (r.is_object() && r.contains("feito") && r["feito"].is_array())
            for (const auto& linha : r["feito"]) feito.push_back(linha);
    } else {
        feito.push_back("Modo Jogo já estava ligado");
    }

    // Whole megabytes, rounded down: 5767168 bytes read "5 MB".
    if (const std::int64_t temp = inteiro_de(backend::limpar(true, false, true), "temp"); temp != 0)
        feito.push_back("Arquivos temporários apagados: " + std::to_string(temp / 1048576) + " MB");

    const std::int64_t liberado = inteiro_de(backend::liberar_ram(), "liberado");
    plataforma::atual().relogio->dormir(std::chrono::milliseconds(500));

    const plataforma::Memoria depois = sistema.memoria();
    // Both readings are unsigned, so subtracting after a drop would wrap to a huge number.
    const std::int64_t ganho = depois.disponivel > antes ? static_cast<std::int64_t>(depois.disponivel - antes) : 0;
    const double pct =
        depois.total ? plataforma::arredondar1(static_cast<double>(depois.total - depois.disponivel) * 100.0 /
                                               static_cast<double>(depois.total))
                     : 0.0;
    // The larger of the measured gain and the amount liberar_ram reported is shown.
    return {{"feito", std::move(feito)}, {"ram_livre_ganha", std::max({ganho, liberado, std::int64_t{0}})}, {"ram_pct", pct}};
}

}  // namespace turbo
