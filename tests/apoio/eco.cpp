/*
 * Finds the helper program beside the running test binary, and turns its hex output back into the
 * argument strings, one line per argument.
 */
#include "apoio/eco.hpp"

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace apoio {

std::string ajudante_eco() {
    const auto pasta = plataforma::nativa().ambiente->executavel().parent_path();
    return plataforma::utf8(pasta / (plataforma::nativa().windows ? "eco_args.exe" : "eco_args"));
}

std::vector<std::string> ecoados(const std::string& saida) {
    std::vector<std::string> args;
    std::string atual;
    for (std::size_t i = 0; i < saida.size(); ++i) {
        const char c = saida[i];
        if (c == '\r') continue;
        if (c == '\n') {
            args.push_back(std::move(atual));
            atual.clear();
            continue;
        }
        // Two hex digits make one byte: "4b" gives 'K', and the extra increment skips the second
        // digit.
        atual += static_cast<char>(std::stoi(saida.substr(i, 2), nullptr, 16));
        ++i;
    }
    return args;
}

}  // namespace apoio
