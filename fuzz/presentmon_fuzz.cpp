// PresentMon's CSV output, line by line, into the frame table and its readout.
#include "comum.hpp"
#include "turbo/medidor_fps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string saida = fuzz::texto(dados, tamanho);
    turbo::LeitorQuadros leitor;
    turbo::TabelaQuadros tabela;
    double instante = 0;
    for (std::size_t inicio = 0; inicio <= saida.size();) {
        std::size_t fim = saida.find('\n', inicio);
        if (fim == std::string::npos) fim = saida.size();
        if (const auto quadro = leitor.ler(saida.substr(inicio, fim - inicio))) {
            instante += quadro->second / 1000;
            tabela.anotar(quadro->first, instante, quadro->second);
        }
        inicio = fim + 1;
    }
    // Dumped as the bridge dumps results for the page.
    (void)tabela.leitura(instante).dump(-1, ' ', false, Json::error_handler_t::replace);
    return 0;
}
