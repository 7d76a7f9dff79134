// Network tools' texts: the neighbour table of `arp -a` and the wireless
// adapter's listing of `netsh wlan show interfaces`.
#include "antilag/aparelhos.hpp"
#include "comum.hpp"
#include "backend/rede_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string saida = fuzz::texto(dados, tamanho);
    (void)antilag::ler_arp(saida);
    (void)backend::ler_wifi(saida);
    return 0;
}
