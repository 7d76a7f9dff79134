#pragma once
// Preinstalled Store apps of a fixed catalogue: which are installed for the
// current user, and removing the chosen ones (for this user only; the Store
// can install them again). Nothing outside the catalogue is ever removed.
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace turbo {

struct AppRemovivel {
    std::string pacote;  // the package's Name as Windows reports it
    std::string nome;    // what the user sees
    bool recomendado;
};

// The 38 removable apps, in the order every listing follows.
extern const std::vector<AppRemovivel> BLOAT;

// The catalogue's apps installed for the current user, in catalogue order:
// {pacote, nome, recomendado, completos (the installed full package names)}.
// Empty off Windows or when the package query gives nothing.
Json debloat_lista();

// Removes each name that is a catalogue package (letter case aside) and made
// only of ASCII letters, digits, "_", "." and "-", one after the other:
// {removidos, falhas}, every name given landing in one of them, as received.
// A refused name runs nothing; the names reach PowerShell as data only.
Json debloat_remover(const std::vector<std::string>& pacotes);

}  // namespace turbo
