// The native shell's default-action open, where there is one.
#include "plataforma/shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "apoio/apoio.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace plataforma {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// On other systems SetUp skips before the test body starts, so the cases built on this fixture can
// rely on an .exe helper and on Windows error numbers.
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
    // The folder is new and nothing is written into it, so the target is sure to be missing. The
    // space and the accented letter also make the message check below cover a name that is not
    // plain ASCII.
    const std::string alvo = utf8(pasta / "não existe.txt");
    try {
        nativa().shell->abrir(alvo);
        // Reached only when abrir returns normally; without it, an open that silently succeeded
        // would pass the test.
        FAIL() << "o shell deveria recusar";
    } catch (const ErroSistema& e) {
        // Windows error 2 is "file not found", which must stay distinct from a denied access.
        EXPECT_EQ(e.codigo(), 2);
        EXPECT_FALSE(e.acesso_negado());
        EXPECT_THAT(e.what(), StartsWith("[WinError 2] "));
        EXPECT_THAT(e.what(), HasSubstr(alvo));
    }
}

// Starting a program on its own: every argument arrives whole, in the folder
// asked for, and the call does not wait for the program.
TEST(ShellIniciar, ArgumentosEPastaChegamComoForamDados) {
    const auto ajudante = nativa().ambiente->executavel().parent_path() / (nativa().windows ? "eco_args.exe" : "eco_args");
    apoio::PastaTemporaria pasta;
    // Each value breaks a naively joined command line in its own way: a space splits, quotes
    // vanish, an empty argument disappears.
    const std::vector<std::string> args = {"com espaço", "\"aspas\"", "", "--launch-product=valorant"};
    // The output name is relative, so the file turns up in the temporary folder only if the
    // program really started there.
    std::vector<std::string> argv = {utf8(ajudante), "gravar", "saida.txt"};
    argv.insert(argv.end(), args.begin(), args.end());
    nativa().shell->iniciar(argv, utf8(pasta.caminho()));

    const auto arquivo = pasta / "saida.txt";
    // iniciar returns before the helper has done its work, so the file is polled for, up to 300 ×
    // 50 ms = 15 seconds.
    for (int i = 0; i < 300 && !std::filesystem::exists(arquivo); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string esperado;
    for (const auto& a : args) {
        // Two hex digits per byte and one line per argument, so a quote becomes "22" and the empty
        // argument an empty line. The unsigned char matters: a byte above 127 held in a signed
        // char would give a negative index after the shift.
        for (const unsigned char c : a) esperado += "0123456789abcdef"[c >> 4], esperado += "0123456789abcdef"[c & 15];
        esperado += "\n";
    }
    EXPECT_EQ(nativa().ambiente->ler_arquivo(arquivo), esperado);
}

TEST(ShellIniciar, ProgramaQueNaoExisteFalhaComOErroDoSistema) {
    apoio::PastaTemporaria pasta;
    EXPECT_THROW(nativa().shell->iniciar({utf8(pasta / "nao_existe.exe")}, ""), ErroSistema);
}

}  // namespace
}  // namespace plataforma
