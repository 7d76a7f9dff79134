#pragma once
// Starting a game from the library with its profile: game mode first when the
// profile asks for it, then the game, then a watcher that raises the game's
// process to high priority once it runs.
#include <string>

#include "plataforma/json.hpp"

namespace turbo {

// {ok: true, modo_jogo: the lines of game mode's start, or none}; {ok: false,
// erro, modo_jogo: none} when the library has no such game, which is looked up
// before anything else, so nothing is changed for it. Errors of the profile,
// of game mode and of the launch are not caught; what was done before the
// error stays (game mode that this call switched on stays on).
Json abrir_com_perfil(const Json& jogo);

// Looks for processes named as `exe` (its file name, letter case aside) at
// once and then every 3 seconds, until one pass raised at least one of them to
// high priority or `segundos` have passed. Raises nothing; never throws.
void _vigiar_prioridade(const std::string& exe, double segundos = 240);

// Watchers still running (they run on threads of their own).
int _vigias_ativas();

}  // namespace turbo
