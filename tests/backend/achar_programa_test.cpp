// Finding a program by name, which may then run elevated: only in the folders
// of PATH, never in the current folder, where anything downloaded may lie.
#include "backend/achar_programa.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;

TEST(AcharPrograma, SoNasPastasDoPathNuncaNaPastaAtual) {
    apoio::ComFakes f;  // on Windows
    apoio::PastaTemporaria atual, no_path;
    fs::create_directories(atual / "relativa");
    std::ofstream(atual / "smartctl.exe") << "x";
    std::ofstream(atual / "relativa" / "nvidia-smi.exe") << "x";
    std::ofstream(no_path / "winget.exe") << "x";
    f.fakes.ambiente.variaveis["PATH"] = "relativa;" + plataforma::utf8(no_path.caminho());
    f.fakes.ambiente.variaveis["PATHEXT"] = ".com;.exe";
    const fs::path anterior = fs::current_path();
    fs::current_path(atual.caminho());

    EXPECT_EQ(backend::achar_programa("winget"), plataforma::utf8(no_path / "winget.exe"));
    EXPECT_EQ(backend::achar_programa("smartctl"), std::nullopt);
    EXPECT_EQ(backend::achar_programa("nvidia-smi"), std::nullopt);

    fs::current_path(anterior);
}

}  // namespace
