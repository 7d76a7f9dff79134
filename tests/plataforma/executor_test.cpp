// The native process runner against a real child program (ajudante/eco_args).
#include "plataforma/executor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "apoio/eco.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace plataforma {
namespace {

using std::chrono::milliseconds;
using testing::HasSubstr;
using testing::StartsWith;

class ExecutorNativo : public testing::Test {
protected:
    static std::string ajudante() { return apoio::ajudante_eco(); }

    static Execucao rodar(std::vector<std::string> args, milliseconds limite = milliseconds(30000)) {
        args.insert(args.begin(), ajudante());
        return nativa().executor->executar(args, limite);
    }

    static std::vector<std::string> ecoados(const std::string& saida) { return apoio::ecoados(saida); }
};

TEST_F(ExecutorNativo, ArgumentosChegamIntactosAoFilho) {
    const std::vector<std::string> args = {
        "",
        "simples",
        "dois  espaços",
        "\ttab",
        R"(diz "oi")",
        R"(")",
        R"("")",
        R"(fim\)",
        R"(fim com espaço\)",
        R"(fim com espaços\\)",
        R"(a\\b)",
        R"(a\"b)",
        R"(a\\"b c)",
        R"(\\servidor\pasta com espaço\)",
        "ação",
        "日本語 ü €",
        "",
    };
    std::vector<std::string> argv = {"eco"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Execucao r = rodar(argv);
    ASSERT_TRUE(r.iniciou) << r.mensagem;
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.erros, "");
    EXPECT_EQ(ecoados(r.saida), args);
}

TEST_F(ExecutorNativo, SaidaDeErroSeparadaECodigoDeSaida) {
    const Execucao r = rodar({"erro", "só erro", "7"});
    ASSERT_TRUE(r.iniciou) << r.mensagem;
    EXPECT_FALSE(r.expirou);
    EXPECT_EQ(r.codigo, 7);
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(r.erros, "só erro");
}

TEST_F(ExecutorNativo, TempoLimiteEncerraOFilho) {
    const auto inicio = std::chrono::steady_clock::now();
    const Execucao r = rodar({"dormir", "60000"}, milliseconds(300));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_TRUE(r.iniciou);
    EXPECT_TRUE(r.expirou);
    EXPECT_EQ(r.codigo, -1);
    EXPECT_EQ(r.mensagem, mensagem_tempo_limite(ajudante(), milliseconds(300)));
    // Well under the child's own minute: it was ended, not waited for.
    EXPECT_LT(decorrido, std::chrono::seconds(20));
}

// A child that closes both streams and then hangs still has only its
// time-out: the runner does not wait on past it for the child's end.
TEST_F(ExecutorNativo, TempoLimiteValeDepoisQueOFilhoFechaOsFluxos) {
    const auto inicio = std::chrono::steady_clock::now();
    const Execucao r = rodar({"calar", "60000"}, milliseconds(1000));
    const auto decorrido = std::chrono::steady_clock::now() - inicio;
    EXPECT_TRUE(r.iniciou);
    EXPECT_TRUE(r.expirou);
    EXPECT_EQ(r.codigo, -1);
    EXPECT_EQ(r.mensagem, mensagem_tempo_limite(ajudante(), milliseconds(1000)));
    EXPECT_LT(decorrido, std::chrono::seconds(20));

    // Within its time it is waited for as before.
    const Execucao curto = rodar({"calar", "300"}, milliseconds(30000));
    EXPECT_FALSE(curto.expirou);
    EXPECT_EQ(curto.codigo, 0);
}

TEST_F(ExecutorNativo, ProgramaInexistenteNaoInicia) {
    const Execucao r = nativa().executor->executar({"programa-que-nao-existe-korvana", "x"}, milliseconds(5000));
    EXPECT_FALSE(r.iniciou);
    EXPECT_EQ(r.codigo, -1);
    EXPECT_THAT(r.mensagem, StartsWith(nativa().windows ? "[WinError 2] " : "[Errno 2] "));
    EXPECT_THAT(r.mensagem, HasSubstr("programa-que-nao-existe-korvana"));
}

TEST_F(ExecutorNativo, ArgumentoComNulChegaAoChamador) {
    EXPECT_THROW(rodar({"eco", std::string("a\0b", 3)}), std::invalid_argument);
}

// Both pipes fill up at once: a runner that drained one stream before the
// other would hang here until the time-out.
TEST_F(ExecutorNativo, MuitaSaidaNosDoisFluxosNaoTrava) {
    constexpr std::size_t tamanho = 1 << 20;
    const Execucao r = rodar({"encher", std::to_string(tamanho)}, milliseconds(60000));
    ASSERT_TRUE(r.iniciou) << r.mensagem;
    ASSERT_FALSE(r.expirou);
    EXPECT_EQ(r.codigo, 0);
    ASSERT_EQ(r.saida.size(), tamanho);
    ASSERT_EQ(r.erros.size(), tamanho);
    for (std::size_t i = 0; i < tamanho; i += 4099) {
        ASSERT_EQ(r.saida[i], 'a' + static_cast<char>(i % 26)) << i;
        ASSERT_EQ(r.erros[i], 'A' + static_cast<char>(i % 26)) << i;
    }
}

TEST_F(ExecutorNativo, ExecucoesSimultaneasNaoSeMisturam) {
    constexpr int n = 8;
    std::vector<Execucao> resultados(n);
    std::vector<std::thread> fios;
    // One slow child alongside, holding whatever it inherited.
    Execucao lento;
    fios.emplace_back([&] { lento = rodar({"dormir", "1500"}); });
    for (int i = 0; i < n; ++i)
        fios.emplace_back([&, i] { resultados[i] = rodar({"eco", "fio " + std::to_string(i)}); });
    for (auto& f : fios) f.join();
    EXPECT_EQ(lento.codigo, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(resultados[i].codigo, 0) << resultados[i].mensagem;
        EXPECT_EQ(ecoados(resultados[i].saida), std::vector<std::string>{"fio " + std::to_string(i)});
    }
}

}  // namespace
}  // namespace plataforma

namespace {

TEST(FluxoNativo, LinhasEnquantoRodaEFalhaAoIniciarComAMensagemDoSistema) {
    const auto pasta = plataforma::nativa().ambiente->executavel().parent_path();
    const std::string ajudante =
        plataforma::utf8(pasta / (plataforma::nativa().windows ? "eco_args.exe" : "eco_args"));
    auto fluxo = plataforma::nativa().executor->iniciar_fluxo({ajudante, "eco", "a", "bc"});
    EXPECT_EQ(fluxo->linha(), "61");
    EXPECT_EQ(fluxo->linha(), "6263");
    EXPECT_EQ(fluxo->linha(), std::nullopt);
    for (int i = 0; i < 3000 && !fluxo->terminou(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fluxo->terminou());

    auto dorme = plataforma::nativa().executor->iniciar_fluxo({ajudante, "dormir", "30000"});
    EXPECT_TRUE(dorme->terminar());
    EXPECT_EQ(dorme->linha(), std::nullopt);

    EXPECT_THROW(plataforma::nativa().executor->iniciar_fluxo({plataforma::utf8(pasta / "nao-existe")}), plataforma::ErroSistema);
}

// An empty write by the child (a read of no bytes on Windows) is not the end
// of its output: the lines after it still arrive.
TEST(FluxoNativo, EscritaVaziaNaoEncerraOFluxo) {
    auto fluxo = plataforma::nativa().executor->iniciar_fluxo({apoio::ajudante_eco(), "vazio"});
    EXPECT_EQ(fluxo->linha(), "um");
    EXPECT_EQ(fluxo->linha(), "dois");
    EXPECT_EQ(fluxo->linha(), std::nullopt);
}

}  // namespace
