#include "plataforma/plataforma.hpp"

#include <atomic>
#include <forward_list>
#include <mutex>

#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {
std::atomic<const Plataforma*> em_vigor{nullptr};
}  // namespace

const Plataforma& nativa() {
    static const Plataforma p{
        nativo::windows,   &nativo::executor(), nativo::registro(), &nativo::shell(),
        &nativo::ambiente(), &nativo::relogio(), &nativo::sistema(), &nativo::janelas(),
        &nativo::http(),   &nativo::rede(),     &nativo::cofre(),    &nativo::icones(),
    };
    return p;
}

const Plataforma& atual() {
    const Plataforma* p = em_vigor.load(std::memory_order_acquire);
    return p ? *p : nativa();
}

void instalar(const Plataforma& p) {
    // Each installation gets a copy of its own that lives to the end of the
    // run, so a reader holding an earlier one is never left dangling. The
    // copies stay listed, so that none reads as leaked.
    static std::mutex trava;
    static auto* copias = new std::forward_list<Plataforma>;
    std::lock_guard guarda(trava);
    copias->push_front(p);
    em_vigor.store(&copias->front(), std::memory_order_release);
}

}  // namespace plataforma
