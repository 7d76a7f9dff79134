#pragma once
// How an elevated process starts a program with the signed-in user's
// unelevated rights: under one of the user's own unelevated programs, whose
// token the new one takes as its parent's. Which one, or why none will do.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/shell.hpp"

namespace plataforma {

// This process's own rights.
enum class Elevacao {
    nenhuma,
    // The full half of a split token: the account's programs normally run
    // with the other, unelevated half.
    dividida,
    // Elevated with no unelevated half: an administrator where the system
    // does not split tokens, so the desktop runs so too; but also the
    // built-in Administrator's or SYSTEM's rights over another user's desktop.
    unica,
    // This process's own token could not be read: its rights may be elevated.
    ilegivel,
};

// Who is signed in to this process's session, as the session itself tells.
enum class UsuarioDaSessao {
    ilegivel,    // it could not be read, or no one is
    esta_conta,  // this process's account
    outra,       // another account
};

// Another program of this process's session, as far as it could be read.
struct ProgramaDaSessao {
    std::uint32_t pid = 0;
    std::string nome;             // its program's file name
    bool da_conta = false;        // its token's user is this process's
    bool sem_elevacao = false;    // the unelevated half of a split token
    bool elevado = false;         // its token is elevated (read for the account's own only)
    std::uint32_t integridade = 0;  // its integrity level (INTEGRIDADE_MEDIA for the desktop's programs)
    std::optional<bool> isolado;  // in an AppContainer; nullopt where the system has no such thing
    bool restrito = false;        // its token is a restricted one
    std::optional<bool> em_job;   // in a job; nullopt when that could not be read
    bool aberto = false;          // opened with the right to start a program under it
    bool desktop = false;         // it owned the desktop's shell window when that was read
    // Started by this process or by one of its own: it has this process's
    // rights (its web view's, say) and tells nothing of the desktop's.
    bool descendente = false;
    bool falhou = false;          // a start under it has already failed
};

inline constexpr std::uint32_t INTEGRIDADE_MEDIA = 0x2000;
inline constexpr std::uint32_t INTEGRIDADE_ALTA = 0x3000;

struct EscolhaPai {
    bool proprio = false;               // a plain start: this process's own rights are the desktop's
    std::optional<std::size_t> indice;  // otherwise the program to start under
    Impedimento impedimento = Impedimento::nenhum;
};

// Not elevated: a plain start. Elevated, only where the desktop's shell
// (the owner of its window, not this process's descendant) runs as this
// process's account: the user of the program started under, or of this
// process, is then the desktop's. On a split token: the first program that
// will do (the account's own, unelevated, at medium integrity or above,
// neither isolated, restricted nor in a job or in one that cannot be told,
// opened, not named in `exceto`, letter case aside, and not one a start has
// already failed under), one below high integrity, as the desktop's own,
// before any other; its unelevated token is the proof of the user's rights.
// On a single token: a plain start only where the desktop's shell runs
// elevated. `desktop_antes` is the desktop's shell as an earlier reading found
// it, for a reading that finds none (it was ended meanwhile, to be replaced).
// With no shell either way, `usuario` tells whose the desktop is: where it is
// this process's account, the same choice on a split token, and a plain start
// on a single one, where the account's desktop runs elevated too. Own rights
// that could not be read never give a plain start. Otherwise why no start
// will do.
EscolhaPai escolher_pai(Elevacao propria, const std::vector<ProgramaDaSessao>& programas,
                        const std::vector<std::string>& exceto,
                        const std::optional<ProgramaDaSessao>& desktop_antes = std::nullopt,
                        UsuarioDaSessao usuario = UsuarioDaSessao::ilegivel);

// The desktop's shell among `programas`, when there.
std::optional<std::size_t> shell_do_desktop(const std::vector<ProgramaDaSessao>& programas);

// Whether the program `pid`, created at `criado` (nullopt when that could not
// be read), is the one that owned the desktop's shell window when its owner
// was read as `dono`, the system's time being `lido` just before (both times
// in the same 100 ns units): one created since then has only taken the
// number of a shell that ended.
bool dono_do_desktop(std::uint32_t pid, std::optional<std::uint64_t> criado, std::uint32_t dono,
                     std::uint64_t lido);

}  // namespace plataforma
