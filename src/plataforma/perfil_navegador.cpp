#include "plataforma/perfil_navegador.hpp"

#include <charconv>
#include <cstdio>

#include "plataforma/arvore.hpp"

namespace plataforma::perfil {

std::string nome(const Dono& dono) {
    char texto[40];
    std::snprintf(texto, sizeof texto, "%lu-%016llx", static_cast<unsigned long>(dono.pid),
                  static_cast<unsigned long long>(dono.inicio));
    return texto;
}

std::optional<Dono> dono(const std::string& nome) {
    const auto traco = nome.find('-');
    if (traco == std::string::npos || traco == 0 || nome.size() - traco - 1 != 16) return std::nullopt;
    const char* fim = nome.data() + nome.size();
    Dono d;
    auto [p, e] = std::from_chars(nome.data(), nome.data() + traco, d.pid);
    if (e != std::errc() || p != nome.data() + traco || (nome[0] == '0' && traco > 1)) return std::nullopt;
    for (const char* c = p + 1; c < fim; ++c)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return std::nullopt;
    auto [q, e2] = std::from_chars(p + 1, fim, d.inicio, 16);
    if (e2 != std::errc() || q != fim) return std::nullopt;
    return d;
}

int varrer(const std::filesystem::path& base, const std::function<bool(const Dono&)>& vivo) {
    // Any program of the user can write here, while an elevated run sweeps:
    // the sweep holds each folder open and works inside it (arvore.hpp), so a
    // link or junction, named like a profile or swapped in for one, is never
    // followed.
    return apagar_pastas(base, [&](const std::string& nome) {
        const auto d = dono(nome);
        return d && !vivo(*d);
    });
}

}  // namespace plataforma::perfil
