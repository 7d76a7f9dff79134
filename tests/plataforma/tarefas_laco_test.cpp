// The work that other threads hand to a window loop.
#include "plataforma/tarefas_laco.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace plataforma {
namespace {

// A task that runs a modal loop of its own (as the open-file dialog does)
// holds back neither the tasks queued behind it nor those posted while it
// runs: the loop is woken for them, and the modal loop's dispatch runs them.
TEST(TarefasLaco, TarefaComLacoModalNaoSeguraAsOutras) {
    std::deque<int> despertares;  // the wake-up messages posted to the loop
    TarefasLaco laco([&] {
        despertares.push_back(0);
        return true;
    });
    auto despachar = [&] {
        while (!despertares.empty()) {
            despertares.pop_front();
            laco.drenar();
        }
    };
    std::vector<std::string> feitas;
    laco.abrir();
    laco.postar([&] {
        laco.postar([&] { feitas.push_back("postada durante o diálogo"); });
        despachar();  // the dialog's own message loop
        feitas.push_back("diálogo fechado");
    });
    laco.postar([&] { feitas.push_back("na fila atrás do diálogo"); });
    despachar();  // the program's loop

    EXPECT_EQ(feitas,
              (std::vector<std::string>{"na fila atrás do diálogo", "postada durante o diálogo", "diálogo fechado"}));

    // Later work wakes the loop again, with one wake-up pending at a time.
    laco.postar([&] { feitas.push_back("depois"); });
    laco.postar([&] { feitas.push_back("e mais"); });
    laco.postar([&] { feitas.push_back("e a última"); });
    EXPECT_EQ(despertares.size(), 1u);
    despertares.pop_front();
    laco.drenar();
    EXPECT_EQ(feitas.back(), "e a última");
    EXPECT_LE(despertares.size(), 1u);
}

}  // namespace
}  // namespace plataforma
