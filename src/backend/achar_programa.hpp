#pragma once
#include <optional>
#include <string>

namespace backend {

// Finds a program by name as a command shell does: on Windows in the current
// folder and then each folder of PATH, trying each extension of PATHEXT; on
// other systems in each folder of PATH, executable files only. The full
// path, or none. Starts nothing.
std::optional<std::string> achar_programa(const std::string& nome);

}  // namespace backend
