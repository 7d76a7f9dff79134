#include "plataforma/cofre.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/nativos.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

TEST(CofreNativo, SegredoVoltaSoPeloCofreEIntacto) {
    apoio::PastaTemporaria pasta;
    auto& cofre = plataforma::nativo::cofre();
    const std::string segredo = "chave-secreta-ção-123";
    const std::string protegido = cofre.proteger(segredo, pasta.caminho());
    EXPECT_EQ(protegido.find("chave-secreta"), std::string::npos);
    EXPECT_EQ(cofre.desproteger(protegido, pasta.caminho()), segredo);
    EXPECT_NE(cofre.proteger(segredo, pasta.caminho()), protegido);  // a fresh nonce every time

    std::string alterado = protegido;
    alterado[alterado.size() / 2] ^= 0x01;
    EXPECT_EQ(cofre.desproteger(alterado, pasta.caminho()), std::nullopt);
    EXPECT_EQ(cofre.desproteger("", pasta.caminho()), std::nullopt);
    EXPECT_EQ(cofre.proteger("", pasta.caminho()).empty(), false);
}

#ifndef _WIN32
TEST(CofreNativo, ChaveLinuxSoODonoLeEOutraChaveNaoAbre) {
    apoio::PastaTemporaria pasta;
    auto& cofre = plataforma::nativo::cofre();
    const std::string protegido = cofre.proteger("segredo", pasta / "dados");
    struct stat st {};
    ASSERT_EQ(::stat((pasta / "dados" / "cofre.chave").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // The settings taken elsewhere (another key file) reveal nothing.
    apoio::PastaTemporaria outra;
    cofre.proteger("x", outra.caminho());
    EXPECT_EQ(cofre.desproteger(protegido, outra.caminho()), std::nullopt);
    EXPECT_EQ(cofre.desproteger(protegido, pasta / "dados"), "segredo");

    // A key file that others may read is not trusted.
    ::chmod((pasta / "dados" / "cofre.chave").c_str(), 0644);
    EXPECT_EQ(cofre.desproteger(protegido, pasta / "dados"), std::nullopt);
}
#endif

}  // namespace
