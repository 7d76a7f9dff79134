#pragma once
// One registry value at a time, as the reversible settings changes need it:
// read whatever is there (to keep it), write a DWORD or delete (to put it back).
#include <optional>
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

// One value as an undo record keeps it: the integer of a DWORD value, the text
// of a string value, any other kind whole as {"tipo": n, "dados": ...} (bytes
// in hexadecimal); null when the key or the value is missing or cannot be
// read, and where there is no registry.
Json _ler_valor(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome);

// The value a whole form {"tipo": n, "dados": ...} stands for; none for any
// other data, or a form whose data do not fit its type.
std::optional<plataforma::ValorRegistro> _valor_da_forma(const Json& forma);

// Puts a kept value back with its own type, creating the key: an integer as a
// DWORD (one beyond a DWORD's range as a QWORD), a text as a string value, a
// list of texts as a multi-string value, bytes as binary data, the whole form
// as it was read; null deletes the value. False when the system refuses (no
// rights, no registry); data of none of these kinds throw std::invalid_argument.
bool _gravar_valor(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor);

}  // namespace backend
