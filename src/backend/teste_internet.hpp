#pragma once
// The internet speed test: one per process, its state read by polling.
#include <mutex>

#include "plataforma/json.hpp"

namespace backend {

class TesteInternet {
public:
    // Idle: {fase: "parado"}. Starts no thread and opens no connection.
    TesteInternet();

    // A copy of the state, taken under the test's lock.
    Json status() const;

private:
    mutable std::mutex _trava;
    Json _estado;
};

}  // namespace backend
