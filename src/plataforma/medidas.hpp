#pragma once
// Processor figures worked out the same way on every system from the raw
// counters each system gives.
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "plataforma/sistema.hpp"

namespace plataforma {

// Percent of processor time not spent waiting between two readings, held
// within 0 and 100 and rounded to one decimal; 0 when no time has passed.
double carga_entre(const TemposCpu& antes, const TemposCpu& agora);

// The one processor-load baseline of the process: each reading measures from
// the one before, whichever thread took it, and becomes the new baseline. The
// system is read and the baseline stored in one step, so two readers never
// move it backwards. The first reading gives 0.
class CargaCpu {
public:
    template <typename Ler>
    double medir(Ler&& ler_tempos) {
        std::lock_guard trava(mutex_);
        const TemposCpu agora = ler_tempos();
        const std::optional<TemposCpu> antes = std::exchange(base_, agora);
        return antes ? carga_entre(*antes, agora) : 0.0;
    }

private:
    std::mutex mutex_;
    std::optional<TemposCpu> base_;
};

// The previous processor-time reading of each process, so that every walk of
// the process list tells how much of one logical processor each process used
// since the walk before.
class CpuPorProcesso {
    struct Leitura {
        std::int64_t inicio;
        double cpu_seg;
        double quando;
    };

public:
    // One walk. Holds the lock from start to end, so the readings of two
    // overlapping walks never interleave and a baseline only moves forward.
    class Passada {
    public:
        Passada(CpuPorProcesso& dono, double agora);

        // Percent of one logical processor since this process was last read;
        // 0 on its first reading. `inicio` tells a reused pid from the
        // process that had it before; `cpu_seg` is its total processor time.
        double medir(std::uint32_t pid, std::int64_t inicio, double cpu_seg);

        // Keeps this walk's readings; processes not met in it have ended and are forgotten.
        void concluir();

    private:
        std::lock_guard<std::mutex> trava_;
        CpuPorProcesso& dono_;
        double agora_;
        std::unordered_map<std::uint32_t, Leitura> vistos_;
    };

private:
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, Leitura> anteriores_;
};

}  // namespace plataforma
