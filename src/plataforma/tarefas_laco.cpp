#include "plataforma/tarefas_laco.hpp"

#include <iostream>

#include "plataforma/threads.hpp"

namespace plataforma {

bool TarefasLaco::postar(std::function<void()> tarefa) {
    std::lock_guard trava(mutex_);
    if (encerrado_) return false;
    fila_.push_back(std::move(tarefa));
    if (!drenagem_agendada_) drenagem_agendada_ = acordar_();
    return true;
}

void TarefasLaco::drenar() {
    {
        std::lock_guard trava(mutex_);
        drenagem_agendada_ = false;  // the wake-up that called this is spent
    }
    for (;;) {
        std::function<void()> tarefa;
        {
            std::lock_guard trava(mutex_);
            if (fila_.empty()) return;
            tarefa = std::move(fila_.front());
            fila_.pop_front();
            // A task may run a modal loop of its own (a file dialog): the loop
            // is woken for what waits behind it, or is posted meanwhile, so
            // that the modal loop's dispatch runs those on time, in order.
            if (!fila_.empty() && !drenagem_agendada_) drenagem_agendada_ = acordar_();
        }
        try {
            tarefa();
        } catch (const std::exception& e) {
            std::cerr << "Erro no laço de janelas: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "Erro no laço de janelas\n";
        }
    }
}

void TarefasLaco::abrir() {
    std::lock_guard trava(mutex_);
    encerrado_ = false;
}

void TarefasLaco::encerrar() {
    std::deque<std::function<void()>> descartadas;
    std::unique_lock trava(mutex_);
    encerrado_ = true;
    descartadas.swap(fila_);
    // Dropped outside the lock: a dropped request wakes its waiter, which may
    // hand more work (refused now).
    trava.unlock();
    descartadas.clear();
}

void TarefasLaco::esperar_lancadas() {
    std::unique_lock trava(mutex_);
    em_curso_cv_.wait(trava, [this] { return em_curso_ == 0; });
}

void TarefasLaco::lancar(std::function<void()> tarefa) {
    {
        std::lock_guard trava(mutex_);
        ++em_curso_;
    }
    auto fim = [this] {
        std::lock_guard trava(mutex_);
        if (--em_curso_ == 0) em_curso_cv_.notify_all();
    };
    try {
        lancar_thread([tarefa = std::move(tarefa), fim] {
            tarefa();
            fim();
        });
    } catch (...) {
        fim();
        throw;
    }
}

void TarefasLaco::rodar_acao(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const std::exception& e) {
        std::cerr << "Erro ao fechar a janela: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "Erro ao fechar a janela\n";
    }
}

}  // namespace plataforma
