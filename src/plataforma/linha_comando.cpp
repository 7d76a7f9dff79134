/*
 * Holds independent text helpers for running child processes: checking and quoting arguments,
 * wording the time-out message, and cutting a stream buffer into lines.
 */
#include "plataforma/linha_comando.hpp"

#include <stdexcept>

namespace plataforma {

void exigir_sem_nul(const std::vector<std::string>& argv) {
    for (const auto& arg : argv)
        if (const auto nul = arg.find('\0'); nul != std::string::npos)
            throw std::invalid_argument("argumento com caractere NUL: '" + arg.substr(0, nul) + "'");
}

std::string juntar_linha_comando(const std::vector<std::string>& argv) {
    exigir_sem_nul(argv);
    std::string linha;
    for (const auto& arg : argv) {
        // Works as a separator test because even an empty argument adds its two quotes to linha.
        if (!linha.empty()) linha += ' ';
        // Without quotes an empty argument would vanish and a blank would split one in two.
        const bool entre_aspas = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (entre_aspas) linha += '"';
        // Backslashes are literal unless a double quote follows them, so only
        // a run that ends at a quote (ours or one of the argument's) is doubled.
        std::size_t barras = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++barras;
                continue;
            }
            if (c == '"') {
                // Doubles the run and adds one backslash to escape the quote: two before a quote
                // become five.
                linha.append(barras * 2 + 1, '\\');
            } else {
                linha.append(barras, '\\');
            }
            barras = 0;
            linha += c;
        }
        // Our closing quote follows, so a quoted argument ending in one backslash gets two;
        // otherwise that quote would be escaped.
        linha.append(entre_aspas ? barras * 2 : barras, '\\');
        if (entre_aspas) linha += '"';
    }
    return linha;
}

std::string mensagem_tempo_limite(const std::string& programa, std::chrono::milliseconds tempo_limite) {
    // to_string gives six decimals: 2500 ms is "2.500000", trimmed to "2.5", while 2000 ms leaves
    // "2." and then loses the point.
    std::string segundos = std::to_string(static_cast<double>(tempo_limite.count()) / 1000.0);
    segundos.erase(segundos.find_last_not_of('0') + 1);
    if (!segundos.empty() && segundos.back() == '.') segundos.pop_back();
    return "O comando '" + programa + "' passou do tempo limite de " + segundos + " s";
}

std::optional<std::string> tirar_linha(std::string& buffer, bool fim) {
    if (const auto quebra = buffer.find('\n'); quebra != std::string::npos) {
        std::string linha = buffer.substr(0, quebra);
        buffer.erase(0, quebra + 1);
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        return linha;
    }
    if (!fim || buffer.empty()) return std::nullopt;
    std::string linha = std::move(buffer);
    // A moved-from string has unspecified content, and leftovers would come back as another line.
    buffer.clear();
    return linha;
}

}  // namespace plataforma
