#pragma once
// The FPS meter: reads the frame records of the frame-time tool, which runs
// as a hidden child process while the meter is on.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace turbo {

class MedidorFPS {
public:
    // Stopped: no tool running, no frames. Starts no thread and no process.
    MedidorFPS() = default;

    // Ends the running tool, if any, and forgets it; a failure to end it is
    // ignored. Safe when nothing runs, and any number of times.
    void parar();

    // Whether the tool started by this meter is running.
    bool rodando() const;

private:
    mutable std::mutex _trava;
    std::optional<std::uint32_t> _processo;  // the tool's process id
    // Per application: (instant in seconds, frame time in ms), oldest first.
    std::map<std::string, std::deque<std::pair<double, double>>> _quadros;
};

}  // namespace turbo
