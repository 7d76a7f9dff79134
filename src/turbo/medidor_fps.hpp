#pragma once
// The FPS meter: reads the frame records of the frame-time tool, which runs
// as a hidden child process while the meter is on.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plataforma/executor.hpp"
#include "plataforma/json.hpp"
#include "turbo/presentmon.hpp"

namespace turbo {

// Reads the tool's CSV output one line at a time: the header (the first line
// whose first field is "Application", after any byte-order mark) names the
// columns, then each frame line gives (application, frame time in ms).
class LeitorQuadros {
public:
    // The frame of one line, or nullopt for a header, a line before the
    // header, a line too short, or a frame time that is not a number in (0, 1000].
    std::optional<std::pair<std::string, double>> ler(const std::string& linha);

private:
    bool cabecalho_ = false;
    std::size_t pos_app_ = 0;
    std::optional<std::size_t> pos_ms_;
};

// Per application, in the order in which each first showed up: (instant in
// steady seconds, frame time in ms), oldest first, at most 4000 per list.
class TabelaQuadros {
public:
    void anotar(const std::string& app, double instante, double ms);
    // The readout {app, fps, ms, low1} at `agora`, or null.
    Json leitura(double agora) const;

private:
    mutable std::mutex trava_;
    std::vector<std::pair<std::string, std::deque<std::pair<double, double>>>> listas_;
    std::unordered_map<std::string, std::size_t> indice_;
};

class MedidorFPS {
public:
    // Stopped: no tool running, no frames. Starts no thread and no process.
    MedidorFPS();
    // The tool it started ends with it (and its reader with the tool's output).
    ~MedidorFPS();
    MedidorFPS(const MedidorFPS&) = delete;
    MedidorFPS& operator=(const MedidorFPS&) = delete;

    // Starts the tool and its reader: {ok: true} when it runs (already or
    // now); {ok: false, erro} when the tool is missing ("presentmon"), the
    // program is not elevated ("admin"), the tool's signature does not check
    // out, or the system could not start it (its message).
    Json iniciar();

    // Ends the running tool, if any, and forgets it; a failure to end it is
    // ignored. Safe when nothing runs, and any number of times.
    void parar();

    // Whether the tool started by this meter is running.
    bool rodando();

    // The application with the most frames in the last second: {app, fps, ms,
    // low1}, or null. Reads the frame table only, not the process.
    Json dados() const;

private:
    // Shared with the reader threads, which may outlive a run (and the meter).
    std::shared_ptr<TabelaQuadros> _quadros;
    std::mutex _trava_proc;  // guards _proc; never held while reading output
    std::shared_ptr<plataforma::ProcessoFluxo> _proc;
};

}  // namespace turbo
