#pragma once
// The child program eco_args, built beside the test programs: where it is,
// and what its `eco` action printed back.
#include <string>
#include <vector>

namespace apoio {

// Full path of eco_args beside the running test program.
std::string ajudante_eco();

// The arguments that `eco` printed, decoded from its hex lines.
std::vector<std::string> ecoados(const std::string& saida);

}  // namespace apoio
