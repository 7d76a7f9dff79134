#pragma once
// Power schemes through powercfg: which one is active, and switching to a
// high-performance one.
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// The first scheme GUID in `texto` (any letter case, kept as written), or null.
Json _achar_guid(const std::string& texto);

// Whether `texto` is exactly one scheme GUID, so that it can go to powercfg.
bool _guid_valido(const std::string& texto);

// The GUID of the active power scheme, or null when powercfg does not tell.
Json _plano_ativo();

// Activates High performance (PLANO_ALTO); where it is missing, activates a new
// copy of Ultimate Performance. The GUID activated, or null when none was.
Json _ativar_plano_desempenho();

}  // namespace backend
