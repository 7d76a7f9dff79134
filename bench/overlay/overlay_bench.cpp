// One overlay poll (overlay_dados) with the GPU reading cached, on the fakes
// and the real clock: an NVIDIA tool that answers at once, a ping that never
// comes back within its second, and optionally the FPS meter reading a game
// at 240 frames per second. Reports how often nvidia-smi was started and the
// slowest poll; a poll that waits on the ping or a tool started more than
// once per 2 s fails the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "main/api.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"
#include "turbo/presentmon.hpp"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

struct Cenario {
    apoio::ComFakes f;
    std::atomic<int> consultas{0};
    std::shared_ptr<plataforma::fake::FluxoFake> jogo;

    explicit Cenario(bool com_fps) {
        auto p = f.fakes.plataforma();
        p.relogio = plataforma::nativa().relogio;  // the cache's 2 s are real seconds
        plataforma::instalar(p);

        const auto raiz = f.appdata / "Windows";
        f.fakes.ambiente.variaveis["SystemRoot"] = plataforma::utf8(raiz);
        fs::create_directories(raiz / "System32");
        std::ofstream(raiz / "System32" / "nvidia-smi.exe") << "MZ";
        f.fakes.executor.responder_programa(plataforma::utf8(raiz / "System32" / "nvidia-smi.exe"),
                                            [this](const std::vector<std::string>&) {
                                                ++consultas;
                                                return plataforma::Execucao{true, false, 0, "",
                                                                            "57, 66, 1905, 5120, 8192, GeForce", ""};
                                            });
        if (!com_fps) return;
        f.fakes.shell.admin = true;
        fs::create_directories(turbo::PASTA_BIN());
        const auto ferramenta = turbo::PASTA_BIN() / "PresentMon-2.3.0-x64.exe";
        std::ofstream(ferramenta) << "MZ";
        f.fakes.shell.assinados[plataforma::utf8(ferramenta)] = turbo::EDITOR_PRESENTMON;
        std::vector<std::string> linhas = {"Application,ProcessID,SwapChainAddress,Runtime,FrameTime"};
        for (int i = 0; i < 240 * 120; ++i)
            linhas.push_back((i % 8 ? "jogo.exe" : "dwm.exe") + std::string(",4242,0x1,DXGI,") +
                             std::to_string(3.9 + (i % 7) * 0.1));
        jogo = std::make_shared<plataforma::fake::FluxoFake>(std::move(linhas));
        jogo->antes_da_linha = [](std::size_t) { std::this_thread::sleep_for(std::chrono::microseconds(4167)); };
        f.fakes.executor.enfileirar_fluxo(jogo);
    }
};

void medir(benchmark::State& state, bool com_fps) {
    Cenario c(com_fps);
    korvana::Api api;
    api._definir_ping("127.0.0.1", [](const std::string&, int espera_ms) -> std::optional<double> {
        std::this_thread::sleep_for(std::chrono::milliseconds(espera_ms));  // no answer: the whole wait
        return std::nullopt;
    });
    const Json aberto = api.overlay_abrir();
    if (aberto.value("fps", false) != com_fps) state.SkipWithError("the FPS meter did not start as asked");
    if (com_fps) std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a full second of frames
    api.overlay_dados();  // warms the GPU cache

    const int antes = c.consultas;
    const auto inicio = Relogio::now();
    double pior = 0;
    for (auto _ : state) {
        const auto t = Relogio::now();
        benchmark::DoNotOptimize(api.overlay_dados());
        pior = std::max(pior, std::chrono::duration<double>(Relogio::now() - t).count());
    }
    const double decorrido = std::chrono::duration<double>(Relogio::now() - inicio).count();
    const int consultas = c.consultas - antes;
    api.overlay_fechar();

    state.counters["nvidia_smi"] = consultas;
    state.counters["segundos"] = decorrido;
    state.counters["pior_ms"] = pior * 1e3;
    // At most one start per 2 s that passed (the cache was warm at the start).
    if (consultas > static_cast<int>(std::floor(decorrido / 2.0)) + 1) state.SkipWithError("nvidia-smi started too often");
    if (pior >= 0.5) state.SkipWithError("a poll waited on something slow (the ping?)");
}

void BM_overlay_dados(benchmark::State& state) { medir(state, false); }
BENCHMARK(BM_overlay_dados)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

void BM_overlay_dados_com_fps_240(benchmark::State& state) { medir(state, true); }
BENCHMARK(BM_overlay_dados_com_fps_240)->Unit(benchmark::kMicrosecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
