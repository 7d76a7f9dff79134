#include "plataforma/arvore.hpp"

#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"

namespace plataforma {

namespace fs = std::filesystem;

bool pasta_propria(const fs::path& caminho) {
    std::error_code erro;
    return !nativa().ambiente->e_ligacao(caminho) && fs::is_directory(fs::symlink_status(caminho, erro)) && !erro;
}

namespace {

bool apagar_conteudo(const fs::path& pasta) {
    std::error_code erro;
    std::vector<fs::path> itens;
    for (fs::directory_iterator it(pasta, erro), fim; !erro && it != fim; it.increment(erro))
        itens.push_back(it->path());
    bool tudo = !erro;
    for (const auto& item : itens) {
        if (pasta_propria(item)) tudo = apagar_conteudo(item) && tudo;
        // A link goes as a link: removing one never touches its target.
        std::error_code e;
        tudo = fs::remove(item, e) && !e && tudo;
    }
    return tudo;
}

}  // namespace

bool apagar_arvore(const fs::path& pasta) {
    if (!pasta_propria(pasta)) return false;
    const bool conteudo = apagar_conteudo(pasta);
    std::error_code erro;
    return fs::remove(pasta, erro) && !erro && conteudo;
}

}  // namespace plataforma
