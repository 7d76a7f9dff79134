#pragma once
// The program's own folder and version label.
#include <filesystem>

namespace korvana {

inline constexpr const char* VERSAO = "PRO 1.1";

// Absolute path of the folder that holds the executable (where "ui" and the
// icon are). Set once at start-up, before any window or thread exists.
const std::filesystem::path& PASTA();
void definir_pasta(std::filesystem::path pasta);

}  // namespace korvana
