// A DNS reply datagram; its first two bytes are also the ID of the query asked.
#include "antilag/dns.hpp"
#include "comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string_view datagrama(reinterpret_cast<const char*>(dados), tamanho);
    (void)antilag::ler_resposta_dns(datagrama);
    const auto id = static_cast<std::uint16_t>(tamanho >= 2 ? (dados[0] << 8) | dados[1] : 0);
    (void)antilag::responde_consulta(datagrama, id, "www.google.com");
    return 0;
}
