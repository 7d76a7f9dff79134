// Live sample and process list on this machine's real system facility.
#include <benchmark/benchmark.h>

#include "backend/modulo.hpp"
#include "backend/processos.hpp"
#include "backend/sistema.hpp"

namespace {

void BM_metricas(benchmark::State& state) {
    backend::preparar();
    backend::metricas();  // the first sample sets the baselines
    for (auto _ : state) benchmark::DoNotOptimize(backend::metricas());
}
BENCHMARK(BM_metricas)->Unit(benchmark::kMicrosecond);

void BM_processos(benchmark::State& state) {
    backend::preparar();
    backend::processos();  // later lists are the usual case: every process has a previous reading
    std::size_t lidos = 0, por_lista = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(backend::processos(1000));
        state.PauseTiming();
        std::size_t n = 0;
        for (const auto& g : backend::processos(1000)) n += g["qtd"].get<std::size_t>();
        state.ResumeTiming();
        por_lista = n;
        lidos += n;
    }
    state.counters["processos"] = static_cast<double>(por_lista);
    state.counters["por_processo"] =
        benchmark::Counter(static_cast<double>(lidos), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_processos)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
