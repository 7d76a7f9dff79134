// The native shell's default-action open, where there is one.
#include "plataforma/shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace plataforma {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class ShellWindows : public testing::Test {
protected:
    void SetUp() override {
        if (!nativa().windows) GTEST_SKIP() << "sem shell do Windows neste sistema";
    }
};

TEST_F(ShellWindows, AbrirAceitaUmPrograma) {
    // The runner's helper, which ends at once when given nothing to do.
    const auto ajudante = nativa().ambiente->executavel().parent_path() / "eco_args.exe";
    EXPECT_NO_THROW(nativa().shell->abrir(utf8(ajudante)));
}

TEST_F(ShellWindows, AbrirAlvoInexistenteTrazAMensagemDoSistema) {
    apoio::PastaTemporaria pasta;
    const std::string alvo = utf8(pasta / "não existe.txt");
    try {
        nativa().shell->abrir(alvo);
        FAIL() << "o shell deveria recusar";
    } catch (const ErroSistema& e) {
        EXPECT_EQ(e.codigo(), 2);
        EXPECT_FALSE(e.acesso_negado());
        EXPECT_THAT(e.what(), StartsWith("[WinError 2] "));
        EXPECT_THAT(e.what(), HasSubstr(alvo));
    }
}

}  // namespace
}  // namespace plataforma
