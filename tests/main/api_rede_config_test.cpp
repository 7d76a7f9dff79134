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
    // 300 of these are 314572800 bytes, the `mem` expected below.
    constexpr std::uint64_t MIB = 1024 * 1024;
    f.fakes.sistema.lista = {{10, "Jogo.exe", 300 * MIB, 0}};
    // The socket is tied to the process by id 10, which gives Jogo.exe its one connection.
    f.fakes.sistema.soquetes = {{10, "52.0.0.1"}};
    EXPECT_EQ(chamar("apps_na_internet"),
              Json::parse(R"([{"nome": "Jogo.exe", "conexoes": 1, "io": 0, "protegido": false}])"));
    EXPECT_EQ(chamar("processos_prioridade"), Json::parse(R"([{"nome": "Jogo.exe", "mem": 314572800}])"));
    // The name is matched without regard to case, and `feitos` counts the processes that were
    // raised.
    EXPECT_EQ(chamar("prioridade_alta", R"(["jogo.exe"])"), Json::parse(R"({"ok": true, "feitos": 1, "falhas": 0})"));
    EXPECT_THROW(api.chamar("prioridade_alta", "[7]"), std::invalid_argument);
    EXPECT_THROW(api.chamar("prioridade_alta", "[]"), std::invalid_argument);
    // The calls with a number or no argument threw before touching a process, so only id 10 was
    // raised.
    EXPECT_EQ(f.fakes.sistema.elevados, std::vector<std::uint32_t>{10});
}

TEST_F(ApiRedeConfig, TrocaDeDnsAjustesEReparoChegamAoServico) {
    // Without rights every switch is refused before anything runs.
    EXPECT_EQ(chamar("dns_usar", R"(["1.1.1.1", null])"), Json::parse(R"({"ok": false, "erro": "admin"})"));
    EXPECT_EQ(chamar("dns_automatico"), Json::parse(R"({"ok": false, "erro": "admin"})"));
    EXPECT_EQ(chamar("ajuste", R"(["p2p", true])"), Json::parse(R"({"ok": false, "erro": "admin"})"));
    EXPECT_EQ(chamar("ajustes_status")["salvos"], Json::array());
    EXPECT_THROW(api.chamar("dns_usar", R"(["1.1.1.1"])"), std::invalid_argument);
    // Argument types are checked before rights: even without administrator rights a text in place
    // of the switch throws rather than returning the "admin" error.
    EXPECT_THROW(api.chamar("ajuste", R"(["p2p", "sim"])"), std::invalid_argument);
    // Reading the adjustments' status is covered as well: up to here no call, refused or not, ran
    // a command.
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());

    // Rights are looked up on each call, so the same Api accepts the switch that it refused a
    // moment ago.
    f.fakes.shell.admin = true;
    EXPECT_EQ(chamar("ajuste", R"(["p2p", true])"), Json::parse(R"({"ok": true, "reiniciar": false})"));
    EXPECT_EQ(chamar("ajustes_status")["p2p"], true);
    EXPECT_EQ(chamar("reparar_rede"), true);
    EXPECT_EQ(f.fakes.shell.elevados().size(), 1u);
}

}  // namespace
