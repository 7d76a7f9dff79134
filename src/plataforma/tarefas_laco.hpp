#pragma once
// What a window host hands to its loop thread from other threads, and the
// threads of its own on which bridge calls and closed handlers run. Both hosts
// share it; each supplies how its loop is woken.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace plataforma {

class TarefasLaco {
public:
    // `acordar` asks the loop to call `drenar` soon, once per request; it
    // runs under the lock and answers whether the request was taken.
    explicit TarefasLaco(std::function<bool()> acordar) : acordar_(std::move(acordar)) {}

    // Queues `tarefa` for the loop thread. False once the loop has ended.
    bool postar(std::function<void()> tarefa);

    // On the loop thread: runs what is queued until the queue is empty.
    // Nothing may unwind through the system's dispatch, so a failing task is
    // reported and the next one runs. A task that runs a modal loop (which
    // dispatches the loop's wake-ups, and so calls this again) does not hold
    // back the tasks behind it.
    void drenar();

    // The loop runs (again): tasks are taken.
    void abrir();

    // The loop is ending: tasks are refused and the queued ones dropped
    // (their waiters wake).
    void encerrar();

    // Runs `tarefa` on a thread of the host's own.
    void lancar(std::function<void()> tarefa);

    // Waits until every thread started by `lancar` has finished.
    void esperar_lancadas();

    // Runs `f` on the loop thread and waits for it; false when the loop ended
    // before it got to it. What `f` throws is thrown here. Not for the loop
    // thread itself.
    template <typename F>
    bool esperar_no_laco(F&& f) {
        auto pronto = std::make_shared<std::promise<void>>();
        auto resultado = pronto->get_future();
        if (!postar([&f, pronto] {
                try {
                    f();
                    pronto->set_value();
                } catch (...) {
                    pronto->set_exception(std::current_exception());
                }
            }))
            return false;
        try {
            resultado.get();
            return true;
        } catch (const std::future_error&) {
            return false;  // dropped when the loop ended
        }
    }

    // Runs a closed handler, reporting what it throws.
    static void rodar_acao(const std::function<void()>& acao);

private:
    const std::function<bool()> acordar_;
    std::mutex mutex_;
    bool encerrado_ = false;
    std::deque<std::function<void()>> fila_;
    bool drenagem_agendada_ = false;
    int em_curso_ = 0;
    std::condition_variable em_curso_cv_;
};

}  // namespace plataforma
