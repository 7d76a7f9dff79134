// smartctl's JSON report, read and turned into the page's view.
#include "comum.hpp"
#include "backend/smart.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (const auto relatorio = backend::ler_relatorio_smart(fuzz::texto(dados, tamanho)))
        (void)backend::analisar_smart(*relatorio).dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
