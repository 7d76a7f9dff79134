#pragma once
// The latency monitor: pings a chosen target, and the router, once a second.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace antilag {

class MonitorLag {
public:
    // Stopped, with no target, no samples and no router address yet; starts
    // no thread and sends no ping.
    MonitorLag() = default;

private:
    struct Alvo {
        std::string host;
        std::string nome;
    };

    std::mutex _trava;
    bool _rodando = false;
    std::optional<Alvo> _alvo;
    std::deque<std::optional<double>> _serie;           // ms; none for a lost ping
    std::deque<std::optional<double>> _serie_roteador;
    std::optional<std::string> _gateway;                // found once, on the first start
};

}  // namespace antilag
