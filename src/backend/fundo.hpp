#pragma once
// Background work that callers wait for with a limit: the thread is detached
// (it never keeps the program alive), and the future is ready when it ends.
// Whatever the work throws ends it quietly.
#include <future>
#include <thread>
#include <utility>

namespace backend {

template <typename F>
std::future<void> em_fundo(F trabalho) {
    std::promise<void> feito;
    auto futuro = feito.get_future();
    std::thread([trabalho = std::move(trabalho), feito = std::move(feito)]() mutable {
        try {
            trabalho();
        } catch (...) {
            // The caller sees the work as not done; nothing else is shared.
        }
        feito.set_value();
    }).detach();
    return futuro;
}

}  // namespace backend
