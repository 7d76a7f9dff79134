// The ping and ARP outputs read with lines of any length, on a thread with
// the stack of a Windows thread, and as the patterns of their formats read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "antilag/aparelhos.hpp"
#include "antilag/sondas.hpp"
#include "apoio/pilha.hpp"
#include "apoio/textos.hpp"

namespace {

TEST(LeitoresLongos, PingEArpComLinhasDeCemMilCaracteresNumaPilhaDeUmMega) {
    const std::string brancos(100'000, ' ');
    // The results live outside the lambda, so the small stack carries only the readers and the
    // expectations run on the test's own thread.
    std::optional<double> ping, ping_zeros, ping_digitos;
    std::map<std::string, std::string> arp, arp_digitos;
    apoio::numa_pilha_de(apoio::PILHA_WINDOWS, [&] {
        ping = antilag::ler_tempo_ping("Resposta de 1.1.1.1: bytes=32 tempo" + brancos + "=" + brancos + "12" + brancos +
                                       "ms TTL=57\n");
        // Leading zeros do not change the value, however many there are.
        ping_zeros = antilag::ler_tempo_ping("time=" + std::string(100'000, '0') + "7 ms\n");
        // No "ms" follows the digits, so this is not a time.
        ping_digitos = antilag::ler_tempo_ping("time=" + std::string(100'000, '1') + "\n");
        arp = antilag::ler_arp("  192.168.0.1" + brancos + "aa-bb-cc-dd-ee-ff     dinâmico\n");
        arp_digitos = antilag::ler_arp(std::string(100'000, '7') + ".1.1.1 00:11:22:33:44:55\n");
    });
    EXPECT_EQ(ping, 12.0);
    EXPECT_EQ(ping_zeros, 7.0);
    EXPECT_EQ(ping_digitos, std::nullopt);
    EXPECT_EQ(arp, (std::map<std::string, std::string>{{"192.168.0.1", "AA-BB-CC-DD-EE-FF"}}));
    // Octets are not checked for range, and the colons of the address come back as dashes.
    EXPECT_EQ(arp_digitos, (std::map<std::string, std::string>{{std::string(100'000, '7') + ".1.1.1", "00-11-22-33-44-55"}}));
}

// The reference reading: the plain pattern, which is fine on the short texts compared below.
std::optional<double> ping_pelo_padrao(const std::string& saida) {
    static const std::regex padrao(R"((?:tempo|time)\s*([=<])\s*([\d.,]+)\s*ms)", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(saida, m, padrao)) return std::nullopt;
    std::string numero = m[2].str();
    // Some systems print a decimal comma, so "1,25" is read as 1.25.
    std::replace(numero.begin(), numero.end(), ',', '.');
    double valor = 0;
    const auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    // The number must be used up to its end. For "1.2.5" the parse stops after 1.2, and the result
    // is no time instead of a partial one.
    if (ec != std::errc{} || fim != numero.data() + numero.size()) return std::nullopt;
    // "<1ms" gives no exact time and counts as 0.5, but only once the number itself has parsed.
    if (m[1].str() == "<") return 0.5;
    return valor;
}

std::map<std::string, std::string> arp_pelo_padrao(const std::string& saida) {
    static const std::regex entrada(R"((\d+\.\d+\.\d+\.\d+)\s+([0-9a-fA-F]{2}(?:[-:][0-9a-fA-F]{2}){5}))");
    std::map<std::string, std::string> tabela;
    for (auto it = std::sregex_iterator(saida.begin(), saida.end(), entrada); it != std::sregex_iterator(); ++it) {
        std::string mac = (*it)[2].str();
        for (char& c : mac) c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Broadcast and IPv4 multicast are not devices. The test comes after the normalisation, so
        // 01:00:5e:7f:ff:fa is caught as well. An address seen twice keeps its last MAC.
        if (mac != "FF-FF-FF-FF-FF-FF" && !mac.starts_with("01-00-5E")) tabela[(*it)[1].str()] = mac;
    }
    return tabela;
}

TEST(LeitoresLongos, PingEArpComoOsPadroesDosFormatos) {
    // Fragments such as "tem" or a lone "m" produce texts that almost match, where a hand-written
    // reader and the pattern are most likely to part.
    for (const auto& t : apoio::textos_de_pecas(
             {"tempo", "TIME", "time", "tem", " ", "\n", "=", "<", "1", "25", ".", ",", "ms", "MS", "m", "s", "x"}, 6000, 10))
        EXPECT_EQ(antilag::ler_tempo_ping(t), ping_pelo_padrao(t)) << testing::PrintToString(t);
    for (const auto& t : apoio::textos_mudados({"  192.168.0.1    aa-bb-cc-dd-ee-ff   dinâmico\n10.0.0.2 01:00:5e:7f:ff:fa",
                                                 "1.2.3.4\tFF-FF-FF-FF-FF-FF 5.6.7.8 0a-1b-2c-3d-4e-5f"},
                                                ".-: 1a\tfg\n", 6000, 4))
        EXPECT_EQ(antilag::ler_arp(t), arp_pelo_padrao(t)) << testing::PrintToString(t);
}

}  // namespace
