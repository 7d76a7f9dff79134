/*
 * Turns the difference between two readings into a percentage; a walk compares against the old
 * baselines while gathering its own, which replace them only at concluir.
 */
#include "plataforma/medidas.hpp"

#include <algorithm>

#include "plataforma/arredondar.hpp"

namespace plataforma {

double carga_entre(const TemposCpu& antes, const TemposCpu& agora) {
    const double total = agora.total - antes.total;
    if (total <= 0) return 0.0;
    // Total up 200 with idle up 150 leaves 50 busy, so 25.0.
    const double ocupado = (agora.total - agora.ocioso) - (antes.total - antes.ocioso);
    return arredondar1(std::clamp(ocupado / total * 100.0, 0.0, 100.0));
}

CpuPorProcesso::Passada::Passada(CpuPorProcesso& dono, double agora)
    : trava_(dono.mutex_), dono_(dono), agora_(agora) {
    vistos_.reserve(dono.anteriores_.size() + 16);
}

double CpuPorProcesso::Passada::medir(std::uint32_t pid, std::int64_t inicio, double cpu_seg) {
    double pct = 0;
    if (auto it = dono_.anteriores_.find(pid); it != dono_.anteriores_.end() && it->second.inicio == inicio) {
        const double dt = agora_ - it->second.quando;
        // No upper cap: 3 processor seconds over 2 elapsed give 150.
        if (dt > 0) pct = std::max(0.0, (cpu_seg - it->second.cpu_seg) / dt * 100.0);
    }
    vistos_[pid] = Leitura{inicio, cpu_seg, agora_};
    return pct;
}

// Without this call the old baselines stay and the next walk measures from them.
void CpuPorProcesso::Passada::concluir() { dono_.anteriores_ = std::move(vistos_); }

}  // namespace plataforma
