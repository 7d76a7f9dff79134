#pragma once
#include <string>

namespace backend {

// Whether the program runs elevated; false when the check fails.
bool is_admin();

// Opens a file, program, link or settings page with the shell's default
// action. False when not on Windows; the shell's refusal throws with its message.
bool abrir(const std::string& alvo);

}  // namespace backend
