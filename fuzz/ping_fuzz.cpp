// The output of the system's ping tool (Windows in Portuguese or English, iputils).
#include "antilag/sondas.hpp"
#include "comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    (void)antilag::ler_tempo_ping(fuzz::texto(dados, tamanho));
    return 0;
}
