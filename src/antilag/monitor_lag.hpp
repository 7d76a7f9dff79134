#pragma once
// The latency monitor: pings a chosen target, and the router, once a second
// each, on two background threads; `status` gives the last minute of both
// series, their statistics and the diagnosis.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace antilag {

// The default ping targets: the router row (its host filled in by the caller)
// first, then fixed public hosts.
struct AlvoPadrao {
    const char* id;
    const char* nome;
    const char* host;
};
extern const std::vector<AlvoPadrao> ALVOS_PADRAO;

class MonitorLag {
public:
    using Serie = std::deque<std::optional<double>>;  // ms; none for a lost ping

    // Stopped, with no target, no samples and no router address yet; starts
    // no thread and sends no ping.
    MonitorLag();
    ~MonitorLag();  // asks the samplers to stop; they end on their own
    MonitorLag(const MonitorLag&) = delete;
    MonitorLag& operator=(const MonitorLag&) = delete;

    // (Re)starts on `host`: new empty series, a new router lookup, a sampler
    // for the target and one for the router when it is known and not the
    // target. Always true.
    bool iniciar(const std::string& host, const std::string& nome);
    // Asks the samplers to stop after their ping in flight. Always true.
    bool parar();
    // {rodando, alvo, gateway, serie, serie_roteador, stats, roteador, diagnostico}
    Json status() const;

    // Statistics of the last `janela` samples:
    // {atual, media, min, max, jitter, perda, n}.
    static Json _stats(const Serie& lista, std::size_t janela = 60);

private:
    struct Estado;
    static void _laco(std::shared_ptr<Estado> estado, std::string host, std::shared_ptr<Serie> destino, long g);

    std::shared_ptr<Estado> _estado;  // shared with the samplers, which may outlive a restart
};

}  // namespace antilag
