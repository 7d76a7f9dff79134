#include "main/imagens.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/texto.hpp"

namespace {

using korvana::imagem_inline;
using korvana::jogos_para_pagina;

void escrever(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Imagens, SubtipoSoPeloNome) {
    const std::pair<const char*, const char*> casos[] = {
        {"C:\\capas\\a.PNG", "png"}, {"a.webp", "webp"}, {"a.gif", "gif"}, {"a.jpg", "jpeg"},
        {"a.jpeg", "jpeg"},          {"a.bmp", "jpeg"},  {"semext", "jpeg"}, {"a.png.txt", "jpeg"},
    };
    for (const auto& [caminho, subtipo] : casos) EXPECT_EQ(korvana::subtipo_imagem(caminho), subtipo) << caminho;
}

TEST(Imagens, DadosEmLinhaDoArquivoInteiro) {
    apoio::PastaTemporaria pasta;
    escrever(pasta / "vazio.jpg", "");
    escrever(pasta / "a.png", "foobar");
    EXPECT_EQ(imagem_inline(plataforma::utf8(pasta / "vazio.jpg")), "data:image/jpeg;base64,");
    EXPECT_EQ(imagem_inline(plataforma::utf8(pasta / "a.png")), "data:image/png;base64,Zm9vYmFy");
    EXPECT_THROW(imagem_inline(plataforma::utf8(pasta / "sumiu.png")), plataforma::ErroSistema);
}

TEST(Imagens, JogosEmFormaDePagina) {
    apoio::PastaTemporaria pasta;
    escrever(pasta / "capa.webp", "f");
    escrever(pasta / "icone.png", "fo");
    escrever(pasta / "reserva.jpg", "foo");
    const auto p = [&](const char* n) { return plataforma::utf8(pasta / n); };
    Json jogos = Json::array({
        {{"id", "a"}, {"capa", "https://x/c.jpg"}, {"capa_local", ""}, {"nome", "A"}},
        {{"id", "b"}, {"capa", "https://x/b.jpg"}, {"capa_local", p("sumiu.png")}, {"icone_local", p("sumiu.png")}},
        {{"id", "c"}, {"capa", ""}, {"capa_local", p("capa.webp")}, {"capa_reserva_local", p("reserva.jpg")}},
        {{"id", "d"}, {"capa", ""}, {"capa_local", ""}, {"icone_local", p("icone.png")}},
    });
    jogos_para_pagina(jogos);
    EXPECT_EQ(jogos[0], (Json{{"id", "a"}, {"capa", "https://x/c.jpg"}, {"nome", "A"}}));
    EXPECT_EQ(jogos[1], (Json{{"id", "b"}, {"capa", "https://x/b.jpg"}}));
    EXPECT_EQ(jogos[2], (Json{{"id", "c"}, {"capa", "data:image/webp;base64,Zg=="},
                              {"capa_reserva", "data:image/jpeg;base64,Zm9v"}}));
    EXPECT_EQ(jogos[3], (Json{{"id", "d"}, {"capa", ""}, {"icone", "data:image/png;base64,Zm8="}}));
}

}  // namespace
