/*
 * Splits a dialog filter such as "Imagens (*.jpg;*.png)" into its patterns, trimmed of blanks,
 * while keeping the whole text as the label.
 */
#include "plataforma/filtro_arquivo.hpp"

namespace plataforma {

FiltroArquivo ler_filtro(const std::string& filtro) {
    FiltroArquivo f{filtro, {}};
    const auto abre = filtro.rfind('(');
    const auto fecha = filtro.find(')', abre == std::string::npos ? 0 : abre);
    if (abre != std::string::npos && fecha != std::string::npos) {
        std::size_t inicio = abre + 1;
        while (inicio <= fecha) {
            // With "(" at 8 and ")" at 20, the first pass takes 9 to 13, "*.jpg". The next finds
            // no semicolon, stops at 20 and takes "*.png".
            auto fim = filtro.find(';', inicio);
            if (fim == std::string::npos || fim > fecha) fim = fecha;
            std::string padrao = filtro.substr(inicio, fim - inicio);
            const auto primeiro = padrao.find_first_not_of(' ');
            const auto ultimo = padrao.find_last_not_of(' ');
            if (primeiro != std::string::npos) f.padroes.push_back(padrao.substr(primeiro, ultimo - primeiro + 1));
            inicio = fim + 1;
        }
    }
    if (f.padroes.empty()) f.padroes.push_back("*");
    return f;
}

}  // namespace plataforma
