#pragma once
// File-type filters of the open-file dialog, as the window host is given
// them: "Imagens (*.jpg;*.png)", a label, a blank and the patterns in
// parentheses separated by semicolons.
#include <string>
#include <vector>

namespace plataforma {

struct FiltroArquivo {
    std::string rotulo;              // the whole text, as the dialog shows it
    std::vector<std::string> padroes;  // "*.jpg", "*.png"; every file when none can be read
};

FiltroArquivo ler_filtro(const std::string& filtro);

}  // namespace plataforma
