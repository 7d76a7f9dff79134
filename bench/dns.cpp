// The DNS benchmark against resolvers of our own on loopback that answer
// after 5, 20 and 50 ms, and one that never answers.
#include <benchmark/benchmark.h>

#include <chrono>

#include "antilag/dns.hpp"
#include "apoio/resolvedor_dns.hpp"

namespace {

using namespace std::chrono_literals;

void BM_testar_dns(benchmark::State& state) {
    const double atrasos_ms[] = {5, 20, 50};
    // The group's order is the index used by endereco() below and by atrasos_ms, so the three
    // lists must stay aligned. The negative delay marks the resolver that never answers.
    apoio::GrupoResolvedores grupo({5ms, 20ms, 50ms, -1us});
    antilag::OpcoesTesteDns opcoes;
    opcoes.porta = grupo.porta();
    opcoes.timeout = 0.2;
    opcoes.servidores = {{"5 ms", grupo.endereco(0), ""},
                         {"20 ms", grupo.endereco(1), ""},
                         {"50 ms", grupo.endereco(2), ""},
                         {"mudo", grupo.endereco(3), ""}};
    // The slowest resolver alone: 16 queries that each wait out the time-out.
    const double mais_lento_s = 2 * 8 * opcoes.timeout;

    // With a 0.2 s time-out the slowest resolver alone takes 16 * 0.2 = 3.2 s, so a ratio near 1
    // means the others added almost nothing to the call.
    double excesso[3] = {}, razao = 0;
    int n = 0;
    for (auto _ : state) {
        const auto inicio = std::chrono::steady_clock::now();
        const Json r = antilag::testar_dns(opcoes);
        const double gasto = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        // Results are matched by name, not position, and "mudo" is left out. A null time adds 1e9,
        // so a resolver that should have answered but did not stands out in the mean.
        for (const auto& s : r["resultado"])
            for (int i = 0; i < 3; ++i)
                if (s["nome"] == opcoes.servidores[static_cast<std::size_t>(i)].nome)
                    excesso[i] += s["ms"].is_null() ? 1e9 : s["ms"].get<double>() - atrasos_ms[i];
        razao += gasto / mais_lento_s;
        ++n;
    }
    state.counters["mediana_menos_atraso_5ms"] = excesso[0] / n;
    state.counters["mediana_menos_atraso_20ms"] = excesso[1] / n;
    state.counters["mediana_menos_atraso_50ms"] = excesso[2] / n;
    state.counters["chamada_sobre_mais_lento"] = razao / n;
}
// Wall time is used because the call mostly waits, which CPU time would not show.
BENCHMARK(BM_testar_dns)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
