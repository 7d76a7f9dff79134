#pragma once
// Programs that hold internet connections, heavy programs worth favouring,
// and raising every process of a name to high priority.
#include <string>

#include "plataforma/json.hpp"

namespace antilag {

// Programs with connections to other machines, one per name (letter case
// aside), most connections first, at most 25: {nome, conexoes, io, protegido}.
// A socket listing the system refuses gives an empty list.
Json apps_na_internet();

// Programs with at least 150 MiB resident, one per name, largest first, at
// most 20, none of the protected system processes: {nome, mem}.
Json processos_para_prioridade();

// Gives every process of that name (letter case aside) high priority:
// {ok, feitos, falhas}. Every process of the name is tried, protected or not;
// what the system refuses is counted in `falhas`.
Json prioridade_alta(const std::string& nome);

}  // namespace antilag
