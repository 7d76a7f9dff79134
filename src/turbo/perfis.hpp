#pragma once
// Per-game launch profiles, kept in the settings under "perfis" by game id:
// game mode on start, high priority, the fast GPU, no fullscreen optimisation,
// and the game's main executable, guessed when the user chose none.
#include <string>

#include "plataforma/json.hpp"

namespace turbo {

// Per-user settings of one executable, named by its full path.
inline constexpr const char* GPU_PREF = "Software\\Microsoft\\DirectX\\UserGpuPreferences";
inline constexpr const char* COMPAT = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";

// The profile of a game record: the stored one completed with defaults
// (modo_jogo from "jogo_com_modo", prioridade and gpu_alta true,
// sem_otimizacao_tela_cheia false); without a stored executable, `exe` is the
// guess and `exe_sugerido` whether there was one. Reads only. A record
// without a text `id` throws std::invalid_argument.
Json perfil_ler(const Json& jogo);

// Stores the five members of `perfil` (null when absent) under `jogo_id` and,
// on Windows, sets or clears the executable's GPU preference and
// fullscreen-optimisation flag, clearing those of an executable it replaces.
// True; {ok: false, erro} and nothing changed when `exe` is neither empty nor
// an absolute path ending in ".exe".
Json perfil_salvar(const std::string& jogo_id, const Json& perfil);

// The install folder of a Steam app from Steam's own files; empty when Steam,
// the app's manifest or its folder name cannot be found or is not fit for a path.
std::string pasta_steam(const std::string& appid);

// The game's main executable: one the record names, or the largest program in
// its Steam folder that is not an installer, crash reporter, launcher or
// anti-cheat service. Empty when there is no guess.
std::string sugerir_exe(const Json& jogo);

}  // namespace turbo
