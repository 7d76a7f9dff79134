// The native environment and clock.
#include "plataforma/ambiente.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "apoio/apoio.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace plataforma {
namespace {

// Exercises the environment and clock that nativa() returns against the real machine: files in a
// temporary folder, the process's own variables and the system clock. The file tests write or
// replace through one route and check through another, with this helper reading back through a
// plain binary stream so that no byte is translated. The tests share no files, and the one that
// changes process variables puts them back before it ends.
std::string conteudo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(AmbienteNativo, SubstituirArquivoTrocaOConteudoDeUmaVez) {
    apoio::PastaTemporaria pasta;
    const auto destino = pasta / "config.json";
    const auto temporario = pasta / "config.json.tmp";
    // The old text is 19 bytes and the new one 18, so writing over it in place without truncating
    // would leave a stray last byte for the comparison to catch.
    std::ofstream(destino, std::ios::binary) << "antigo e mais longo";

    // Bytes as they are: no line-end translation, non-ASCII kept.
    const std::string novo = "{\"a\": \"ação\"}\n\r\n";
    nativa().ambiente->substituir_arquivo(destino, temporario, novo);
    EXPECT_EQ(conteudo(destino), novo);
    EXPECT_FALSE(std::filesystem::exists(temporario));

    // Empty content is still a replacement: the file must end up with no bytes, not keep the
    // previous text.
    nativa().ambiente->substituir_arquivo(destino, temporario, "");
    EXPECT_EQ(conteudo(destino), "");
}

// Another thread reading the old file for a moment (through a stream, which on
// Windows does not let the file be replaced while open) delays the save, never fails it.
TEST(AmbienteNativo, SubstituirArquivoEsperaUmLeitorBreve) {
    apoio::PastaTemporaria pasta;
    const auto destino = pasta / "config.json";
    std::ofstream(destino, std::ios::binary) << "antigo";
    // Held by pointer so that the other thread can close the stream, by destroying it, while this
    // one is inside the replacement.
    auto leitor = std::make_unique<std::ifstream>(destino, std::ios::binary);
    // Checked before the thread starts, since a fatal assertion returns from the test and
    // destroying a thread not yet joined ends the program.
    ASSERT_TRUE(*leitor);
    std::thread fecha([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        leitor.reset();
    });
    EXPECT_NO_THROW(nativa().ambiente->substituir_arquivo(destino, pasta / "config.json.tmp", "novo"));
    fecha.join();
    EXPECT_EQ(conteudo(destino), "novo");
}

TEST(AmbienteNativo, LerArquivoDaOsBytesComoEstaoOuNada) {
    apoio::PastaTemporaria pasta;
    // The explicit length of 5 keeps the zero byte and the 0xFF after it; built from the bare
    // literal, the string would stop after "a\r\n".
    const std::string bytes = std::string("a\r\n\0\xFF", 5) + "ação";
    std::ofstream(pasta / "x.bin", std::ios::binary) << bytes;
    EXPECT_EQ(nativa().ambiente->ler_arquivo(pasta / "x.bin"), bytes);
    EXPECT_EQ(nativa().ambiente->ler_arquivo(pasta / "falta.bin"), std::nullopt);
    EXPECT_EQ(nativa().ambiente->ler_arquivo(pasta.caminho()), std::nullopt);  // a folder is no file
}

TEST(AmbienteNativo, SubstituirArquivoEmPastaInexistenteFalha) {
    apoio::PastaTemporaria pasta;
    const auto falta = pasta / "nao existe";
    EXPECT_THROW(nativa().ambiente->substituir_arquivo(falta / "a.json", falta / "a.tmp", "x"), ErroSistema);
}

TEST(AmbienteNativo, VariaveisEIdentidade) {
    EXPECT_EQ(nativa().ambiente->variavel("KORVANA_VARIAVEL_QUE_NAO_EXISTE"), std::nullopt);
    const auto caminho = nativa().ambiente->variavel("PATH");
    ASSERT_TRUE(caminho);
    EXPECT_FALSE(caminho->empty());
    const auto exe = nativa().ambiente->executavel();
    EXPECT_TRUE(exe.is_absolute()) << utf8(exe);
    // The stem leaves out the extension, so one expectation serves with or without ".exe"; it ties
    // the test to the executable's name.
    EXPECT_EQ(exe.stem(), "testes_plataforma");
    EXPECT_TRUE(std::filesystem::is_directory(nativa().ambiente->pasta_pessoal()));
}

// The system folder holds the system's programs, and no variable that a
// program of the user can set moves it.
TEST(AmbienteNativo, PastaDoSistemaNaoVemDoAmbiente) {
    const auto sistema = nativa().ambiente->pasta_sistema();
    EXPECT_TRUE(sistema.is_absolute()) << utf8(sistema);
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(sistema / "cmd.exe")) << utf8(sistema);
    apoio::PastaTemporaria falsa;
    // An optional value keeps a variable that was unset apart from one that was empty.
    std::vector<std::pair<const wchar_t*, std::optional<std::string>>> antes;
    for (const wchar_t* nome : {L"SystemRoot", L"windir"}) {
        antes.emplace_back(nome, nativa().ambiente->variavel(utf8(nome)));
        SetEnvironmentVariableW(nome, falsa.caminho().c_str());
    }
    const auto depois = nativa().ambiente->pasta_sistema();
    // Restored before the comparison; a null value removes the variable, which returns one that
    // was unset to that state.
    for (const auto& [nome, valor] : antes)
        SetEnvironmentVariableW(nome, valor ? caminho(*valor).c_str() : nullptr);
    EXPECT_EQ(depois, sistema);
#else
    EXPECT_TRUE(std::filesystem::is_directory(sistema));
#endif
}

TEST(RelogioNativo, HoraDoSistemaEmSegundosDesde1970) {
    using namespace std::chrono;
    const double esperado = duration<double>(system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(nativa().relogio->agora(), esperado, 2.0);
    const double antes = nativa().relogio->agora();
    nativa().relogio->dormir(milliseconds(50));
    // The limit is 10 ms under the 50 ms sleep, leaving room for a clock that advances in coarse
    // steps.
    EXPECT_GE(nativa().relogio->agora() - antes, 0.04);
}

}  // namespace
}  // namespace plataforma
