#pragma once
// Programs to install on a fresh Windows, from a fixed catalogue, through the
// Windows Package Manager (winget) in one visible console.
#include <string>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"

namespace turbo {

struct AppPos {
    std::string id;    // the winget package id
    std::string nome;  // what the user sees
};

struct GrupoPos {
    std::string grupo;
    std::vector<AppPos> apps;
};

// The 6 groups and 21 programs, in the order every listing follows.
extern const std::vector<GrupoPos> APPS_POS;

// Whether winget's listing holds `id` as a whole package id, letter case
// aside: "Foo.Bar" is not found inside "Foo.Bar.Extra" or "Foo.Bar2".
bool _id_na_lista(const std::string& listagem, const std::string& id);

// {winget, grupos: [{grupo, apps: [{id, nome, instalado}]}]}. Every program is
// listed; `instalado` is false throughout when winget is missing or its
// listing fails (it may take up to 90 s).
Json pos_lista();

// Installs the catalogue ids among `ids` (a list; anything else in it is
// dropped), in the order given and repeats included, one after the other in
// one console. False, with nothing started, when none is left or off Windows.
bool pos_instalar(const Json& ids);

}  // namespace turbo
