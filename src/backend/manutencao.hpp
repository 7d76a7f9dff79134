#pragma once
// Small maintenance actions: driver problems, restore point, Explorer
// restart, scheduled shutdown, Windows tools and the NVIDIA application.
#include <string>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// Tool key -> what the shell opens for it.
extern const std::vector<std::pair<std::string, std::string>> FERRAMENTAS_WINDOWS;

// [{nome, codigo}] of the Plug and Play devices in error (empty when none);
// {ok false, erro: why} when the check could not run (off Windows, or the
// query failed), so that it never reads as "no device in trouble".
Json drivers_com_problema();

// {ok} or {ok false, erro}: "Só no Windows", "admin", the 24-hour limit or
// the System Protection message.
Json criar_ponto_restauracao();

// Ends the Explorer of this program's session, waits a second and starts it
// again with the signed-in user's unelevated rights: true. False off Windows.
// {ok false, erro: why} when this program runs elevated and no start with
// the user's rights can be made, Explorer then left running; and when it
// could not be started again, with how the user brings the desktop back.
// A failure to read the session escapes, before anything is ended.
Json reiniciar_explorer();

// Replaces any pending shutdown by one in `minutos` minutes (a number or text
// holding one; anything else throws std::invalid_argument before anything
// runs). Zero, negative, empty or null only cancels and gives true. False
// when the new schedule failed.
bool agendar_desligamento(const Json& minutos);

bool cancelar_desligamento();

// Opens the tool of `chave`; false for an unknown key or when the shell refuses.
bool abrir_ferramenta(const std::string& chave);

// Opens the NVIDIA App, else GeForce Experience; false when neither is installed.
bool abrir_nvidia();

}  // namespace backend
