#pragma once
// Game mode: a reversible switch into a gaming state. Switching on keeps what
// it is about to change in the settings (`modo_jogo`.`antes`); switching off
// puts every kept value back and deletes what did not exist before.
#include "plataforma/json.hpp"

namespace backend {

inline constexpr const char* REG_GAMEBAR = "Software\\Microsoft\\GameBar";
inline constexpr const char* REG_CAPTURA = "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
inline constexpr const char* REG_DVR = "System\\GameConfigStore";

// Applies the steps whose flag in `opcoes` is set (energia, game_mode,
// desligar_gravacao, fechar_apps, dns, liberar_ram), closing the programs named
// in `fechar_lista` but never a protected one. {ok: true, feito: [messages]}.
Json modo_jogo_ativar(const Json& opcoes, const Json& fechar_lista);

// Restores the power scheme and the registry values kept when switching on.
// {ok: true, feito: [messages]}.
Json modo_jogo_desativar();

}  // namespace backend
