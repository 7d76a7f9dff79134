#pragma once
// The web view's profile folders: one per run, under a base folder of the
// program's own, named after the process that uses it, so that a later run
// can tell the folders left by runs that ended (say by a crash) from those of
// a copy still running (say the elevated one while the first closes).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace plataforma::perfil {

// The base folder, in the user's temporary folder. Cleaning the temporary
// folders leaves it alone: the running window's profile lives there.
inline constexpr const char* PASTA_BASE = "Korvana-WebView2";

struct Dono {
    std::uint32_t pid = 0;
    std::uint64_t inicio = 0;  // the process's start time, in the system's own units
    bool operator==(const Dono&) const = default;
};

// "<pid>-<start time, 16 lower-case hex digits>".
std::string nome(const Dono& dono);

// The owner a folder name stands for; nullopt for any other name.
std::optional<Dono> dono(const std::string& nome);

// Removes every folder in `base` whose name stands for a process that
// `vivo` says no longer runs, and nothing else: never through a link or
// junction, whether it stands in `base` or inside such a folder. Folders
// still in use, or that cannot be removed, stay for a later sweep. Gives how
// many went.
int varrer(const std::filesystem::path& base, const std::function<bool(const Dono&)>& vivo);

}  // namespace plataforma::perfil
