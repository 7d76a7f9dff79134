// winget's table of programs with updates.
#include "comum.hpp"
#include "backend/atualizacoes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    (void)backend::ler_tabela_winget(fuzz::texto(dados, tamanho));
    return 0;
}
