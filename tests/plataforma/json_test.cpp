// The one reader of JSON text from outside: the values of nlohmann's own
// parser, and nothing nested deeper than a thread's stack can copy or print.
#include "plataforma/json.hpp"

#include <gtest/gtest.h>

#include "apoio/pilha.hpp"

namespace {

using plataforma::ler_json_externo;
using plataforma::PROFUNDIDADE_JSON;

std::string listas(std::size_t niveis) { return std::string(niveis, '[') + std::string(niveis, ']'); }

std::string objetos(std::size_t niveis) {
    std::string s;
    for (std::size_t i = 0; i < niveis; ++i) s += "{\"a\":";
    return s + "1" + std::string(niveis, '}');
}

TEST(JsonExterno, MesmosValoresQueOParserDaBiblioteca) {
    const std::string casos[] = {
        "null", " true ", "false", "0", "-0", "-12", "1.5e3", "18446744073709551615", "-9223372036854775808",
        "18446744073709551616", "\"a\\u00e9\\n\xC3\xA7\"", "[]", "{}", "[1, [2, {}], [], \"x\"]",
        R"({"z": 1, "a": [true, null, {"b": {"c": []}}], "m": {}})",
        // A repeated key keeps its first place and takes the last value.
        R"({"b": 1, "a": 2, "b": [3]})", "\xEF\xBB\xBF{\"bom\": 1}", "\t\r\n[1]\n",
        // Not JSON.
        "", " ", "[1,]", "{\"a\" 1}", "[1] x", "[1][2]", "{\"a\": 1", "\"\xFF\"", "1e999", "[\"a\x01\"]", "nul", "'a'",
        "[1, /* nota */ 2]"};
    for (const std::string& texto : casos) {
        const Json esperado = Json::parse(texto, nullptr, false);
        const Json lido = ler_json_externo(texto);
        ASSERT_EQ(lido.is_discarded(), esperado.is_discarded()) << texto;
        if (esperado.is_discarded()) continue;
        EXPECT_EQ(lido, esperado) << texto;
        EXPECT_EQ(lido.dump(), esperado.dump()) << texto;  // the same kinds of number and the same key order
    }
}

TEST(JsonExterno, AteOLimiteDeProfundidadeENadaAlem) {
    for (const auto& aninhar : {listas, objetos}) {
        EXPECT_FALSE(ler_json_externo(aninhar(PROFUNDIDADE_JSON)).is_discarded());
        EXPECT_TRUE(ler_json_externo(aninhar(PROFUNDIDADE_JSON + 1)).is_discarded());
    }
    // Depth counts open containers, not how many came before.
    std::string lado_a_lado = "[";
    for (int i = 0; i < 1000; ++i) lado_a_lado += listas(PROFUNDIDADE_JSON - 1) + ",";
    lado_a_lado += "{\"a\": " + objetos(PROFUNDIDADE_JSON - 2) + "}]";
    EXPECT_EQ(ler_json_externo(lado_a_lado).size(), 1001u);
    EXPECT_TRUE(ler_json_externo("[" + lado_a_lado + "]").is_discarded());
    EXPECT_TRUE(ler_json_externo(listas(1'000'000)).is_discarded());
}

// The deepest value taken is still copied, compared and printed on the
// stack of a Windows thread, even with the sanitizers' larger frames.
TEST(JsonExterno, OMaisFundoQueSeAceitaCabeNumaPilhaDeUmMega) {
    const std::string texto = "{\"x\": " + listas(PROFUNDIDADE_JSON - 1) + "}";
    std::string impresso;
    bool igual = false;
    apoio::numa_pilha_de(apoio::PILHA_WINDOWS, [&] {
        const Json lido = ler_json_externo(texto);
        const Json copia = lido;
        igual = copia == lido;
        impresso = copia.dump();
    });
    EXPECT_TRUE(igual);
    EXPECT_EQ(impresso, "{\"x\":" + listas(PROFUNDIDADE_JSON - 1) + "}");
}

}  // namespace
