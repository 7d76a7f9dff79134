/*
 * Saves the running executable's icon as a PNG into a temporary folder, expecting a real image on
 * Windows and a refusal that leaves no file elsewhere.
 */
#include "plataforma/icones.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/nativos.hpp"

namespace {

// Only the Windows branch below calls this, hence maybe_unused for the other builds.
[[maybe_unused]] std::string ler(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(IconesNativos, IconeDoProgramaViraPng) {
    apoio::PastaTemporaria pasta;
    const auto destino = pasta / "icone.png";
    const bool salvo = plataforma::nativo::icones().salvar_png(plataforma::nativo::ambiente().executavel(), destino);
#ifdef _WIN32
    ASSERT_TRUE(salvo);
    const std::string png = ler(destino);
    // The length is explicit because the eight signature bytes are compared exactly, and binary
    // reading keeps the \r\n among them intact.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_GT(png.size(), 60u);
#else
    EXPECT_FALSE(salvo);
    EXPECT_FALSE(std::filesystem::exists(destino));
#endif
}

TEST(IconesNativos, ArquivoInexistenteNaoDeixaNada) {
    apoio::PastaTemporaria pasta;
    const auto destino = pasta / "icone.png";
    EXPECT_FALSE(plataforma::nativo::icones().salvar_png(pasta / "nao-existe.exe", destino));
    EXPECT_TRUE(std::filesystem::is_empty(pasta.caminho()));
}

}  // namespace
