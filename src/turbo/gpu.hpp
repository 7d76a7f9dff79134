#pragma once
// GPU readings of an NVIDIA card through NVIDIA's command-line tool.
#include <optional>
#include <string>

#include "plataforma/json.hpp"

namespace turbo {

// The path of nvidia-smi, or nullopt. The fixed places where NVIDIA's driver
// installs it come first, the search path last, so that a program planted
// earlier in the path is not what an elevated program runs. On Windows only
// files ending in ".exe" count.
std::optional<std::string> nvidia_smi();

// One reading of the first card: {uso, temp, clock, vram_usada, vram_total,
// nome}, each number whole or null; null when there is no reading.
Json gpu_info();

// The reading in one line of the tool's CSV answer; null when it holds none.
Json ler_gpu(const std::string& saida);

}  // namespace turbo
