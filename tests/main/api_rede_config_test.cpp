// The network configuration methods of the bridge, through the page's call path.
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "main/api.hpp"

namespace {

class ApiRedeConfig : public ::testing::Test {
protected:
    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }
    apoio::ComFakes f;
    korvana::Api api;
};

TEST_F(ApiRedeConfig, ProgramasEPrioridadeChegamDoServicoSemMudanca) {
    constexpr std::uint64_t MIB = 1024 * 1024;
    f.fakes.sistema.lista = {{10, "Jogo.exe", 300 * MIB, 0}};
    f.fakes.sistema.soquetes = {{10, "52.0.0.1"}};
    EXPECT_EQ(chamar("apps_na_internet"),
              Json::parse(R"([{"nome": "Jogo.exe", "conexoes": 1, "io": 0, "protegido": false}])"));
    EXPECT_EQ(chamar("processos_prioridade"), Json::parse(R"([{"nome": "Jogo.exe", "mem": 314572800}])"));
    EXPECT_EQ(chamar("prioridade_alta", R"(["jogo.exe"])"), Json::parse(R"({"ok": true, "feitos": 1, "falhas": 0})"));
    EXPECT_THROW(api.chamar("prioridade_alta", "[7]"), std::invalid_argument);
    EXPECT_THROW(api.chamar("prioridade_alta", "[]"), std::invalid_argument);
    EXPECT_EQ(f.fakes.sistema.elevados, std::vector<std::uint32_t>{10});
}

}  // namespace
