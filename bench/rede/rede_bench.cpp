// Speed-test accuracy: the loopback service throttled to 200 Mbit/s down and
// 100 Mbit/s up, the test run with its real phase lengths; the counters give
// measured/true for each direction.
//
// Local scan: a /24 on the fake platform where three addresses answer at once
// and every other ping takes its full 400 ms; the floor of the sweep is
// ceil(254 / 48) x 400 ms = 2.4 s, and the counter gives the scan's time over it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "antilag/aparelhos.hpp"
#include "apoio/apoio.hpp"
#include "apoio/servidor_http.hpp"
#include "backend/teste_internet.hpp"

namespace {

void BM_TesteVelocidadePrecisao(benchmark::State& st) {
    constexpr double DESCIDA = 200, SUBIDA = 100;  // Mbit/s
    apoio::ServidorHttp s;
    apoio::rotas_teste_velocidade(s);
    s.limitar_descida(DESCIDA * 1e6 / 8);
    s.limitar_subida(SUBIDA * 1e6 / 8);
    Json e;
    for (auto _ : st) {
        backend::TesteInternet t(s.base(), s.ca_pem());
        t.iniciar();
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            e = t.status();
        } while (e["fase"] != "pronto" && e["fase"] != "erro");
    }
    if (e["fase"] != "pronto") {
        st.SkipWithError(e.value("erro", "falhou").c_str());
        return;
    }
    st.counters["download_medido_sobre_real"] = e["download"].get<double>() / DESCIDA;
    st.counters["upload_medido_sobre_real"] = e["upload"].get<double>() / SUBIDA;
}
BENCHMARK(BM_TesteVelocidadePrecisao)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_VarreduraSobrePiso(benchmark::State& st) {
    apoio::ComFakes f(true);
    f.fakes.rede.estados = {{"Wi-Fi", {true, 300}}};
    f.fakes.rede.enderecos = {{"Wi-Fi", {{plataforma::FamiliaEndereco::ipv4, "192.168.1.20", "255.255.255.0"}}}};
    f.fakes.executor.responder_programa("ping", [](const std::vector<std::string>& a) {
        const std::string& h = a.back();
        if (h == "192.168.1.1" || h == "192.168.1.20" || h == "192.168.1.77")
            return plataforma::Execucao{true, false, 0, "", "Resposta de x: bytes=32 tempo=1ms TTL=64", ""};
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return plataforma::Execucao{true, false, 1, "", "Esgotado o tempo limite do pedido.", ""};
    });
    const double piso = std::ceil(254.0 / 48) * 0.4;
    double total = 0;
    int n = 0;
    for (auto _ : st) {
        const auto inicio = std::chrono::steady_clock::now();
        const Json r = antilag::aparelhos_na_rede();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        ++n;
        if (r["total"] != 3) st.SkipWithError("a varredura não achou os três aparelhos");
    }
    st.counters["tempo_sobre_piso"] = total / n / piso;
}
BENCHMARK(BM_VarreduraSobrePiso)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
