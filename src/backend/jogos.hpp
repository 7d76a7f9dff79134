#pragma once
// The game library: the games that the Steam, Epic and Riot launchers know,
// plus the ones added by hand (settings `jogos`), less the ones the user
// removed (settings `jogos_ocultos`).
#include <optional>
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// Every game, sorted by lower-cased name (stable: Steam, Epic, Riot, then the
// games added by hand). A launcher whose files cannot be read is left out of
// this listing; a saved record that is not a readable game is passed over.
Json listar_jogos();

// Adds the file that starts a game as a game of "Meus jogos" and returns its
// record. Without a name, the file's name without its extension is used.
// Shortcuts (.lnk, .url) are kept to be opened by the shell.
Json adicionar_jogo(const std::string& caminho, const std::optional<std::string>& nome = std::nullopt);

// Deletes the game added by hand with this id, or else hides the id from
// every later listing. Always true.
bool remover_jogo(const std::string& jogo_id);

// The library's own record of the game with the record's `id` (hidden games
// included), or nothing when no game of the library has that id.
std::optional<Json> jogo_da_biblioteca(const Json& jogo);

// Starts a record of the library as it stands: `exe` with `args` in the
// folder of `exe`, else `abrir` through the shell. A failure to start throws
// with the system's message.
void iniciar_jogo(const Json& registro);

// Starts the library's own record of the game with the record's `id`: never
// what the record passed in says to run. False, with nothing started, when no
// game of the library has that id. A failure to start throws with the system's
// message.
bool abrir_jogo(const Json& jogo);

}  // namespace backend
