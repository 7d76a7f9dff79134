#include "turbo/boost.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "backend/modo_jogo.hpp"
#include "plataforma/texto.hpp"

namespace {

using plataforma::LeituraProcesso;

class Boost : public ::testing::Test {
protected:
    // A TEMP folder holding `bytes` of files the boost can delete.
    void temporarios(std::uintmax_t bytes) {
        std::filesystem::create_directories(temp.caminho());
        f.fakes.ambiente.variaveis["TEMP"] = plataforma::utf8(temp.caminho());
        std::ofstream(temp / "lixo.tmp", std::ios::binary) << std::string(bytes, 'x');
    }
    void modo_ligado(bool ativo) {
        backend::atualizar_config([&](Json& cfg) { cfg["modo_jogo"] = {{"ativo", ativo}}; });
    }

    apoio::ComFakes f;
    apoio::PastaTemporaria temp;
};

TEST_F(Boost, ModoJaLigadoNaoEChamadoELimpezaEmMbArredondadaParaBaixo) {
    const std::vector<std::pair<std::uintmax_t, std::vector<std::string>>> casos = {
        {0, {"Modo Jogo já estava ligado"}},
        {1572864, {"Modo Jogo já estava ligado", "Arquivos temporários apagados: 1 MB"}},
        {1000, {"Modo Jogo já estava ligado", "Arquivos temporários apagados: 0 MB"}},
    };
    for (const auto& [bytes, linhas] : casos) {
        modo_ligado(true);
        temporarios(bytes);
        EXPECT_EQ(turbo::boost()["feito"], Json(linhas)) << bytes;
        // Game mode was left alone: it kept no record of its own.
        EXPECT_FALSE(backend::ler_config()["modo_jogo"].contains("antes"));
    }
    EXPECT_GE(f.fakes.relogio.dormido(), 1.5);  // the release's second and the half-second settle
}

TEST_F(Boost, ModoDesligadoVemPrimeiroComAsLinhasDoModoJogo) {
    const Json r = turbo::boost();
    EXPECT_TRUE(backend::ler_config()["modo_jogo"]["ativo"].get<bool>());
    // Game mode alone, on a platform like the one the boost found.
    apoio::ComFakes outro;
    const Json esperado = backend::modo_jogo_ativar(backend::ler_config()["opcoes_jogo"], backend::ler_config()["fechar_no_jogo"])["feito"];
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(r["feito"], esperado);
}

TEST_F(Boost, MemoriaGanhaNuncaNegativaEPercentualNoFim) {
    modo_ligado(true);
    f.fakes.sistema.lista = {LeituraProcesso{10, "a.exe", 1, 0}, LeituraProcesso{11, "b.exe", 1, 0}};
    f.fakes.sistema.mem = {16ull << 30, 4ull << 30, 12ull << 30, 75.0};
    f.fakes.sistema.liberado_por_aparo = 512ull << 20;
    Json r = turbo::boost();
    EXPECT_EQ(r["ram_livre_ganha"], 1ull << 30);
    EXPECT_EQ(r["ram_pct"], 68.8);  // 11 GiB of 16 in use: 68.75, halves to even

    // Other programs took more than the release gave back.
    f.fakes.sistema.liberado_por_aparo = 0;
    f.fakes.sistema.tomado_por_aparo = 256ull << 20;
    r = turbo::boost();
    EXPECT_EQ(r["ram_livre_ganha"], 0);
}

}  // namespace
