#pragma once
// Removing a folder tree without ever following a link out of it.
#include <filesystem>
#include <functional>
#include <string>

namespace plataforma {

// Whether `caminho` is a folder itself, not a link to one (nor, on Windows,
// a junction, which some standard libraries never report as a link).
bool pasta_propria(const std::filesystem::path& caminho);

// How deep the walk goes: folders more than this many levels below the one
// removed are never entered, so a tree that goes deeper stays and is reported
// as not removed. The browser's profiles go some ten levels down; anything far
// deeper was made by someone else, and the walk holds a folder open per level.
inline constexpr int PROFUNDIDADE_MAXIMA = 64;

// Told the path of each folder of the tree once the walk holds it open, before
// anything in it is removed.
using AoAbrirPasta = std::function<void(const std::filesystem::path&)>;

// Deletes everything it can below `pasta`, then `pasta` itself once empty. A
// link met inside (a symbolic link, or on Windows a junction or any other
// reparse point) is removed itself, never what it points at, or, where it
// cannot be opened as itself (a Unix link under Wine), left alone; a `pasta`
// that is itself a link is left alone. Each folder is walked through a handle
// on the folder itself, so a link swapped in for a folder's path meanwhile
// takes the walk nowhere. Read-only files and folders go too. What cannot go
// stays. True when the whole tree went.
bool apagar_arvore(const std::filesystem::path& pasta, const AoAbrirPasta& ao_abrir = {});

// In the folder `base` (itself a folder of its own, not a link), removes as
// apagar_arvore does each folder of its own whose name `escolher` picks, and
// nothing else. Each name is asked about before its entry is opened at all:
// what is not picked may be in use (another run's profile). How many went
// whole.
int apagar_pastas(const std::filesystem::path& base, const std::function<bool(const std::string&)>& escolher,
                  const AoAbrirPasta& ao_abrir = {});

}  // namespace plataforma
