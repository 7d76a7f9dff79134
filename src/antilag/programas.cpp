/*
 * Lists programs with internet connections or large memory use, and raises the priority of
 * processes by name. Both listings merge processes under their lowercased name, sort with a stable
 * sort, cut to a maximum and return JSON. The first adds up connections and I/O over the processes
 * of a name, while the second takes one process to stand for it. The priority call matches names
 * in the same lowercased form, so a name from either list finds its processes whatever their
 * letter case.
 */
#include "antilag/programas.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace antilag {

namespace {

constexpr std::size_t MAX_PROGRAMAS = 25;
constexpr std::size_t MAX_CANDIDATOS = 20;
// In bytes: 157,286,400. A process of exactly this size still qualifies.
constexpr std::uint64_t MEMORIA_MINIMA = 150ull * 1024 * 1024;

// This machine itself, or no address at all: not a connection to the internet.
bool local(const std::string& remoto) {
    return remoto.starts_with("127.") || remoto.starts_with("::1") || remoto.starts_with("0.") || remoto == "::";
}

}  // namespace

Json apps_na_internet() {
    auto& sis = *plataforma::atual().sistema;
    std::vector<plataforma::ConexaoRede> soquetes;
    try {
        soquetes = sis.conexoes();
    } catch (const plataforma::ErroSistema&) {
        // Without the rights or the table, there is nothing to show.
    }

    std::vector<std::uint32_t> pids;
    std::vector<int> contagem;
    // Maps a pid to its index in `pids` and `contagem`, which grow together and so stay aligned.
    std::unordered_map<std::uint32_t, std::size_t> posicao;
    for (const auto& s : soquetes) {
        if (s.pid == 0 || s.remoto.empty() || local(s.remoto)) continue;
        const auto [it, novo] = posicao.try_emplace(s.pid, pids.size());
        if (novo) {
            pids.push_back(s.pid);
            contagem.push_back(0);
        }
        ++contagem[it->second];
    }

    struct Grupo {
        std::string nome;
        std::string chave;
        int conexoes = 0;
        std::uint64_t io = 0;
    };
    std::vector<Grupo> grupos;
    std::unordered_map<std::string, std::size_t> grupo_de;
    // Results are matched to `pids` by index, which is why `contagem[i]` below belongs to the same
    // process.
    const auto lidos = sis.ler_io(pids);
    for (std::size_t i = 0; i < pids.size() && i < lidos.size(); ++i) {
        if (!lidos[i]) continue;  // ended or closed to us: left out with its connections
        std::string chave = backend::minusculas_unicode(lidos[i]->nome);
        const auto [it, novo] = grupo_de.try_emplace(chave, grupos.size());
        // The group shows the spelling of the first process read under that name; later ones add
        // to its totals.
        if (novo) grupos.push_back(Grupo{lidos[i]->nome, std::move(chave)});
        Grupo& g = grupos[it->second];
        g.conexoes += contagem[i];
        // Without I/O counters the process still counts its connections and adds nothing to `io`.
        if (const auto& io = lidos[i]->io) g.io += io->lidos + io->escritos + io->outros;
    }
    // Ties keep the order in which the programs first appeared among the sockets.
    std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.conexoes > b.conexoes; });
    if (grupos.size() > MAX_PROGRAMAS) grupos.resize(MAX_PROGRAMAS);

    Json lista = Json::array();
    for (const auto& g : grupos)
        lista.push_back({{"nome", g.nome}, {"conexoes", g.conexoes}, {"io", g.io}, {"protegido", backend::protegido(g.chave)}});
    return lista;
}

Json processos_para_prioridade() {
    auto processos = plataforma::atual().sistema->memorias();
    // Ordering by pid settles who represents a name: the lowest pid that is large enough. With pid
    // 400 at 200 MiB and pid 900 at 300 MiB, the entry shows 200 MiB, not the sum.
    std::stable_sort(processos.begin(), processos.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });

    struct Candidato {
        std::string nome;
        std::uint64_t mem;
    };
    std::vector<Candidato> candidatos;
    std::unordered_set<std::string> tomados;
    for (auto& p : processos) {
        if (p.nome.empty()) continue;
        std::string chave = backend::minusculas_unicode(p.nome);
        if (backend::protegido(chave) || tomados.count(chave)) continue;
        // An unknown memory size counts as 0, so the process is left out below.
        const std::uint64_t mem = p.memoria.value_or(0);
        // Only a large process takes its name, so a small one cannot hide a later large one.
        if (mem < MEMORIA_MINIMA) continue;
        tomados.insert(std::move(chave));
        candidatos.push_back({std::move(p.nome), mem});
    }
    std::stable_sort(candidatos.begin(), candidatos.end(), [](const auto& a, const auto& b) { return a.mem > b.mem; });
    if (candidatos.size() > MAX_CANDIDATOS) candidatos.resize(MAX_CANDIDATOS);

    Json lista = Json::array();
    for (const auto& c : candidatos) lista.push_back({{"nome", c.nome}, {"mem", c.mem}});
    return lista;
}

Json prioridade_alta(const std::string& nome) {
    const std::string alvo = backend::minusculas_unicode(nome);
    auto& sis = *plataforma::atual().sistema;
    int feitos = 0, falhas = 0;
    for (const auto& p : sis.nomes_processos()) {
        if (backend::minusculas_unicode(p.nome) != alvo) continue;
        if (sis.elevar_prioridade(p.pid))
            ++feitos;
        else
            ++falhas;
    }
    // One success is enough for `ok`: three matches with one refused give true, 2 and 1. No match
    // gives false, 0 and 0.
    return {{"ok", feitos > 0}, {"feitos", feitos}, {"falhas", falhas}};
}

}  // namespace antilag
