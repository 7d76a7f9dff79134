// The page bridge in real windows on an Xvfb of this program's own.
//   IdaEVolta: a page awaits a method that does nothing, over and over; each
//     iteration is the time between two consecutive arrivals of the call at
//     the native side, which is one whole trip page -> native -> page.
//   InicioAtePrimeiroIniciar: the real program, copied beside a page that
//     calls `iniciar` first thing; from starting the process to the page
//     having the answer (it posts it to a loopback receiver).
// The main thread runs the window loop; the benchmarks run on another one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "plataforma/janelas.hpp"
#include "plataforma/plataforma.hpp"
#include "tela/tela.hpp"

namespace {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

class PastaTemporaria {
public:
    PastaTemporaria() {
        std::string modelo = (std::filesystem::temp_directory_path() / "korvana-bench-XXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp");
        caminho = modelo;
    }
    ~PastaTemporaria() {
        std::error_code e;
        std::filesystem::remove_all(caminho, e);
    }
    std::filesystem::path caminho;
};

void escrever(const std::filesystem::path& arquivo, const std::string& script) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo) << "<!doctype html><meta charset=utf-8><body><script>" << script << "</script></body>\n";
}

// `nada` answers at once while a measurement runs, and otherwise holds the
// page's loop so that it costs nothing between benchmarks.
class Marcador : public plataforma::ObjetoExposto {
public:
    std::vector<std::string> metodos() const override { return {"nada"}; }

    std::string chamar(const std::string&, const std::string&) override {
        std::unique_lock trava(mutex_);
        cv_.wait(trava, [this] { return medindo_ || fim_; });
        if (fim_) return "false";
        marcas_.push_back(Relogio::now());
        cv_.notify_all();
        return "true";
    }

    void medir(bool sim) {
        std::lock_guard trava(mutex_);
        medindo_ = sim;
        marcas_.clear();
        cv_.notify_all();
    }
    void terminar() {
        std::lock_guard trava(mutex_);
        fim_ = true;
        cv_.notify_all();
    }
    // The `n`-th arrival since `medir(true)`, waiting for it.
    std::optional<Relogio::time_point> marca(std::size_t n) {
        std::unique_lock trava(mutex_);
        if (!cv_.wait_for(trava, 10s, [&] { return marcas_.size() > n; })) return std::nullopt;
        return marcas_[n];
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Relogio::time_point> marcas_;
    bool medindo_ = false;
    bool fim_ = false;
};

Marcador marcador;

void IdaEVolta(benchmark::State& state) {
    marcador.medir(true);
    std::vector<double> tempos;
    std::size_t n = 0;
    auto anterior = marcador.marca(n++);
    for (auto _ : state) {
        const auto agora = marcador.marca(n++);
        if (!anterior || !agora) {
            state.SkipWithError("a página parou de chamar");
            break;
        }
        const double s = std::chrono::duration<double>(*agora - *anterior).count();
        state.SetIterationTime(s);
        tempos.push_back(s);
        anterior = agora;
    }
    marcador.medir(false);
    if (tempos.empty()) return;
    std::sort(tempos.begin(), tempos.end());
    state.counters["mediana_ms"] = tempos[tempos.size() / 2] * 1e3;
    state.counters["p99_ms"] = tempos[tempos.size() * 99 / 100] * 1e3;
}
BENCHMARK(IdaEVolta)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void InicioAtePrimeiroIniciar(benchmark::State& state) {
    const std::string display = tela::usar_tela_virtual();
    PastaTemporaria pasta;
    tela::Receptor receptor;
    const auto programa = pasta.caminho / "korvana";
    std::filesystem::copy_file(KORVANA_PROGRAMA, programa);
    escrever(pasta.caminho / "ui" / "index.html",
             "api.iniciar().then(r => fetch('http://127.0.0.1:" + std::to_string(receptor.porta()) +
                 "/', {method: 'POST', body: r.versao}));");
    std::filesystem::create_directories(pasta.caminho / "casa");
    const auto ambiente = tela::ambiente_sem({"APPDATA", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"},
                                             {"HOME=" + (pasta.caminho / "casa").string()});
    for (auto _ : state) {
        const auto inicio = Relogio::now();
        tela::Processo korvana(programa.string(), ambiente);
        const auto resposta = receptor.proximo(30s);
        const auto fim = Relogio::now();
        if (!resposta) {
            state.SkipWithError("a página não recebeu a resposta de iniciar");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(fim - inicio).count());
        if (const auto janela = tela::procurar_janela(display, "Korvana PRO", 10s))
            tela::pedir_fechamento(display, janela->id);
        if (korvana.esperar(30s) != std::optional<int>(0)) {
            state.SkipWithError("o programa não terminou com 0 depois de fechado");
            break;
        }
    }
}
BENCHMARK(InicioAtePrimeiroIniciar)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    tela::usar_tela_virtual();
    auto& janelas = *plataforma::nativa().janelas;
    std::string falta;
    if (!janelas.disponivel(falta)) {
        std::fprintf(stderr, "sem janelas: %s\n", falta.c_str());
        return 1;
    }
    PastaTemporaria pasta;
    escrever(pasta.caminho / "ui" / "index.html", "(async () => { while (await api.nada()) {} })();");
    plataforma::OpcoesJanela o;
    o.titulo = "Ponte";
    o.pagina = (pasta.caminho / "ui" / "index.html").string();
    o.exposto = &marcador;
    const auto janela = janelas.criar(o);
    std::thread medicoes([&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        marcador.terminar();
        janelas.destruir(janela);
    });
    janelas.rodar("", false);
    medicoes.join();
    return 0;
}
