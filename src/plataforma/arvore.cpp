#include "plataforma/arvore.hpp"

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

// Empties the folder `pasta`, entry `nome` of `mae`, then removes it,
// working only through what is held open. `caminho` only names it.
bool apagar_pasta(PastaAberta& mae, const std::string& nome, PastaAberta& pasta, const fs::path& caminho,
                  const AoAbrirPasta& ao_abrir) {
    if (ao_abrir) ao_abrir(caminho);
    const auto nomes = pasta.nomes();
    if (!nomes) return false;
    bool tudo = true;
    for (const auto& item : *nomes) {
        if (auto filha = pasta.abrir(item))
            tudo = apagar_pasta(pasta, item, *filha, caminho / plataforma::caminho(item), ao_abrir) && tudo;
        else
            tudo = pasta.remover(item) && tudo;
    }
    return tudo && mae.remover_pasta(nome, pasta);
}

// The folder of its own at `caminho`, opened from its parent (held open
// too, to remove it from); no `pasta` for a link or anything else.
struct Propria {
    std::unique_ptr<PastaAberta> mae, pasta;
    std::string nome;
};

Propria abrir_propria(const fs::path& caminho) {
    std::error_code erro;
    fs::path absoluto = fs::absolute(caminho, erro);
    if (erro) return {};
    if (!absoluto.has_filename()) absoluto = absoluto.parent_path();  // a trailing separator
    Propria r;
    r.nome = utf8(absoluto.filename());
    if (r.nome.empty() || r.nome == "." || r.nome == "..") return {};
    r.mae = abrir_pasta(absoluto.parent_path());
    if (r.mae) r.pasta = r.mae->abrir(r.nome);
    return r;
}

}  // namespace

bool apagar_arvore(const fs::path& pasta, const AoAbrirPasta& ao_abrir) {
    const Propria p = abrir_propria(pasta);
    if (!p.pasta) return false;
    return apagar_pasta(*p.mae, p.nome, *p.pasta, pasta, ao_abrir);
}

int apagar_pastas(const fs::path& base, const std::function<bool(const std::string&)>& escolher,
                  const AoAbrirPasta& ao_abrir) {
    const Propria p = abrir_propria(base);
    if (!p.pasta) return 0;
    PastaAberta& aberta = *p.pasta;
    const auto nomes = aberta.nomes();
    if (!nomes) return 0;
    int removidas = 0;
    for (const auto& nome : *nomes) {
        const auto pasta = aberta.abrir(nome);
        if (!pasta || !escolher(nome)) continue;  // a file or a link named like one is not asked about
        if (apagar_pasta(aberta, nome, *pasta, base / caminho(nome), ao_abrir)) ++removidas;
    }
    return removidas;
}

}  // namespace plataforma
