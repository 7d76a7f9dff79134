#include "backend/fundo.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/threads.hpp"

namespace backend {

namespace {

using Relogio = std::chrono::steady_clock;

struct Registro {
    std::mutex mutex;
    std::condition_variable acabou;
    std::size_t ativas = 0;
    bool parar = false;
    std::optional<Relogio::time_point> parada_em;  // the first request of the current stop
    Relogio::time_point zerou_em{};                // when the last running thread ended
};

Registro& registro() {
    // Never destroyed: a thread that would not stop in time still counts itself out.
    static Registro* r = new Registro;
    return *r;
}

// A stop is seen within this much of a sleep (a power of two: steps add up
// exactly on a clock counted in seconds).
constexpr std::chrono::duration<double> PASSO{0.25};

}  // namespace

bool lancar_em_fundo(std::function<void()> trabalho) {
    Registro& r = registro();
    {
        std::lock_guard trava(r.mutex);
        if (r.parar) return false;
        ++r.ativas;
    }
    const auto saiu = [&r] {
        std::lock_guard trava(r.mutex);
        if (--r.ativas == 0) {
            r.zerou_em = Relogio::now();
            r.acabou.notify_all();
        }
    };
    try {
        plataforma::lancar_thread([trabalho = std::move(trabalho), saiu]() mutable {
            try {
                trabalho();
            } catch (...) {
                // Background work fails alone.
            }
            trabalho = nullptr;  // what it holds goes before the thread counts itself out
            saiu();
        });
    } catch (const std::system_error&) {
        saiu();
        return false;
    }
    return true;
}

bool parada_pedida() {
    Registro& r = registro();
    std::lock_guard trava(r.mutex);
    return r.parar;
}

bool dormir_em_fundo(std::chrono::duration<double> tempo) {
    auto& relogio = *plataforma::atual().relogio;
    for (double dormido = 0; dormido < tempo.count() - 1e-9;) {
        if (parada_pedida()) return false;
        const double passo = std::min(PASSO.count(), tempo.count() - dormido);
        relogio.dormir(std::chrono::duration<double>(passo));
        dormido += passo;
    }
    return !parada_pedida();
}

void pedir_parada() {
    Registro& r = registro();
    std::lock_guard trava(r.mutex);
    if (!r.parar) r.parada_em = Relogio::now();
    r.parar = true;
}

bool esperar_fundo(std::chrono::milliseconds limite) {
    Registro& r = registro();
    std::unique_lock trava(r.mutex);
    const auto prazo = (r.parar && r.parada_em ? *r.parada_em : Relogio::now()) + limite;
    const bool vazio = r.acabou.wait_until(trava, prazo, [&r] { return r.ativas == 0; });
    r.parar = false;
    r.parada_em.reset();
    return vazio && r.zerou_em <= prazo;
}

std::size_t threads_em_fundo() {
    Registro& r = registro();
    std::lock_guard trava(r.mutex);
    return r.ativas;
}

}  // namespace backend
