/*
 * Checks the pure text helpers around running a command: joining arguments into one line, wording
 * the timeout message, and cutting lines out of a buffer that fills in pieces.
 */
#include "plataforma/linha_comando.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plataforma {
namespace {

struct Caso {
    std::vector<std::string> argv;
    std::string linha;
};

TEST(LinhaComando, SegueAConvencaoDoRuntimeC) {
    const Caso casos[] = {
        {{"ping", "-n", "1"}, R"(ping -n 1)"},
        {{"a", ""}, R"(a "")"},
        {{"C:\\Program Files\\x.exe", "a b"}, R"("C:\Program Files\x.exe" "a b")"},
        {{"tab\there"}, "\"tab\there\""},
        {{R"(diz "oi")"}, R"("diz \"oi\"")"},
        {{R"(a"b)"}, R"(a\"b)"},
        {{R"(")"}, R"(\")"},
        {{R"(fim\)"}, R"(fim\)"},
        {{R"(com espaço\)"}, R"("com espaço\\")"},
        {{R"(com espaço\\)"}, R"("com espaço\\\\")"},
        {{R"(a\\b)"}, R"(a\\b)"},
        {{R"(a\"b)"}, R"(a\\\"b)"},
        {{R"(a\\"b c)"}, R"("a\\\\\"b c")"},
        {{R"(\\servidor\pasta)"}, R"(\\servidor\pasta)"},
        {{"ação"}, "ação"},
        {{"linha\nnova"}, "linha\nnova"},
        {{}, ""},
    };
    for (const auto& c : casos) EXPECT_EQ(juntar_linha_comando(c.argv), c.linha) << c.linha;
}

TEST(LinhaComando, RecusaArgumentoComNul) {
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone, it
    // would end at "b".
    EXPECT_THROW(juntar_linha_comando({"a", std::string("b\0c", 3)}), std::invalid_argument);
}

TEST(LinhaComando, MensagemDeTempoLimite) {
    using std::chrono::milliseconds;
    EXPECT_EQ(mensagem_tempo_limite("ping", milliseconds(2500)), "O comando 'ping' passou do tempo limite de 2.5 s");
    EXPECT_EQ(mensagem_tempo_limite("ping", milliseconds(60000)), "O comando 'ping' passou do tempo limite de 60 s");
    EXPECT_EQ(mensagem_tempo_limite("ping", milliseconds(300)), "O comando 'ping' passou do tempo limite de 0.3 s");
}

}  // namespace
}  // namespace plataforma

namespace plataforma {
namespace {

TEST(LinhaComando, LinhasDeUmFluxoQueChegaAosPedacos) {
    std::string buffer = "um\r\ndois\nmeia";
    EXPECT_EQ(tirar_linha(buffer, false), "um");
    EXPECT_EQ(tirar_linha(buffer, false), "dois");
    EXPECT_EQ(tirar_linha(buffer, false), std::nullopt);  // "meia" may go on
    // The unfinished "meia" stayed in the buffer, so this completes it; the second \n then gives
    // an empty line, which is distinct from nullopt.
    buffer += " linha\n\n";
    EXPECT_EQ(tirar_linha(buffer, false), "meia linha");
    EXPECT_EQ(tirar_linha(buffer, false), "");
    buffer = "cortada";
    // With true, text lacking a line break is handed over as the last line, and the emptied buffer
    // then gives nullopt.
    EXPECT_EQ(tirar_linha(buffer, true), "cortada");
    EXPECT_EQ(tirar_linha(buffer, true), std::nullopt);
}

}  // namespace
}  // namespace plataforma
