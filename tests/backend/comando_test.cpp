/*
 * Checks how console commands are run and how their output becomes text. The decoding tests call
 * decodificar directly; the Rodar tests go through a fake executor that holds prepared replies and
 * records the calls, so no real program starts there. PowerShell results pass through the same
 * path and then through ler_json_powershell, which turns them into a list. The last test alone
 * uses the native executor.
 */
#include "backend/comando.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"

namespace {

using backend::decodificar;
using backend::ler_json_powershell;
using backend::powershell;
using backend::powershell_json;
using backend::rodar;

TEST(Decodificar, Cp850TurnsEveryHighByteIntoItsLetter) {
    // "ação" and "Ç" as a Portuguese console writes them, with box drawing.
    EXPECT_EQ(decodificar("a\x87\xC6o \x80 \xC4\xFF", "cp850"), "a\xC3\xA7\xC3\xA3o \xC3\x87 \xE2\x94\x80\xC2\xA0");
}

TEST(Decodificar, Utf8DropsBytesThatDoNotDecodeAndKeepsTheRest) {
    const struct {
        std::string entrada, esperado;
    } casos[] = {
        {"ok \xC3\xA7", "ok \xC3\xA7"},
        {"a\xFF" "b", "ab"},                      // a byte that starts nothing
        {"a\xC3", "a"},                           // cut in the middle of a letter
        {"\xE2\x82" "x", "x"},                    // a truncated three-byte sequence
        {"\xED\xA0\x80!", "!"},                   // an encoded surrogate is not UTF-8
        {"\xF0\x9F\x8E\xAE", "\xF0\x9F\x8E\xAE"}, // four bytes (a game controller)
    };
    for (const auto& c : casos) EXPECT_EQ(decodificar(c.entrada, "utf-8"), c.esperado) << c.entrada;
}

TEST(Decodificar, LineEndsBecomeLf) {
    // A CR LF pair is one line end and a lone CR is another. Thus "x\r\r\ny" has two: the first
    // CR, then the pair.
    EXPECT_EQ(decodificar("a\r\nb\rc\n\r\n", "utf-8"), "a\nb\nc\n\n");
    EXPECT_EQ(decodificar("x\r\r\ny", "cp850"), "x\n\ny");
}

TEST(Decodificar, UnknownEncodingIsRefused) { EXPECT_THROW(decodificar("x", "klingon"), std::invalid_argument); }

class Rodar : public ::testing::Test {
protected:
    apoio::ComFakes f;
};

TEST_F(Rodar, JoinsDecodedOutputThenErrorsAndKeepsTheExitCode) {
    // The literal is split after \xA1 because the letters "da" are hex digits and would be read as
    // part of the escape.
    f.fakes.executor.responder({"ipconfig", "/all"}, 3, "sa\xA1" "da\r\n", "erro\r\n");
    EXPECT_EQ(rodar({"ipconfig", "/all"}), (backend::ResultadoComando{3, "sa\xC3\xAD" "da\nerro\n"}));
}

TEST_F(Rodar, StartFailureAndTimeOutGiveMinusOneWithTheMessage) {
    f.fakes.executor.responder({"nada"}, {false, false, -1, "[WinError 2] não encontrado", "", ""});
    f.fakes.executor.responder({"lento"}, {true, true, -1, "passou do tempo", "parcial", ""});
    EXPECT_EQ(rodar({"nada"}), (backend::ResultadoComando{-1, "[WinError 2] não encontrado"}));
    // The partial output of a command that ran out of time is dropped in favour of the message.
    EXPECT_EQ(rodar({"lento"}, 2.5), (backend::ResultadoComando{-1, "passou do tempo"}));
    // The limit is given in seconds and may have a fraction: 2.5 reaches the executor as 2500 ms.
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::milliseconds(2500));
}

TEST_F(Rodar, NulInAnArgumentRaisesAndRunsNothing) {
    // The explicit length keeps the NUL inside the argument. It is refused up front, before the
    // executor is called.
    EXPECT_THROW(rodar({"ping", std::string("a\0b", 3)}), std::invalid_argument);
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

TEST_F(Rodar, PowershellRunsOneScriptArgumentReadAsUtf8) {
    const std::string prefixo =
        "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ProgressPreference='SilentlyContinue';";
    const std::vector<std::string> argv = {"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                           "-Command",   prefixo + "Get-Date"};
    f.fakes.executor.responder(argv, 0, "ter\xC3\xA7" "a\r\n");
    EXPECT_EQ(powershell("Get-Date", 5), (backend::ResultadoComando{0, "ter\xC3\xA7" "a\n"}));

    // Replies to any arguments of the program, so the handler checks the script itself. The exit
    // code is 1, yet the JSON is still read, and the single object comes back inside a list.
    f.fakes.executor.responder_programa("powershell", [&](const std::vector<std::string>& a) {
        EXPECT_EQ(a.back(), prefixo + "Get-Disk | ConvertTo-Json -Depth 4 -Compress");
        return plataforma::Execucao{true, false, 1, "", "{\"n\":1}", ""};
    });
    EXPECT_EQ(powershell_json("Get-Disk"), Json::parse(R"([{"n":1}])"));
}

// PowerShell writes one result as a bare object and several as an array, so callers get a list in
// both cases. Text before the object is skipped, but text after it spoils the parse and gives an
// empty list, as does a lone number such as 42.
TEST(LerJsonPowershell, AlwaysGivesAList) {
    const struct {
        std::string saida;
        const char* esperado;
    } casos[] = {
        {"", "[]"},
        {"  \r\n ", "[]"},
        {"[]", "[]"},
        {"{\"a\":1}", R"([{"a":1}])"},
        {"[{\"a\":1},{\"a\":2}]", R"([{"a":1},{"a":2}])"},
        {"AVISO: lento\r\n{\"a\":1}\r\n", R"([{"a":1}])"},
        // The parse starts at the first brace, so the array's closing bracket is left over.
        {"AVISO: lento\n[{\"a\":1},{\"a\":2}]", "[]"},
        {"{\"a\":1}\nGet-Foo : erro na linha 1", "[]"},
        {"{\"a\":", "[]"},
        {"Acesso negado", "[]"},
        {"42", "[]"},
    };
    for (const auto& c : casos) EXPECT_EQ(ler_json_powershell(c.saida), Json::parse(c.esperado)) << c.saida;
}

TEST(RodarNativo, MissingProgramGivesMinusOneAndRaisesNothing) {
    const auto [codigo, texto] = rodar({"programa-que-nao-existe-korvana"});
    EXPECT_EQ(codigo, -1);
    EXPECT_FALSE(texto.empty());
}

}  // namespace
