// What powercfg prints, read with lines of any length on a thread with the
// stack of a Windows thread, and as the patterns of the format read it.
#include <gtest/gtest.h>

#include <regex>

#include "apoio/pilha.hpp"
#include "apoio/textos.hpp"
#include "turbo/acesso.hpp"
#include "turbo/checkup.hpp"

namespace {

TEST(LeitoresLongos, PowercfgComLinhasDeCemMilCaracteresNumaPilhaDeUmMega) {
    // A matcher that recurses once per character would go as deep as these lines are long and
    // could exhaust the stack.
    const std::string brancos(100'000, ' ');
    std::vector<std::string> indices;
    std::string plano, plano_longo;
    apoio::numa_pilha_de(apoio::PILHA_WINDOWS, [&] {
        indices = turbo::_indices_energia("Índice da Configuração de Energia CA atual:" + brancos +
                                          "0x00000000\nÍndice da Configuração de Energia CC atual:" + brancos + "0x00000001\n");
        // The name runs from the first opening parenthesis to the last closing one: blanks inside
        // are kept, those after it dropped.
        plano = turbo::_nome_entre_parenteses("GUID do Esquema de Energia: 381b4222-f694-41f0-9685-ff5bb260df2e  (" +
                                              brancos + "Equilibrado)" + brancos + "\n");
        plano_longo = turbo::_nome_entre_parenteses("(" + std::string(100'000, '(') + ")");
    });
    EXPECT_EQ(indices, (std::vector<std::string>{"00000000", "00000001"}));
    EXPECT_EQ(plano, brancos + "Equilibrado");
    EXPECT_EQ(plano_longo, std::string(100'000, '('));
}

TEST(LeitoresLongos, PowercfgComoOsPadroesDoFormato) {
    static const std::regex INDICE(R"(:\s*0x([0-9a-fA-F]{8}))");
    // The greedy .+ reaches the last closing parenthesis of the line, so "(Alto (x))" gives "Alto
    // (x)". It needs at least one character and cannot cross a line break, so "()" gives nothing.
    static const std::regex NOME(R"(\((.+)\))");
    for (const auto& t : apoio::textos_mudados({"Atual: 0x00000001\nCC:  0x0000000a\n", ":0xFFFFFFFF:0x12345678"},
                                               ": x0\n\tfg", 4000, 4)) {
        std::vector<std::string> esperados;
        // Matches do not overlap, so ":0xFFFFFFFF:0x12345678" gives two. Group 1 leaves the 0x
        // out.
        for (auto it = std::sregex_iterator(t.begin(), t.end(), INDICE); it != std::sregex_iterator(); ++it)
            esperados.push_back((*it)[1].str());
        EXPECT_EQ(turbo::_indices_energia(t), esperados) << testing::PrintToString(t);
    }
    for (const auto& t : apoio::textos_de_pecas({"(", ")", "a", " ", "\n", "\r", "Alto (x)"}, 4000, 10)) {
        std::smatch m;
        // Text without a match must come back as an empty string.
        EXPECT_EQ(turbo::_nome_entre_parenteses(t), std::regex_search(t, m, NOME) ? m[1].str() : "")
            << testing::PrintToString(t);
    }
}

}  // namespace
