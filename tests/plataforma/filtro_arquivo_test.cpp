#include <gtest/gtest.h>

#include "plataforma/filtro_arquivo.hpp"

namespace plataforma {
namespace {

TEST(FiltroArquivo, PadroesEntreParentesesSeparadosPorPontoEVirgula) {
    struct Caso {
        std::string filtro;
        std::vector<std::string> padroes;
    };
    for (const Caso& c : std::vector<Caso>{
             {"Imagens (*.jpg;*.jpeg;*.png;*.webp)", {"*.jpg", "*.jpeg", "*.png", "*.webp"}},
             {"Programas (*.exe)", {"*.exe"}},
             {"Todos os arquivos (*.*)", {"*.*"}},
             {"Jogos (antigos) (*.exe; *.bat )", {"*.exe", "*.bat"}},
             {"Sem padrões", {"*"}},
             {"Vazio ()", {"*"}},
             {"Aberto (*.exe", {"*"}},
         }) {
        const FiltroArquivo f = ler_filtro(c.filtro);
        EXPECT_EQ(f.rotulo, c.filtro);
        EXPECT_EQ(f.padroes, c.padroes) << c.filtro;
    }
}

}  // namespace
}  // namespace plataforma
