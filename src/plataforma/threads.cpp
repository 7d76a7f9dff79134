#include "plataforma/threads.hpp"

#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plataforma {

namespace {

struct Soltas {
    std::mutex mutex;
    std::unordered_map<std::thread::id, std::thread> vivas;
    std::vector<std::thread> acabadas;  // done with their work, to be joined
};

Soltas& soltas() {
    // Never destroyed: a thread still running when the program ends hands
    // itself over to it all the same.
    static auto* s = new Soltas;
    return *s;
}

}  // namespace

void lancar_thread(std::function<void()> corpo) {
    Soltas& s = soltas();
    std::vector<std::thread> juntar;
    {
        // Started under the lock, which the thread takes to hand itself
        // over: it is listed by then, however soon it ends.
        std::lock_guard trava(s.mutex);
        std::thread t([&s, corpo = std::move(corpo)]() mutable {
            corpo();
            corpo = nullptr;  // what it holds goes before the thread is handed over
            std::lock_guard trava(s.mutex);
            const auto eu = s.vivas.find(std::this_thread::get_id());
            s.acabadas.push_back(std::move(eu->second));
            s.vivas.erase(eu);
        });
        s.vivas.emplace(t.get_id(), std::move(t));
        juntar.swap(s.acabadas);
    }
    // They have left their work: each join only waits for a thread's exit.
    for (auto& t : juntar) t.join();
}

}  // namespace plataforma
