// Program icons do not exist on Linux: games show their covers only.
#include "plataforma/icones.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {
class IconesLinux : public Icones {
public:
    bool salvar_png(const std::filesystem::path&, const std::filesystem::path&) override { return false; }
};
}  // namespace

Icones& nativo::icones() {
    static IconesLinux i;
    return i;
}

}  // namespace plataforma
