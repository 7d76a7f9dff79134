#pragma once
#include <optional>
#include <string>

namespace backend {

// Finds a program by name in each folder of PATH: on Windows trying each
// extension of PATHEXT, on other systems executable files only. Never in the
// current folder, as a Windows command shell would: what is found may run
// elevated, and anything downloaded may lie there. The full path, or none.
// Starts nothing.
std::optional<std::string> achar_programa(const std::string& nome);

}  // namespace backend
