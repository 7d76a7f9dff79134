#pragma once
// Short texts made at random from a few pieces, to compare a reader with the
// pattern that describes it on inputs no one would think of writing.
#include <random>
#include <string>
#include <vector>

namespace apoio {

// `quantos` texts of up to `max_pecas` pieces each, the same on every run.
inline std::vector<std::string> textos_de_pecas(const std::vector<std::string>& pecas, std::size_t quantos,
                                                std::size_t max_pecas) {
    std::mt19937 sorte(20240519);
    std::vector<std::string> textos(quantos);
    for (auto& t : textos) {
        const std::size_t n = sorte() % (max_pecas + 1);
        for (std::size_t i = 0; i < n; ++i) t += pecas[sorte() % pecas.size()];
    }
    return textos;
}

// `quantos` copies of the `bases`, in turn, each with up to `max_mudancas`
// characters replaced by, or added from, `letras`, or taken away; the same on
// every run.
inline std::vector<std::string> textos_mudados(const std::vector<std::string>& bases, const std::string& letras,
                                               std::size_t quantos, unsigned max_mudancas) {
    std::mt19937 sorte(20240520);
    std::vector<std::string> textos;
    for (std::size_t n = 0; n < quantos; ++n) {
        std::string t = bases[n % bases.size()];
        for (unsigned k = sorte() % (max_mudancas + 1); k > 0 && !t.empty(); --k) {
            const std::size_t i = sorte() % t.size();
            const char c = letras[sorte() % letras.size()];
            switch (sorte() % 3) {
                case 0: t[i] = c; break;
                case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(i), c); break;
                default: t.erase(i, 1);
            }
        }
        textos.push_back(std::move(t));
    }
    return textos;
}

}  // namespace apoio
