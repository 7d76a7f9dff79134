// Covers of a library of 40 games that each need a name search, against a
// loopback store and image CDN that answer every request after 50 ms.
// The first listing is set beside the floor of one game's requests made one
// after another (the searches and picture downloads run in parallel), and a
// second listing is served from the caches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "apoio/servidor_http.hpp"
#include "backend/capas.hpp"
#include "backend/config.hpp"
#include "backend/jogos.hpp"
#include "backend/modulo.hpp"
#include "main/api.hpp"
#include "plataforma/fake/fakes.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

constexpr int JOGOS = 40;
constexpr auto ATRASO = std::chrono::milliseconds(50);
constexpr std::size_t TAMANHO_CAPA = 200 * 1024;  // a Steam library cover is about this size

std::string nome(int i) { return "Jogo-Gerado-" + std::to_string(1000 + i); }
std::string capa(int i) { return "/img/steam/apps/" + std::to_string(500000 + i) + "/library_600x900_2x.jpg"; }

struct Loja {
    fs::path raiz = fs::temp_directory_path() / ("korvana-bench-capas-" + std::to_string(std::random_device{}()));
    plataforma::fake::Fakes fakes;
    apoio::ServidorHttp servidor;

    explicit Loja(apoio::ServidorHttp::Modo modo = apoio::ServidorHttp::Modo::https) : servidor(modo) {
        fakes.ambiente.variaveis["APPDATA"] = plataforma::utf8(raiz / "AppData");
        fakes.ambiente.programa = raiz / "prog" / "korvana.exe";
        auto p = fakes.plataforma(false, false);
        p.http = plataforma::nativa().http;
        plataforma::instalar(p);
        backend::preparar();
        const auto b = servidor.base();
        backend::definir_servicos_capas({b, b + "/img", b + "/api/v2", b + "/pt", b + "/en", servidor.ca_pem()});

        // The store knows every generated name, by the number at its end.
        servidor.rota("/api/storesearch/", [](const apoio::PedidoRecebido& p) {
            const std::string termo = p.parametro("term").value_or("");
            const int i = std::stoi(termo.substr(termo.rfind('-') + 1)) - 1000;
            return apoio::RespostaTeste{200, {}, Json{{"items", {{{"name", nome(i)}, {"id", 500000 + i}}}}}.dump(), {}};
        });
        std::string imagem("\xFF\xD8\xFF\xE0", 4);
        imagem.resize(TAMANHO_CAPA, 'j');
        for (int i = 0; i < JOGOS; ++i)
            servidor.rota(capa(i), [imagem](const apoio::PedidoRecebido&) { return apoio::RespostaTeste{200, {}, imagem, {}}; });
        servidor.atrasar(ATRASO);

        backend::atualizar_config([](Json& cfg) {
            cfg["jogos"] = Json::array();
            for (int i = 0; i < JOGOS; ++i)
                cfg["jogos"].push_back({{"id", "manual-" + std::to_string(10000000 + i)}, {"nome", nome(i)},
                                        {"loja", "Meus jogos"}, {"abrir", "C:\\Jogos\\x.exe"}, {"capa", ""},
                                        {"capa_local", ""}});
        });
    }
    ~Loja() {
        backend::definir_servicos_capas({});
        plataforma::instalar(plataforma::nativa());
        backend::preparar();
        std::error_code e;
        fs::remove_all(raiz, e);
    }

    // Back to a library never searched: no remembered names, no kept pictures.
    void esquecer() {
        backend::atualizar_config([](Json& cfg) { cfg.erase("capas_cache"); });
        fs::remove_all(backend::PASTA_CAPAS());
    }

    // The floor: one game's requests, one after another, each timed alone
    // and the best of several taken.
    double piso(bool com_capa) {
        double melhor = 1e9;
        for (int vez = 0; vez < 5; ++vez) {
            const auto inicio = Relogio::now();
            pedir("/api/storesearch/?l=portuguese&cc=BR&term=" + nome(0));
            if (com_capa) pedir(capa(0));
            melhor = std::min(melhor, std::chrono::duration<double>(Relogio::now() - inicio).count());
        }
        return melhor;
    }
    void pedir(const std::string& caminho) {
        plataforma::PedidoHttp p;
        p.url = servidor.base() + caminho;
        p.ca_pem = servidor.ca_pem();
        benchmark::DoNotOptimize(plataforma::atual().http->pedir(p));
    }
};

// Times `chamada` on a library never searched, each iteration from scratch;
// `sobre_o_piso` is the mean call over the floor.
template <typename F>
void primeira_vez(benchmark::State& state, apoio::ServidorHttp::Modo modo, bool com_capa, F chamada) {
    Loja loja(modo);
    const double piso = loja.piso(com_capa);
    double soma = 0;
    for (auto _ : state) {
        loja.esquecer();
        const auto inicio = Relogio::now();
        chamada();
        const double s = std::chrono::duration<double>(Relogio::now() - inicio).count();
        state.SetIterationTime(s);
        soma += s;
    }
    state.counters["piso_ms"] = piso * 1000;
    state.counters["sobre_o_piso"] = soma / static_cast<double>(state.iterations()) / piso;
}

// Cover completion alone: 40 store searches, over one search's request.
// Over https (arg 1) each search adds a TLS handshake, and OpenSSL's locks
// make 40 at once cost more than one; plain http on loopback (arg 0) shows
// the parallel searches alone.
void BM_completar_capas_primeira_vez(benchmark::State& state) {
    const auto modo = state.range(0) ? apoio::ServidorHttp::Modo::https : apoio::ServidorHttp::Modo::http;
    primeira_vez(state, modo, false, [] {
        Json lista = backend::listar_jogos();
        backend::completar_capas(lista);
        benchmark::DoNotOptimize(lista);
    });
}
BENCHMARK(BM_completar_capas_primeira_vez)
    ->ArgName("https")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The page's listing: searches, then the 40 pictures, over one game's search
// and picture requests.
void BM_jogos_primeira_vez(benchmark::State& state) {
    korvana::Api api;
    primeira_vez(state, apoio::ServidorHttp::Modo::https, true, [&] { benchmark::DoNotOptimize(api.jogos()); });
}
BENCHMARK(BM_jogos_primeira_vez)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The page's listing again: names and pictures from the caches, no request.
void BM_jogos_do_cache(benchmark::State& state) {
    Loja loja;
    korvana::Api api;
    api.jogos();
    const int antes = loja.servidor.pedidos();
    for (auto _ : state) benchmark::DoNotOptimize(api.jogos());
    if (loja.servidor.pedidos() != antes) state.SkipWithError("a listagem do cache fez pedidos");
}
BENCHMARK(BM_jogos_do_cache)->Unit(benchmark::kMillisecond);

}  // namespace
