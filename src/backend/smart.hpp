#pragma once
// SMART health of one disk through smartctl (smartmontools), read from its
// JSON report.
#include <map>
#include <optional>
#include <set>
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// Portuguese names of the ATA attributes, by id.
extern const std::map<int, std::string> NOMES_SMART;

// Attributes whose non-zero raw value is a warning.
extern const std::set<int> CRITICOS;

// Full path of smartctl: on the search path, else in its usual install
// folders on Windows; none when it is not installed.
std::optional<std::string> achar_smartctl();

// The JSON report in smartctl's output (from its first "{"); none when there
// is no readable report.
std::optional<Json> ler_relatorio_smart(const std::string& saida);

// The page's view of one report: identity, counters, one row per attribute
// (ATA) or health-log field (NVMe), warnings and the verdict "Bom",
// "Atenção" or "Ruim".
Json analisar_smart(const Json& d);

// Reads Windows disk `numero` (a number or text holding one; anything else
// throws std::invalid_argument). {ok false, erro "smartctl"} without the tool;
// {ok false, erro <admin message>} when its output holds no report, or a
// report with nothing read from the disk (the tool could not open it).
Json smart_detalhado(const Json& numero);

// Opens a console that installs smartmontools with winget.
bool instalar_smartmontools();

}  // namespace backend
