/*
 * Runs the scan of the home network against scripted ping, arp, powershell and name lookups. The
 * tests follow it from choosing the adapter and its address range, through the ping sweep and the
 * ARP table, to the list of devices with their names and types. Casa sets up the usual Windows
 * house for whole scans, while the smaller tests call the inner steps _minha_rede, _tabela_arp,
 * _tipo and _nome_do_aparelho directly. No real network is touched.
 */
#include <gtest/gtest.h>

#include <set>

#include "antilag/aparelhos.hpp"
#include "apoio/apoio.hpp"

namespace antilag {

using plataforma::EnderecoInterface;
using plataforma::Execucao;
using F = plataforma::FamiliaEndereco;

namespace {

// A Windows PC on `ip`/`mascara` (adapter "Wi-Fi", MAC 3C-..), a router at
// `gateway`, and the addresses that answer ping.
struct Casa {
    // The ping handler keeps a pointer to this object, so a Casa must stay where it was built for
    // as long as scans run.
    Casa(const std::string& ip, const std::string& mascara, const std::string& gateway, std::set<std::string> vivos)
        : f(true), vivos_(std::move(vivos)) {
        auto& r = f.fakes.rede;
        // Ethernet comes with an address but is down, so the scan must settle on Wi-Fi.
        r.estados = {{"Ethernet", {false, 1000}}, {"Wi-Fi", {true, 300}}};
        r.enderecos = {{"Ethernet", {{F::ipv4, "10.9.9.9", "255.0.0.0"}}},
                       {"Wi-Fi", {{F::enlace, "3c:7c:3f:00:00:01", ""}, {F::ipv4, ip, mascara}}}};
        // The gateway is captured by value because the handler runs long after the constructor's
        // argument is gone.
        f.fakes.executor.responder_programa("powershell", [gateway](const std::vector<std::string>&) {
            return Execucao{true, false, 0, "", R"({"gateway":")" + gateway + R"(","indice":5,"nome":"Wi-Fi"})", ""};
        });
        f.fakes.executor.responder_programa("ping", [this](const std::vector<std::string>& a) {
            // Pings of one sweep may run side by side, and they all insert into the same set.
            std::lock_guard t(m);
            pingados.insert(a.back());
            const bool vivo = vivos_.count(a.back()) > 0;
            // Both outcomes differ in their text alone, so the scan has to tell a live address by
            // the reply it reads.
            return Execucao{true, false, 0, "", vivo ? "Resposta de x: bytes=32 tempo=2ms TTL=64" : "Esgotado.", ""};
        });
    }
    apoio::ComFakes f;
    std::mutex m;
    // The distinct addresses pinged, the PC's own included; its size gives the width of the sweep.
    std::set<std::string> pingados;

private:
    std::set<std::string> vivos_;
};

}  // namespace

TEST(Aparelhos, VarreduraTabelaArpNomesETipos) {
    Casa c("192.168.1.20", "255.255.255.0", "192.168.1.1", {"192.168.1.1", "192.168.1.3", "192.168.1.100"});
    c.f.fakes.executor.responder({"arp", "-a"}, 0,
                                 "Interface: 192.168.1.20 --- 0x5\n"
                                 "  Endereço IP           Endereço físico       Tipo\n"
                                 "  192.168.1.1           aa-bb-cc-dd-ee-01     dinâmico\n"
                                 "  192.168.1.3           da:11:22:33:44:55     dinâmico\n"
                                 "  192.168.1.3           DA-11-22-33-44-66     dinâmico\n"
                                 "  192.168.1.50          3c-11-22-33-44-77     dinâmico\n"
                                 "  192.168.1.20          00-00-00-00-00-99     dinâmico\n"
                                 "  192.168.1.255         ff-ff-ff-ff-ff-ff     estático\n"
                                 "  224.0.0.22            01-00-5e-00-00-16     estático\n"
                                 "  10.0.0.7              3c-11-22-33-44-88     dinâmico\n");
    // The router's name looks like a phone's on purpose: being the gateway has to win over the
    // name.
    c.f.fakes.rede.nomes = {{"192.168.1.100", "Galaxy-S21.LAN"}, {"192.168.1.1", "iphone-do-roteador"}};
    const Json r = aparelhos_na_rede();
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["rede"], "192.168.1.0/24");
    // 256 addresses of a /24 less the network and broadcast ones.
    EXPECT_EQ(c.pingados.size(), 254u);
    std::vector<std::string> ips;
    for (const auto& a : r["aparelhos"]) ips.push_back(a["ip"]);
    // Ordered by number. As text, .100 would come before .20 and .3.
    EXPECT_EQ(ips, (std::vector<std::string>{"192.168.1.1", "192.168.1.3", "192.168.1.20", "192.168.1.50",
                                             "192.168.1.100"}));
    EXPECT_EQ(r["total"], 5);
    const Json& roteador = r["aparelhos"][0];
    EXPECT_EQ(roteador["tipo"], "roteador");
    EXPECT_EQ(roteador["roteador"], true);
    EXPECT_EQ(roteador["mac"], "AA-BB-CC-DD-EE-01");
    const Json& privado = r["aparelhos"][1];
    EXPECT_EQ(privado["mac"], "DA-11-22-33-44-66");  // the later line wins
    // The first byte, DA, has the bit 0x02 set, which marks a locally administered MAC, as phones
    // use for private addresses. The label rests on this, since the device has no name.
    EXPECT_EQ(privado["rotulo"], "Celular ou tablet (endereço privado)");
    const Json& este = r["aparelhos"][2];
    EXPECT_EQ(este["este"], true);
    // This PC is not among the addresses that answer ping, yet it counts as online, and its MAC
    // comes from the adapter and not from the ARP line.
    EXPECT_EQ(este["online"], true);
    EXPECT_EQ(este["mac"], "3C-7C-3F-00-00-01");
    EXPECT_EQ(este["rotulo"], "Este computador");
    const Json& so_arp = r["aparelhos"][3];
    // Known from the ARP table alone: listed, but offline.
    EXPECT_EQ(so_arp["online"], false);
    EXPECT_EQ(so_arp["tipo"], "outro");
    const Json& celular = r["aparelhos"][4];
    EXPECT_EQ(celular["nome"], "Galaxy-S21");
    EXPECT_EQ(celular["tipo"], "celular");
    EXPECT_EQ(celular["online"], true);
    // It answered the ping but has no ARP line, so it is listed with an empty MAC.
    EXPECT_EQ(celular["mac"], "");
}

TEST(Aparelhos, FaixasDaRede) {
    struct Caso {
        const char* ip;
        const char* mascara;
        const char* rede;
        std::size_t pingados;
    };
    const Caso casos[] = {
        {"10.0.5.7", "255.255.0.0", "10.0.5.0/24", 254},
        {"10.0.5.7", "255.255.252.0", "10.0.4.0/22", 1022},
        {"10.0.5.7", "255.255.248.0", "10.0.5.0/24", 254},
        {"10.0.5.7", "255.255.255.255", "10.0.5.7/32", 1},
        {"10.0.5.7", "255.255.255.254", "10.0.5.6/31", 2},
    };
    for (const auto& k : casos) {
        // A new Casa for each mask, so that the set of pinged addresses starts empty.
        Casa c(k.ip, k.mascara, "", {});
        const Json r = aparelhos_na_rede();
        EXPECT_EQ(r["rede"], k.rede) << k.mascara;
        EXPECT_EQ(c.pingados.size(), k.pingados) << k.mascara;
    }
    // The ones in this mask are not contiguous, so it describes no network and the scan gives up
    // with an error.
    Casa torta("10.0.5.7", "255.0.255.0", "", {});
    EXPECT_EQ(aparelhos_na_rede(), (Json{{"ok", false}, {"erro", "Rede inválida."}}));
}

TEST(Aparelhos, SemRedeUtil) {
    apoio::ComFakes f(true);
    // Three reasons to be passed over, one per adapter: a loopback address, a link-local 169.254
    // address, and an ordinary address on an adapter that is down.
    f.fakes.rede.estados = {{"Loopback", {true, 0}}, {"Wi-Fi", {true, 0}}, {"Cabo", {false, 0}}};
    f.fakes.rede.enderecos = {{"Loopback", {{F::ipv4, "127.0.0.1", "255.0.0.0"}}},
                              {"Wi-Fi", {{F::ipv4, "169.254.3.4", "255.255.0.0"}}},
                              {"Cabo", {{F::ipv4, "192.168.0.2", "255.255.255.0"}}}};
    EXPECT_EQ(aparelhos_na_rede(), (Json{{"ok", false}, {"erro", "Não achei a rede deste PC."}}));
}

TEST(Aparelhos, PlacaDaRotaPadraoVenceAPrimeira) {
    apoio::ComFakes f(true);
    f.fakes.rede.estados = {{"A", {true, 0}}, {"Wi-Fi", {true, 0}}};
    f.fakes.rede.enderecos = {{"A", {{F::ipv4, "172.16.0.2", "255.255.0.0"}}},
                              {"Wi-Fi", {{F::ipv4, "192.168.0.9", ""}, {F::ipv4, "192.168.0.5", "255.255.255.0"}}}};
    f.fakes.executor.responder_programa("powershell", [](const std::vector<std::string>&) {
        return Execucao{true, false, 0, "", R"({"gateway":"192.168.0.1","indice":5,"nome":"Wi-Fi"})", ""};
    });
    const auto [registro, gateway] = _minha_rede();
    EXPECT_EQ(registro, (Json{{"ip", "192.168.0.5"}, {"mascara", "255.255.255.0"}, {"placa", "Wi-Fi"}}));
    EXPECT_EQ(gateway, "192.168.0.1");
}

TEST(Aparelhos, TabelaArpNoLinuxVemDaPlataforma) {
    apoio::ComFakes f(false);
    // The MAC comes out in capitals with dashes, the same form as on Windows, and the broadcast
    // entry is dropped.
    f.fakes.rede.arp = {{"192.168.0.1", "aa:bb:cc:dd:ee:ff"}, {"192.168.0.255", "ff:ff:ff:ff:ff:ff"}};
    EXPECT_EQ(_tabela_arp(), (std::map<std::string, std::string>{{"192.168.0.1", "AA-BB-CC-DD-EE-FF"}}));
    // On Linux the table is read without running any command.
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

TEST(Aparelhos, TiposENomes) {
    struct Caso {
        const char* nome;
        const char* mac;
        bool roteador, este;
        const char* tipo;
        const char* rotulo;
    };
    // The order of precedence shows in the first rows: this PC beats router, and router beats a
    // name such as "iphone". A name is tried next, and the MAC decides when there is none: DA has
    // the private bit, 3C has not, and "zz:00" is not hexadecimal, which gives "outro" and no
    // error.
    const Caso casos[] = {
        {"", "", true, true, "pc", "Este computador"},
        {"iphone", "", true, false, "roteador", "Roteador"},
        {"Galaxy-Tab-S7", "", false, false, "celular", ""},
        {"iPad", "", false, false, "tablet", ""},
        {"Motorola-Edge", "", false, false, "celular", ""},
        {"SmartTV-Sala", "", false, false, "tv", ""},
        {"DESKTOP-7F3K2", "", false, false, "pc", ""},
        {"HP-LaserJet", "", false, false, "casa", ""},
        {"", "DA-00-11-22-33-44", false, false, "celular", "Celular ou tablet (endereço privado)"},
        {"", "3C-00-11-22-33-44", false, false, "outro", ""},
        {"", "", false, false, "outro", ""},
        {"", "zz:00", false, false, "outro", ""},
    };
    for (const auto& c : casos) {
        const auto [tipo, rotulo] = _tipo(c.nome, c.mac, c.roteador, c.este);
        EXPECT_EQ(tipo, c.tipo) << c.nome << c.mac;
        EXPECT_EQ(rotulo, c.rotulo) << c.nome << c.mac;
    }
    apoio::ComFakes f(true);
    // Only an ending ".lan" or ".localdomain" is cut, in any letter case: "printer.home.lan" keeps
    // its ".home", and a ".lan" in the middle stays. An address without a name gives an empty
    // text.
    f.fakes.rede.nomes = {{"10.0.0.1", "printer.home.lan"}, {"10.0.0.2", "box.localdomain"},
                          {"10.0.0.3", "a.lan.example"}, {"10.0.0.4", "Galaxy-S21.LAN"}};
    EXPECT_EQ(_nome_do_aparelho("10.0.0.1"), "printer.home");
    EXPECT_EQ(_nome_do_aparelho("10.0.0.2"), "box");
    EXPECT_EQ(_nome_do_aparelho("10.0.0.3"), "a.lan.example");
    EXPECT_EQ(_nome_do_aparelho("10.0.0.4"), "Galaxy-S21");
    EXPECT_EQ(_nome_do_aparelho("10.0.0.5"), "");
}

}  // namespace antilag
