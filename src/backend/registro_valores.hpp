#pragma once
// One registry value at a time, as the reversible settings changes need it:
// read whatever is there (to keep it), write a DWORD or delete (to put it back).
#include <string>

#include "plataforma/json.hpp"
#include "plataforma/registro.hpp"

namespace backend {

// The data of one value in the form the registry holds it: a number for DWORD
// and QWORD, a string for string values (expandable ones unexpanded), a list of
// strings for multi-string values, binary for raw bytes. Null when the key or
// the value is missing or cannot be read, and where there is no registry.
Json _ler_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome);

// Writes `valor` as a DWORD (a boolean counts as 1 or 0), or deletes the value
// when `valor` is null; the key is created when missing, for deletions too.
// False when the system refuses (no rights, no registry); a deletion that finds
// nothing counts as done. A value that is not a whole number in 0..4294967295
// is the caller's mistake and throws std::invalid_argument.
bool _gravar_dword(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor);

}  // namespace backend
