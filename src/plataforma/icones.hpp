#pragma once
#include <filesystem>

namespace plataforma {

// The icon that the system shows for a file (an executable's own icon).
class Icones {
public:
    virtual ~Icones() = default;

    // Writes the icon of `arquivo` as a PNG picture to `destino`, replacing it
    // in one step. False when the system gives no icon for the file or the
    // picture cannot be made; a partial picture is never left at `destino`.
    virtual bool salvar_png(const std::filesystem::path& arquivo, const std::filesystem::path& destino) = 0;
};

}  // namespace plataforma
