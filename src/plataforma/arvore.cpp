#include "plataforma/arvore.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/pasta_aberta.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace plataforma {

namespace fs = std::filesystem;

bool pasta_propria(const fs::path& caminho) {
    std::error_code erro;
    return !nativa().ambiente->e_ligacao(caminho) && fs::is_directory(fs::symlink_status(caminho, erro)) && !erro;
}

namespace {

// A folder the walk is inside: its entries as read on entering, and how far
// it has got through them.
struct Nivel {
    std::string nome;  // in the folder one level up
    std::unique_ptr<PastaAberta> pasta;
    fs::path caminho;  // only names it, for `ao_abrir`
    std::vector<std::string> nomes;
    std::size_t proximo = 0;
    bool tudo = true;  // everything in it so far went
};

// Empties the folder `pasta`, entry `nome` of `mae`, then removes it,
// working only through what is held open. A loop over levels held in a
// list, not a call per level: how deep a tree goes is up to whoever made it.
bool apagar_pasta(PastaAberta& mae, const std::string& nome, std::unique_ptr<PastaAberta> pasta,
                  const fs::path& caminho, const AoAbrirPasta& ao_abrir) {
    std::vector<Nivel> pilha;
    pilha.reserve(PROFUNDIDADE_MAXIMA + 1);
    auto entrar = [&](const std::string& n, std::unique_ptr<PastaAberta> p, fs::path c) {
        if (ao_abrir) ao_abrir(c);
        auto nomes = p->nomes();
        // Unreadable: nothing in it is touched, and it stays.
        pilha.push_back({n, std::move(p), std::move(c), nomes ? std::move(*nomes) : std::vector<std::string>{},
                         0, nomes.has_value()});
    };
    entrar(nome, std::move(pasta), caminho);
    for (;;) {
        Nivel& atual = pilha.back();
        if (atual.proximo < atual.nomes.size()) {
            const std::string item = atual.nomes[atual.proximo++];
            // At the deepest level a folder is not entered: `remover` refuses it.
            if (pilha.size() <= static_cast<std::size_t>(PROFUNDIDADE_MAXIMA))
                if (auto filha = atual.pasta->abrir(item)) {
                    entrar(item, std::move(filha),
                           ao_abrir ? atual.caminho / plataforma::caminho(item) : fs::path());
                    continue;
                }
            atual.tudo = atual.pasta->remover(item) && atual.tudo;
            continue;
        }
        // Its handle closes before the folder above is removed in turn.
        const Nivel feito = std::move(atual);
        pilha.pop_back();
        PastaAberta& acima = pilha.empty() ? mae : *pilha.back().pasta;
        const bool foi = feito.tudo && acima.remover_pasta(feito.nome, *feito.pasta);
        if (pilha.empty()) return foi;
        pilha.back().tudo = foi && pilha.back().tudo;
    }
}

// The folder of its own at `caminho`, opened from its parent (held open
// too, to remove it from); no `pasta` for a link or anything else. Opened
// to be emptied, or, not `da_arvore`, only walked.
struct Propria {
    std::unique_ptr<PastaAberta> mae, pasta;
    std::string nome;
};

Propria abrir_propria(const fs::path& caminho, bool da_arvore) {
    std::error_code erro;
    fs::path absoluto = fs::absolute(caminho, erro);
    if (erro) return {};
    if (!absoluto.has_filename()) absoluto = absoluto.parent_path();  // a trailing separator
    Propria r;
    r.nome = utf8(absoluto.filename());
    if (r.nome.empty() || r.nome == "." || r.nome == "..") return {};
    r.mae = abrir_pasta(absoluto.parent_path());
    if (r.mae) r.pasta = da_arvore ? r.mae->abrir(r.nome) : r.mae->abrir_intacta(r.nome);
    return r;
}

}  // namespace

bool apagar_arvore(const fs::path& pasta, const AoAbrirPasta& ao_abrir) {
    Propria p = abrir_propria(pasta, true);
    if (!p.pasta) return false;
    return apagar_pasta(*p.mae, p.nome, std::move(p.pasta), pasta, ao_abrir);
}

int apagar_pastas(const fs::path& base, const std::function<bool(const std::string&)>& escolher,
                  const AoAbrirPasta& ao_abrir) {
    // The base holds what is picked, and is no part of it.
    const Propria p = abrir_propria(base, false);
    if (!p.pasta) return 0;
    PastaAberta& aberta = *p.pasta;
    const auto nomes = aberta.nomes();
    if (!nomes) return 0;
    int removidas = 0;
    for (const auto& nome : *nomes) {
        if (!escolher(nome)) continue;
        auto pasta = aberta.abrir(nome);
        if (!pasta) continue;  // a file or a link named like one
        if (apagar_pasta(aberta, nome, std::move(pasta), base / caminho(nome), ao_abrir)) ++removidas;
    }
    return removidas;
}

}  // namespace plataforma
