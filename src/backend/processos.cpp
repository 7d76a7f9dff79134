/*
 * Groups running processes by name for display, ends programs by name and trims process memory,
 * all through the platform's system interface. Names are matched in lower case, and the same
 * protected list both marks groups in the listing and stops a request to end one. Nothing is kept
 * between calls: each takes its own fresh view of the system.
 */
#include "backend/processos.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "backend/aparar.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace backend {

namespace {
constexpr std::chrono::seconds ESPERA_ENCERRAR{4};
}  // namespace

Json processos(int limite) {
    auto& sis = *plataforma::atual().sistema;
    struct Grupo {
        std::string nome;
        std::string chave;
        std::uint64_t mem = 0;
        int qtd = 0;
        double cpu = 0;
    };
    std::vector<Grupo> grupos;
    std::unordered_map<std::string, std::size_t> indice;
    for (auto& p : sis.processos()) {
        std::string nome = aparar(p.nome);
        if (nome.empty() || !p.memoria) continue;
        std::string chave = minusculas_unicode(nome);
        // The map holds positions, not pointers, because `grupos` may reallocate as it grows.
        // `chave` is copied in as the key here, so moving it into the group below is harmless.
        auto [it, novo] = indice.try_emplace(chave, grupos.size());
        if (novo) grupos.push_back(Grupo{std::move(nome), std::move(chave)});
        Grupo& g = grupos[it->second];
        g.mem += *p.memoria;
        g.qtd += 1;
        g.cpu += p.cpu;
    }
    // At least 1, as it divides the summed CPU: with 8 logical processors, a group total of 200 is
    // shown as 25.
    const int nthreads = std::max(1, sis.nucleos_logicos().value_or(1));

    std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.mem > b.mem; });
    // A negative limit gives an empty list; one above the group count keeps them all.
    grupos.resize(std::min(grupos.size(), static_cast<std::size_t>(std::max(0, limite))));

    Json lista = Json::array();
    for (const Grupo& g : grupos)
        lista.push_back({{"nome", g.nome},
                         {"mem", g.mem},
                         {"qtd", g.qtd},
                         {"cpu", plataforma::arredondar1(g.cpu / nthreads)},
                         {"protegido", protegido(g.chave)}});
    return lista;
}

Json encerrar(const std::string& nome) {
    const std::string alvo = minusculas_unicode(nome);
    // `ok` is a count of ended processes here, not a success flag.
    if (protegido(alvo)) return {{"ok", 0}, {"falhas", 0}, {"protegido", true}};

    const auto& p = plataforma::atual();
    auto& sis = *p.sistema;
    const std::uint32_t eu = p.ambiente->pid();
    std::vector<std::uint32_t> alvos;
    for (const auto& proc : sis.nomes_processos())
        if (proc.pid != eu && minusculas_unicode(proc.nome) == alvo) alvos.push_back(proc.pid);

    int falhas = 0;
    if (!alvos.empty()) {
        // A target already gone or refusing the request is dealt with by the forced end.
        for (const auto pid : alvos) sis.sinalizar(pid, plataforma::Sinal::terminar);
        // Whatever `esperar` returns is killed, and only a refused kill is a failure: 3 targets
        // with 1 refusing give ok 2, falhas 1.
        for (const auto pid : sis.esperar(alvos, ESPERA_ENCERRAR))
            if (!sis.sinalizar(pid, plataforma::Sinal::matar)) ++falhas;
    }
    return {{"ok", static_cast<int>(alvos.size()) - falhas}, {"falhas", falhas}, {"protegido", false}};
}

Json liberar_ram() {
    if (!WINDOWS()) return {{"liberado", 0}};
    const auto& p = plataforma::atual();
    auto& sis = *p.sistema;
    const std::uint64_t antes = sis.memoria().disponivel;
    for (const auto pid : sis.pids()) sis.aparar_memoria(pid);
    p.relogio->dormir(std::chrono::seconds(1));
    const std::uint64_t depois = sis.memoria().disponivel;
    // The values are unsigned, so a drop in available memory would wrap to a huge number without
    // this test.
    return {{"liberado", depois > antes ? depois - antes : 0}};
}

}  // namespace backend
