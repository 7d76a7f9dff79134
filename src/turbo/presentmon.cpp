#include "turbo/presentmon.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "backend/modulo.hpp"
#include "plataforma/texto.hpp"

namespace turbo {

namespace {

constexpr std::string_view PREFIXO = "presentmon-";
constexpr std::string_view SUFIXO = "-x64.exe";

std::string minusculas(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The version part of a release name; nullopt when the name is not one.
std::optional<std::string> versao_do_nome(const std::string& nome) {
    const std::string n = minusculas(nome);
    if (n.size() <= PREFIXO.size() + SUFIXO.size() || !n.starts_with(PREFIXO) || !n.ends_with(SUFIXO))
        return std::nullopt;
    std::string versao = nome.substr(PREFIXO.size(), nome.size() - PREFIXO.size() - SUFIXO.size());
    for (char c : versao)
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return versao;
}

std::vector<unsigned long long> numeros(const std::string& versao) {
    std::vector<unsigned long long> partes;
    unsigned long long atual = 0;
    bool algum = false;
    for (char c : versao) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Absurdly long numbers saturate rather than wrap.
            atual = atual > 1'000'000'000'000ULL ? atual : atual * 10 + static_cast<unsigned>(c - '0');
            algum = true;
        } else if (c == '.') {
            partes.push_back(atual);
            atual = 0;
            algum = false;
        }
    }
    if (algum || !partes.empty()) partes.push_back(atual);
    return partes;
}

}  // namespace

std::filesystem::path PASTA_BIN() { return backend::PASTA_DADOS() / "bin"; }

bool nome_presentmon(const std::string& nome) { return versao_do_nome(nome).has_value(); }

int comparar_versoes(const std::string& a, const std::string& b) {
    const auto x = numeros(a), y = numeros(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const auto u = i < x.size() ? x[i] : 0, v = i < y.size() ? y[i] : 0;
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

std::string presentmon_caminho() {
    std::error_code erro;
    std::filesystem::directory_iterator it(PASTA_BIN(), erro);
    if (erro) return "";
    std::optional<std::pair<std::string, std::filesystem::path>> melhor;  // (version, path)
    for (; it != std::filesystem::directory_iterator(); it.increment(erro)) {
        if (erro) break;
        const std::string nome = plataforma::utf8(it->path().filename());
        const auto versao = versao_do_nome(nome);
        if (!versao || !it->is_regular_file(erro)) continue;
        // Equal versions (names differing in case alone) fall back to name order.
        if (!melhor || comparar_versoes(*versao, melhor->first) > 0 ||
            (comparar_versoes(*versao, melhor->first) == 0 && it->path() > melhor->second))
            melhor.emplace(*versao, it->path());
    }
    return melhor ? plataforma::utf8(melhor->second) : "";
}

}  // namespace turbo
