#pragma once
// Visible consoles for long jobs the user should watch.
#include <string>

namespace backend {

// The text the console runs: sets the window title, runs `comando` (several
// commands joined with " & " by the caller), then prints the closing line.
std::string texto_console(const std::string& comando, const std::string& titulo);

// Opens a new console window running `comando` under `titulo` and leaves it
// open at a prompt; returns at once. The console starts in the system folder. `admin` asks Windows for elevation
// (false when the user declines). False and nothing started off Windows; a
// console that cannot be created throws the system's error.
bool abrir_console(const std::string& comando, const std::string& titulo, bool admin = false);

}  // namespace backend
