/*
 * Samples the latency of a target and of the router on background threads and turns the samples
 * into statistics and a diagnosis. A start swaps fresh series into the shared state under its
 * mutex, looks up the gateway, then launches the samplers, which append to their series until a
 * stop or a newer start. A status call copies the series under the same mutex and computes from
 * the copies. The samplers hold the state by shared pointer, so it outlives the monitor while one
 * is still finishing.
 */
#include "antilag/monitor_lag.hpp"

#include <algorithm>
#include <cmath>

#include "antilag/diagnostico.hpp"
#include "antilag/sondas.hpp"
#include "backend/fundo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"

namespace antilag {

const std::vector<AlvoPadrao> ALVOS_PADRAO = {
    {"roteador", "Seu roteador", ""},
    {"lol-br", "League of Legends - BR (São Paulo)", "104.160.152.3"},
    {"cloudflare", "Cloudflare (internet geral)", "1.1.1.1"},
    {"google", "Google", "8.8.8.8"},
};

struct MonitorLag::Estado {
    std::mutex trava;
    std::atomic<bool> rodando{false};
    // Raised by every start. A sampler compares it with the number it was launched with, because
    // `rodando` alone turns true again on a restart and would let an old sampler carry on.
    std::atomic<long> geracao{0};
    Json alvo;  // null before the first start
    std::shared_ptr<Serie> amostras = std::make_shared<Serie>();
    std::shared_ptr<Serie> roteador = std::make_shared<Serie>();
    std::string gateway;
};

namespace {

// Passing 600 samples drops the oldest 100 in one go: 601 becomes 501, so trimming does not happen
// on every push.
constexpr std::size_t MAXIMO = 600;
constexpr std::size_t DESCARTE = 100;

Json valor(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json ultimas(const MonitorLag::Serie& s, std::size_t n) {
    Json lista = Json::array();
    // Starts n places before the end, or at the beginning when the series is shorter, since
    // stepping back further would leave the deque. Lost pings stay in the list as null.
    for (auto it = s.size() > n ? s.end() - static_cast<std::ptrdiff_t>(n) : s.begin(); it != s.end(); ++it)
        lista.push_back(valor(*it));
    return lista;
}

}  // namespace

MonitorLag::MonitorLag() : _estado(std::make_shared<Estado>()) {}

MonitorLag::~MonitorLag() { parar(); }

bool MonitorLag::iniciar(const std::string& host, const std::string& nome) {
    parar();
    plataforma::atual().relogio->dormir(std::chrono::milliseconds(50));
    auto alvo = std::make_shared<Serie>();
    auto roteador = std::make_shared<Serie>();
    long g;
    {
        std::lock_guard t(_estado->trava);
        _estado->alvo = {{"host", host}, {"nome", nome}};
        // New series objects rather than cleared ones: a ping still in flight from the previous
        // run lands in the series its sampler holds, not in the new one.
        _estado->amostras = alvo;
        _estado->roteador = roteador;
        _estado->rodando = true;
        g = ++_estado->geracao;
    }
    // Looked up at every start: the PC may have moved to another network
    // since the last one.
    const Json rota = gateway_e_interface();
    const Json gw = rota.value("gateway", Json(""));
    const std::string gateway = gw.is_string() ? gw.get<std::string>() : "";
    {
        std::lock_guard t(_estado->trava);
        // The lookup ran without the lock, so another start may have come in meanwhile; the older
        // one must not overwrite its gateway.
        if (_estado->geracao == g) _estado->gateway = gateway;
    }
    backend::lancar_em_fundo([e = _estado, host, alvo, g] { _laco(e, host, alvo, g); });
    // When the target is the router itself, one sampler is enough and the router series stays
    // empty.
    if (!gateway.empty() && gateway != host)
        backend::lancar_em_fundo([e = _estado, gateway, roteador, g] { _laco(e, gateway, roteador, g); });
    return true;
}

bool MonitorLag::parar() {
    _estado->rodando = false;
    return true;
}

void MonitorLag::_laco(std::shared_ptr<Estado> estado, std::string host, std::shared_ptr<Serie> destino, long g) {
    try {
        while (estado->rodando && estado->geracao == g && !backend::parada_pedida()) {
            auto& relogio = *plataforma::atual().relogio;
            // Paced on the steady clock: setting the time back must not stall
            // the series, nor setting it forward make the pings run unpaced.
            const double inicio = relogio.monotono();
            // Pinged outside the lock, so a slow reply does not block `status` or a restart.
            const auto amostra = ping_uma_vez(host);
            {
                std::lock_guard t(estado->trava);
                destino->push_back(amostra);
                if (destino->size() > MAXIMO) destino->erase(destino->begin(), destino->begin() + DESCARTE);
            }
            // Keeps about one second between ping starts: a 0.03 s ping sleeps 0.97 s, while one
            // of 1.2 s leaves -0.2 and the next follows at once.
            const double resta = 1.0 - (relogio.monotono() - inicio);
            if (resta > 0) relogio.dormir(std::chrono::duration<double>(resta));
        }
    } catch (...) {
        // A sampler that fails ends quietly; the series shows no more samples.
    }
}

// For the samples 20, lost, 26, 23: n is 4, the mean is 69 / 3 = 23, jitter is (6 + 3) / 2 = 4.5,
// loss is 1 / 4 = 25 and `atual` is 23. With every ping lost, mean, min and max are null, jitter
// is 0 and loss is 100.
Json MonitorLag::_stats(const Serie& lista, std::size_t janela) {
    const std::size_t n = std::min(janela, lista.size());
    if (n == 0)
        return {{"atual", nullptr}, {"media", nullptr}, {"min", nullptr}, {"max", nullptr},
                {"jitter", nullptr}, {"perda", nullptr}, {"n", 0}};
    std::vector<double> ok;
    for (auto it = lista.end() - static_cast<std::ptrdiff_t>(n); it != lista.end(); ++it)
        if (*it) ok.push_back(**it);
    double jitter = 0;
    if (ok.size() >= 2) {
        // Neighbours in `ok` are consecutive answered pings, so a loss between two of them is
        // skipped over.
        for (std::size_t i = 1; i < ok.size(); ++i) jitter += std::fabs(ok[i] - ok[i - 1]);
        jitter /= static_cast<double>(ok.size() - 1);
    }
    Json media = nullptr, minimo = nullptr, maximo = nullptr;
    if (!ok.empty()) {
        double soma = 0;
        for (double v : ok) soma += v;
        media = plataforma::arredondar1(soma / static_cast<double>(ok.size()));
        minimo = *std::min_element(ok.begin(), ok.end());
        maximo = *std::max_element(ok.begin(), ok.end());
    }
    const double perda = static_cast<double>(n - ok.size()) / static_cast<double>(n) * 100;
    return {{"atual", valor(lista.back())}, {"media", media}, {"min", minimo}, {"max", maximo},
            {"jitter", plataforma::arredondar1(jitter)}, {"perda", plataforma::arredondar1(perda)}, {"n", n}};
}

Json MonitorLag::status() const {
    Serie alvo, roteador;
    Json quem;
    std::string gateway;
    {
        // Copies everything in one lock, so target and series belong to the same start; the
        // statistics then run without holding up the samplers.
        std::lock_guard t(_estado->trava);
        alvo = *_estado->amostras;
        roteador = *_estado->roteador;
        quem = _estado->alvo;
        gateway = _estado->gateway;
    }
    Json stats = _stats(alvo), stats_roteador = _stats(roteador);
    Json diagnostico = diagnosticar(stats, stats_roteador, !gateway.empty());
    return {{"rodando", _estado->rodando.load()},
            {"alvo", quem},
            {"gateway", gateway},
            {"serie", ultimas(alvo, 60)},
            {"serie_roteador", ultimas(roteador, 60)},
            {"stats", std::move(stats)},
            {"roteador", std::move(stats_roteador)},
            {"diagnostico", std::move(diagnostico)}};
}

}  // namespace antilag
