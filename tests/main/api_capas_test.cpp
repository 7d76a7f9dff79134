// The bridge methods of cover art, called as a page calls them.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "main/api.hpp"
#include "plataforma/texto.hpp"

namespace {

using korvana::Api;

class ApiCapas : public testing::Test {
protected:
    Json chamar(const std::string& metodo, const std::string& args = "[]") {
        return Json::parse(api.chamar(metodo, args));
    }

    apoio::ComFakes f{false, false};
    Api api;
};

TEST_F(ApiCapas, CapaPropriaChegaAPaginaComoDadosEmLinha) {
    api._definir_janela(1);
    const auto exe = f.appdata / "Hades.exe";
    std::ofstream(exe, std::ios::binary) << "MZ";
    std::ofstream(f.appdata / "capa.png", std::ios::binary) << std::string("\x89PNG\r\n\x1A\n", 8);
    f.fakes.janelas.escolha = plataforma::utf8(exe);
    const std::string id = chamar("adicionar_jogo")["id"];

    f.fakes.janelas.escolha = std::nullopt;
    EXPECT_EQ(chamar("trocar_capa", Json::array({id}).dump()), false);
    f.fakes.janelas.escolha = plataforma::utf8(f.appdata / "capa.png");
    EXPECT_EQ(chamar("trocar_capa", Json::array({id}).dump()), true);

    const Json jogos = chamar("jogos");
    ASSERT_EQ(jogos.size(), 1u);
    EXPECT_EQ(jogos[0]["capa"], "data:image/png;base64,iVBORw0KGgo=");
    EXPECT_FALSE(jogos[0].contains("capa_local"));
    EXPECT_FALSE(jogos[0].contains("icone_local"));

    EXPECT_EQ(chamar("remover_capa", Json::array({id}).dump()), true);
    EXPECT_EQ(chamar("jogos")[0]["capa"], "");
}

TEST_F(ApiCapas, EncaminhaOsArgumentosComOsPadroes) {
    EXPECT_EQ(chamar("baixar_capa", R"(["steam-1", "http://x/a.jpg"])"),
              Json::parse(R"({"ok": false, "erro": "Endereço inválido."})"));
    EXPECT_EQ(chamar("buscar_capas", "[null]"), Json::parse(R"({"opcoes": [], "tem_chave": false})"));
    EXPECT_EQ(chamar("salvar_chave_sgdb", "[null]"), Json::parse(R"({"ok": true})"));
    EXPECT_THROW(chamar("buscar_capas", "[3]"), std::invalid_argument);
}

}  // namespace
