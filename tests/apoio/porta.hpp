#pragma once
// A door that test code waits at until the test opens it: an answer held
// back until the test has seen what happened without it, so that a test
// asserts the order of events rather than how long something took.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "backend/fundo.hpp"

namespace apoio {

class Porta {
public:
    void abrir() {
        std::lock_guard trava(mutex_);
        aberta_ = true;
        abriu_.notify_all();
    }
    // Whether it opened within `limite`, the bound of a test that went wrong.
    bool esperar(std::chrono::milliseconds limite = std::chrono::minutes(1)) {
        std::unique_lock trava(mutex_);
        return abriu_.wait_for(trava, limite, [this] { return aberta_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable abriu_;
    bool aberta_ = false;
};

// Waits (up to a minute) until no background work of the program runs, so
// that nothing of it outlives what the test lent it; true when none runs.
bool sem_fundo();

}  // namespace apoio
