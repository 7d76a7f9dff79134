#pragma once
// A folder opened on itself rather than named by its path each time: what is
// done in it stays in it, even if a program swaps a link in for its path
// meanwhile. One implementation per system.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

class PastaAberta {
public:
    virtual ~PastaAberta() = default;

    // The names of its entries (UTF-8); nullopt when they cannot be read.
    virtual std::optional<std::vector<std::string>> nomes() = 0;

    // Its entry `nome` opened, when that is a folder of its own, as the
    // opened entry itself says: never a link or junction followed. Null for
    // anything else, or when it cannot be opened. Opened so, it is one to be
    // emptied: removing its entries goes past its being read-only.
    virtual std::unique_ptr<PastaAberta> abrir(const std::string& nome) = 0;

    // The same, for a folder only walked, not emptied (the one a sweep picks
    // folders from): removing its entries never changes the folder itself,
    // and where it refuses them, they stay.
    virtual std::unique_ptr<PastaAberta> abrir_intacta(const std::string& nome) = 0;

    // Removes its entry `nome` when that is not a folder of its own: a file,
    // or a link itself (never what it points at, and nothing where the link
    // cannot be opened as itself), read-only or not.
    virtual bool remover(const std::string& nome) = 0;

    // Removes its entry `nome`, the empty folder `aberta` opened from it,
    // read-only or not.
    virtual bool remover_pasta(const std::string& nome, PastaAberta& aberta) = 0;
};

// The folder at `caminho`, reached as the path says; null when it is not a
// folder or cannot be opened.
std::unique_ptr<PastaAberta> abrir_pasta(const std::filesystem::path& caminho);

}  // namespace plataforma
