#pragma once
// Programs that Windows starts at sign-in: the Run keys of the current user
// and of the machine, and the user's Startup folder. They are switched the way
// the Settings app does, through Explorer's StartupApproved values, so the
// entries themselves are never changed and every switch can be undone.
#include <string>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"
#include "plataforma/registro.hpp"

namespace backend {

inline constexpr const char* RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* APROV_RUN = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr const char* APROV_PASTA =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder";

// A key's values by name, in enumeration order.
using ValoresChave = std::vector<std::pair<std::string, plataforma::ValorRegistro>>;

// Every value of a key; empty when the key cannot be opened or there is no registry.
ValoresChave _valores(plataforma::Raiz raiz, const std::string& caminho);

// Whether the approval value `nome` (exact name) means on: missing, empty or
// not binary counts as on; otherwise the first byte 0, 2 or 6.
bool _ligado(const ValoresChave& aprovados, const std::string& nome);

// The file name of the program a command line starts, or empty text.
std::string _nome_exe(const std::string& cmd);

// Startup-item records {nome, cmd, exe, origem, chave, aprov, ligado}, sorted
// by the lower-case name; empty where there is no registry.
Json inicializacao();

// Switches one item on or off in its approval value. {ok:true}; or {ok:false,
// erro:"admin"} when Windows refuses for lack of rights, or the system's text.
// Only "hkcu"/"hklm" and "run"/"pasta" are taken; anything else is refused
// without writing.
Json alternar_inicio(const std::string& nome, const std::string& chave, const std::string& aprov, bool ligar);

}  // namespace backend
