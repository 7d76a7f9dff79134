#pragma once
// The frame-time tool PresentMon: the copy kept in the data folder.
#include <filesystem>
#include <string>

namespace turbo {

// The folder "bin" in the data folder, where the tool is kept. Not created here.
std::filesystem::path PASTA_BIN();

// Whether a file name is a release of the tool: PresentMon-<version>-x64.exe,
// the version being digits and points (letter case ignored, as Windows does).
bool nome_presentmon(const std::string& nome);

// Orders two version texts by their numbers ("1.10.0" after "1.9.0"); a
// missing part counts 0. Negative, zero or positive, as strcmp.
int comparar_versoes(const std::string& a, const std::string& b);

// The full path of the copy to run: of the releases in PASTA_BIN, the newest
// version. Empty when there is none.
std::string presentmon_caminho();

}  // namespace turbo
