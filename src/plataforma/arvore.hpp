#pragma once
// Removing a folder tree without ever following a link out of it.
#include <filesystem>

namespace plataforma {

// Whether `caminho` is a folder itself, not a link to one (nor, on Windows,
// a junction, which some standard libraries never report as a link).
bool pasta_propria(const std::filesystem::path& caminho);

// Deletes everything it can below `pasta`, then `pasta` itself once empty. A
// link met inside (a symbolic link, or on Windows a junction or any other
// reparse point) is removed itself, never what it points at; a `pasta` that
// is itself a link is left alone. What cannot go stays. True when the whole
// tree went.
bool apagar_arvore(const std::filesystem::path& pasta);

}  // namespace plataforma
