#pragma once
// The program's background threads. Each is counted from its start to its
// end, so that when the program ends it can ask them to stop and wait for
// them: none may still run while the program's own objects are destroyed.
// The threads never keep the program alive by themselves, and whatever the
// work throws ends it quietly.
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace backend {

// Starts `trabalho` on a thread of its own. False, and nothing started, once
// a stop has been asked or when the system gives no thread.
bool lancar_em_fundo(std::function<void()> trabalho);

// Whether a stop has been asked: long work ends at its next step.
bool parada_pedida();

// Sleeps `tempo` as the platform's clock counts it, in short steps, and
// returns false as soon as a stop is asked (true when the whole time passed).
bool dormir_em_fundo(std::chrono::duration<double> tempo);

// Asks every background thread to stop. Threads started from now on are refused.
void pedir_parada();

// Waits for every background thread to end, at most until `limite` after
// the stop was first asked (after now when none was), then lifts the stop.
// True when every one had ended by then: work that ignored the stop and ended
// on its own later counts as not stopped in time, however late this is asked.
bool esperar_fundo(std::chrono::milliseconds limite);

// How many background threads are running now.
std::size_t threads_em_fundo();

// Background work that the caller waits for with a limit: the future is
// ready when it ends (at once when it could not start).
template <typename F>
std::future<void> em_fundo(F trabalho) {
    auto feito = std::make_shared<std::promise<void>>();
    auto futuro = feito->get_future();
    const bool lancado = lancar_em_fundo([trabalho = std::move(trabalho), feito]() mutable {
        struct Pronto {
            std::promise<void>& p;
            ~Pronto() { p.set_value(); }
        } pronto{*feito};
        trabalho();
    });
    if (!lancado) feito->set_value();
    return futuro;
}

}  // namespace backend
