#pragma once
// Hidden child processes: the command runner and the PowerShell bridge.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// (exit code, standard output followed by standard error). Exit code -1 with
// the error's message when the program cannot start or overruns its time-out.
using ResultadoComando = std::pair<int, std::string>;

// Runs `cmd` (program first, no shell in between) without a window, waiting at
// most `timeout` seconds; output decoded as `encoding` ("cp850" or "utf-8"),
// undecodable bytes dropped, CR LF and lone CR made LF. An argument holding a
// NUL, or an unknown encoding, throws std::invalid_argument.
ResultadoComando rodar(const std::vector<std::string>& cmd, double timeout = 60, const std::string& encoding = "cp850");

// Runs a PowerShell script without profile, UTF-8 output, progress silenced.
ResultadoComando powershell(const std::string& script, double timeout = 60);

// Runs a pipeline converted to compact JSON; always a list (empty when there
// is no output or it does not read as JSON).
Json powershell_json(const std::string& script, double timeout = 60);

// The same pipeline for a caller that must tell "nothing found" from "could
// not ask": any error stops the script, and the answer is none when
// PowerShell did not start, overran its time, failed, or printed something
// that is not JSON; an empty list when the pipeline gave nothing.
std::optional<Json> powershell_consulta(const std::string& script, double timeout = 60);

// Reads the JSON that PowerShell printed; the parser behind powershell_json.
Json ler_json_powershell(const std::string& texto);

// Decodes bytes in the named encoding, dropping what does not decode, and
// turns every CR LF and lone CR into LF.
std::string decodificar(const std::string& bytes, const std::string& encoding);

}  // namespace backend
