/*
 * Resolves a program name to a full path by testing files on disk. achar_programa splits PATH into
 * folders with separar, builds the candidate file names for the system, and returns the first
 * combination that executavel accepts.
 */
#include "backend/achar_programa.hpp"

#include <filesystem>
#include <vector>

#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace fs = std::filesystem;

namespace {

// Drops empty parts and one pair of surrounding quotes: "C:\A B";;C:\D gives C:\A B and C:\D.
std::vector<std::string> separar(const std::string& texto, char separador) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    for (;;) {
        const size_t fim = texto.find(separador, inicio);
        std::string parte = texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        if (parte.size() >= 2 && parte.front() == '"' && parte.back() == '"') parte = parte.substr(1, parte.size() - 2);
        if (!parte.empty()) partes.push_back(std::move(parte));
        if (fim == std::string::npos) return partes;
        inicio = fim + 1;
    }
}

// The error_code form keeps an unreadable folder from throwing; it just counts as no match.
bool executavel(const fs::path& p, bool windows) {
    std::error_code ec;
    const auto estado = fs::status(p, ec);
    if (ec || !fs::is_regular_file(estado)) return false;
    if (windows) return true;
    using fs::perms;
    return (estado.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

}  // namespace

std::optional<std::string> achar_programa(const std::string& nome) {
    if (nome.empty()) return std::nullopt;
    auto& ambiente = *plataforma::atual().ambiente;
    const bool windows = WINDOWS();
    const std::string caminho = ambiente.variavel("PATH").value_or("");

    std::vector<fs::path> pastas;
    // Relative entries such as "." are dropped, since they would resolve against the current
    // folder.
    for (const auto& p : separar(caminho, windows ? ';' : ':'))
        if (const fs::path pasta = plataforma::caminho(p); pasta.is_absolute()) pastas.push_back(pasta);

    std::vector<std::string> nomes;
    if (windows) {
        auto extensoes = separar(ambiente.variavel("PATHEXT").value_or(""), ';');
        if (extensoes.empty()) extensoes = {".COM", ".EXE", ".BAT", ".CMD"};
        const std::string minusculo = minusculas_unicode(nome);
        bool tem_extensao = false;
        for (const auto& e : extensoes) tem_extensao = tem_extensao || minusculo.ends_with(minusculas_unicode(e));
        // A name with a known extension is tried as it stands first; "winget" alone is tried only
        // with extensions added.
        if (tem_extensao) nomes.push_back(nome);
        for (const auto& e : extensoes) nomes.push_back(nome + e);
    } else {
        nomes.push_back(nome);
    }

    // Folders are the outer loop, so x.EXE in the first folder wins over x.COM in the second.
    for (const auto& pasta : pastas)
        for (const auto& n : nomes)
            if (const fs::path p = pasta / plataforma::caminho(n); executavel(p, windows)) return plataforma::utf8(p);
    return std::nullopt;
}

}  // namespace backend
