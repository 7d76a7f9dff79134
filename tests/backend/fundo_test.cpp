#include "backend/fundo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "apoio/porta.hpp"

namespace {

using namespace std::chrono_literals;

class Fundo : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(apoio::sem_fundo()) << "trabalho de outro teste ainda em fundo"; }
    void TearDown() override {
        porta.abrir();
        apoio::sem_fundo();
        backend::esperar_fundo(0ms);  // lifts any stop left
    }
    apoio::Porta porta;
};

TEST_F(Fundo, TrabalhoQueParaQuandoPedidoParaATempo) {
    std::atomic<bool> viu_parada{false};
    ASSERT_TRUE(backend::lancar_em_fundo([&] {
        while (!backend::parada_pedida()) std::this_thread::sleep_for(1ms);
        viu_parada = true;
    }));
    backend::pedir_parada();
    EXPECT_FALSE(backend::lancar_em_fundo([] {}));  // nothing new starts during a stop
    EXPECT_TRUE(backend::esperar_fundo(60s));
    EXPECT_TRUE(viu_parada);
    EXPECT_EQ(backend::threads_em_fundo(), 0u);
    // The stop is lifted: work starts again.
    auto feito = backend::em_fundo([] {});
    EXPECT_EQ(feito.wait_for(60s), std::future_status::ready);
}

TEST_F(Fundo, TrabalhoQueIgnoraAParadaNaoParaATempoMesmoQueAcabeAntesDaPergunta) {
    ASSERT_TRUE(backend::lancar_em_fundo([this] { porta.esperar(); }));
    backend::pedir_parada();

    // Still running at the limit.
    EXPECT_FALSE(backend::esperar_fundo(20ms));
    EXPECT_EQ(backend::threads_em_fundo(), 1u);

    // Ended on its own well after the limit of the stop, before the question.
    backend::pedir_parada();
    std::this_thread::sleep_for(100ms);
    porta.abrir();
    ASSERT_TRUE(apoio::sem_fundo());
    EXPECT_FALSE(backend::esperar_fundo(20ms));
}

}  // namespace
