#include "plataforma/threads.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace plataforma {

namespace {

// Short threads by the thousand, started as background work starts them
// (forty at a time, the next ones while the last ones end): every one runs
// its work once, and a thread's work may start another. A detached thread
// of the Windows build failed this under Wine on a busy machine.
TEST(LancarThread, MilharesDeThreadsCurtasRodamCadaUmaUmaVez) {
    constexpr int LOTES = 100, POR_LOTE = 40;
    std::mutex m;
    std::condition_variable cv;
    int feitas = 0, de_dentro = 0;
    const auto contar = [&](int& qual) {
        std::lock_guard trava(m);
        ++qual;
        cv.notify_all();
    };
    for (int lote = 0; lote < LOTES; ++lote) {
        for (int i = 0; i < POR_LOTE; ++i)
            lancar_thread([&, i] {
                if (i == 0) lancar_thread([&] { contar(de_dentro); });
                contar(feitas);
            });
        std::unique_lock trava(m);
        cv.wait(trava, [&] { return feitas == (lote + 1) * POR_LOTE && de_dentro == lote + 1; });
    }
    std::lock_guard trava(m);
    EXPECT_EQ(feitas, LOTES * POR_LOTE);
    EXPECT_EQ(de_dentro, LOTES);
}

}  // namespace

}  // namespace plataforma
