/*
 * Checks which adapter rede_info reports and how, on Windows, it adds the Wi-Fi name and signal
 * read from the text that netsh prints. Both tests give the fake network its states and addresses
 * and compare the whole answer, so a renamed or extra field fails too.
 */
#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/rede_info.hpp"

using plataforma::Execucao;
using F = plataforma::FamiliaEndereco;

TEST(RedeInfo, AdaptadorEscolhidoEWifi) {
    apoio::ComFakes f(true);
    f.fakes.rede.estados = {{"Loopback Pseudo-Interface 1", {true, 0}},
                            {"VETHERNET (Default Switch)", {true, 10000}},
                            {"Ethernet", {true, 1000}},
                            {"Wi-Fi", {true, 0}}};
    // Each entry before Wi-Fi has something that rules it out: a loopback address, a virtual
    // switch's name, no state, or a link-local 169.254 address. Within Wi-Fi the IPv6 address and
    // the 127 one are passed over, which leaves 192.168.0.7.
    f.fakes.rede.enderecos = {{"Loopback Pseudo-Interface 1", {{F::ipv4, "127.0.0.1", "255.0.0.0"}}},
                              {"VETHERNET (Default Switch)", {{F::ipv4, "172.20.0.1", "255.255.240.0"}}},
                              {"Sem estado", {{F::ipv4, "10.1.1.1", "255.0.0.0"}}},
                              {"Ethernet", {{F::ipv4, "169.254.1.1", "255.255.0.0"}}},
                              {"Wi-Fi", {{F::ipv6, "fe80::1", ""}, {F::ipv4, "127.0.0.2", ""}, {F::ipv4, "192.168.0.7", ""}}}};
    // The first interface is disconnected and has no SSID line, so the name comes from the second,
    // trimmed. The BSSID line must not be taken for it.
    f.fakes.executor.responder({"netsh", "wlan", "show", "interfaces"}, 0,
                               "Há 2 interfaces no sistema:\n\n    Nome                   : Wi-Fi 1\n"
                               "    Estado                 : desconectado\n\n    Nome                   : Wi-Fi 2\n"
                               "    SSID                   : Casa 5G  \n    BSSID                  : aa:bb\n"
                               "    Sinal                  : 87%\n");
    // A link speed of 0 is reported as null.
    EXPECT_EQ(backend::rede_info(), (Json{{"adaptador", "Wi-Fi"},
                                          {"ip", "192.168.0.7"},
                                          {"wifi", "Casa 5G"},
                                          {"sinal", 87},
                                          {"velocidade_link", nullptr}}));
    // The English label is understood as well as the Portuguese one.
    EXPECT_EQ(backend::ler_wifi("  Signal : 40%\n").second, 40);
}

TEST(RedeInfo, ForaDoWindowsSemComando) {
    apoio::ComFakes f(false);
    f.fakes.rede.estados = {{"eth0", {true, 1000}}};
    f.fakes.rede.enderecos = {{"eth0", {{F::ipv4, "10.0.0.2", "255.0.0.0"}}}};
    EXPECT_EQ(backend::rede_info(), (Json{{"adaptador", "eth0"},
                                          {"ip", "10.0.0.2"},
                                          {"wifi", ""},
                                          {"sinal", nullptr},
                                          {"velocidade_link", 1000}}));
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}
