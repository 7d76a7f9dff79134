#pragma once
// The process list grouped by name, ending programs by name, and asking
// Windows to take back the idle memory of every program.
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// Groups of processes by lower-case name (nome, mem, qtd, cpu, protegido),
// heaviest first, at most `limite` of them.
Json processos(int limite = 40);

// Ends every process of that name but this program's own: a request first,
// then, after at most 4 seconds in all, a forced end. {ok, falhas, protegido}.
Json encerrar(const std::string& nome);

// Trims the working set of every process and tells how much memory became
// available: {liberado} in bytes, never below 0. Does nothing off Windows.
Json liberar_ram();

}  // namespace backend
