#include "plataforma/pai_sem_elevacao.hpp"

#include <algorithm>
#include <cctype>

namespace plataforma {

namespace {

bool mesmo_nome(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

std::optional<std::size_t> shell_do_desktop(const std::vector<ProgramaDaSessao>& programas) {
    // One this process started has its rights and tells nothing of the desktop's.
    const auto desktop = std::find_if(programas.begin(), programas.end(), [](const ProgramaDaSessao& p) {
        return p.desktop && !p.descendente;
    });
    if (desktop == programas.end()) return std::nullopt;
    return static_cast<std::size_t>(desktop - programas.begin());
}

bool dono_do_desktop(std::uint32_t pid, std::optional<std::uint64_t> criado, std::uint32_t dono,
                     std::uint64_t lido) {
    // Strictly earlier: where creation times are only as fine as the clock's
    // tick, one created within the tick of the reading may have come after it.
    return dono != 0 && pid == dono && criado && *criado < lido;
}

EscolhaPai escolher_pai(Elevacao propria, const std::vector<ProgramaDaSessao>& programas,
                        const std::vector<std::string>& exceto,
                        const std::optional<ProgramaDaSessao>& desktop_antes, UsuarioDaSessao usuario) {
    if (propria == Elevacao::nenhuma) return {true, std::nullopt, Impedimento::nenhum};
    // Rights not read may be elevated ones, never to be handed on.
    if (propria == Elevacao::ilegivel) return {false, std::nullopt, Impedimento::sem_desktop};
    // Only the desktop's own shell tells who the user is: this account runs
    // programs here in any case (SYSTEM's, those this process started, or an
    // administrator's whose credentials elevated this one).
    const auto achado = shell_do_desktop(programas);
    const ProgramaDaSessao* desktop = achado ? &programas[*achado] : desktop_antes ? &*desktop_antes : nullptr;
    if (desktop) {
        if (!desktop->da_conta) return {false, std::nullopt, Impedimento::outra_conta};
        if (propria == Elevacao::unica) {
            if (desktop->elevado) return {true, std::nullopt, Impedimento::nenhum};
            return {false, std::nullopt, Impedimento::sem_programa_livre};
        }
    } else {
        // No shell runs (Explorer ended or crashed): the user signed in to
        // the session is the desktop's.
        if (usuario == UsuarioDaSessao::ilegivel) return {false, std::nullopt, Impedimento::sem_desktop};
        if (usuario == UsuarioDaSessao::outra) return {false, std::nullopt, Impedimento::outra_conta};
        if (propria == Elevacao::unica) return {true, std::nullopt, Impedimento::nenhum};
    }
    bool da_conta_sem_elevacao = false;
    std::optional<std::size_t> acima;  // the first that will do above the desktop's level
    for (std::size_t i = 0; i < programas.size(); ++i) {
        const ProgramaDaSessao& p = programas[i];
        if (!p.da_conta || !p.sem_elevacao) continue;
        // One left out still shows that the account runs unelevated here.
        da_conta_sem_elevacao = true;
        if (std::any_of(exceto.begin(), exceto.end(), [&](const std::string& n) { return mesmo_nome(n, p.nome); }))
            continue;
        // A system that cannot be asked about AppContainers has none. Below
        // medium integrity is a sandbox, where a desktop would not work.
        if (p.isolado.value_or(false) || p.restrito || p.em_job.value_or(true) || !p.aberto || p.falhou ||
            p.integridade < INTEGRIDADE_MEDIA)
            continue;
        if (p.integridade < INTEGRIDADE_ALTA) return {false, i, Impedimento::nenhum};
        if (!acima) acima = i;
    }
    if (acima) return {false, acima, Impedimento::nenhum};
    // The session's user being this account, none of its programs is
    // another's: they have all ended or none will do.
    return {false, std::nullopt,
            da_conta_sem_elevacao || !desktop ? Impedimento::sem_programa_livre : Impedimento::outra_conta};
}

}  // namespace plataforma
