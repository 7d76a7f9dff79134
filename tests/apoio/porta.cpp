/*
 * Polls the count of background threads every 20 ms, at most 3000 times.
 */
#include "apoio/porta.hpp"

#include <thread>

namespace apoio {

bool sem_fundo() {
    for (int i = 0; i < 3000 && backend::threads_em_fundo() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return backend::threads_em_fundo() == 0;
}

}  // namespace apoio
