// The Epic launcher's installation manifests (*.item, JSON).
#include <fstream>

#include "comum.hpp"
#include "backend/lojas.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The launcher's folder holds one manifest; its text is the input.
    const auto pasta = fuzz::ambiente().pasta / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    std::filesystem::create_directories(pasta);
    std::ofstream(pasta / "jogo.item") << "{}";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    fuzz::ambiente().ambiente.conteudo = fuzz::texto(dados, tamanho);
    (void)backend::jogos_epic();
    return 0;
}
