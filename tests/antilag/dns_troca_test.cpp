// The adapter's DNS servers: reading them, switching them, and the benchmark's current entry.
#include <gtest/gtest.h>

#include "antilag/dns.hpp"
#include "apoio/apoio.hpp"
#include "apoio/resolvedor_dns.hpp"

namespace {

using namespace std::chrono_literals;
using plataforma::Execucao;

// The fake cuts this prefix off each script by length, without comparing it, so a prefix of
// another length would shift every recorded script. A script shorter than the prefix makes substr
// throw.
constexpr const char* PREFIXO = "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ProgressPreference='SilentlyContinue';";

// Windows with a scripted PowerShell: the route query answers `rota`, the
// server query `servidores`, and a switch ends with `codigo_troca`.
class TrocaDns : public ::testing::Test {
protected:
    void SetUp() override {
        f.fakes.shell.admin = true;
        // The script is the last argument. The lambda reads the fixture's fields when it is
        // called, so a test can change an answer between two calls.
        f.fakes.executor.responder_programa("powershell", [this](const std::vector<std::string>& a) {
            const std::string script = a.back().substr(std::string(PREFIXO).size());
            scripts.push_back(script);
            // The two queries are recognised by their cmdlet, and whatever contains neither counts
            // as a switch. Set-DnsClientServerAddress does not contain the Get- name, so a switch
            // is never taken for the server query.
            if (script.find("Get-NetRoute") != std::string::npos) return Execucao{true, false, 0, "", rota, ""};
            if (script.find("Get-DnsClientServerAddress") != std::string::npos)
                return Execucao{true, false, 0, "", servidores, ""};
            trocas.push_back(script);
            return Execucao{true, false, codigo_troca, "", "", ""};
        });
    }

    apoio::ComFakes f;
    // The index 12 is what the server query and the switches are expected to name in
    // -InterfaceIndex.
    std::string rota = R"({"gateway":"192.168.0.1","indice":12,"nome":"Ethernet"})";
    std::string servidores;
    int codigo_troca = 0;
    // Every script goes into the first list and only switches into the second, so a test can tell
    // "nothing was run" from "the route was asked but nothing changed".
    std::vector<std::string> scripts, trocas;
};

TEST_F(TrocaDns, UsarDnsTrocaComOsEnderecosEntreAspasEParaNoPrimeiroErro) {
    EXPECT_EQ(antilag::usar_dns("1.1.1.1", "1.0.0.1"), (Json{{"ok", true}}));
    // A null secondary leaves one quoted address in the list, with no trailing comma.
    EXPECT_EQ(antilag::usar_dns("8.8.8.8", nullptr), (Json{{"ok", true}}));
    EXPECT_EQ(antilag::usar_dns("", ""), (Json{{"ok", true}}));
    // A non-zero exit code gives a bare ok of false, with no error text. The fake records the
    // script before it answers, so the failed reset is still the fourth entry below.
    codigo_troca = 1;
    EXPECT_EQ(antilag::dns_automatico(), (Json{{"ok", false}}));
    // With the Stop preference a failing cmdlet ends the script, so the cache is not cleared after
    // a switch that did not happen.
    EXPECT_EQ(trocas, (std::vector<std::string>{
                          "$ErrorActionPreference = 'Stop'; Set-DnsClientServerAddress -InterfaceIndex 12 "
                          "-ServerAddresses ('1.1.1.1','1.0.0.1'); Clear-DnsClientCache",
                          "$ErrorActionPreference = 'Stop'; Set-DnsClientServerAddress -InterfaceIndex 12 "
                          "-ServerAddresses ('8.8.8.8'); Clear-DnsClientCache",
                          "$ErrorActionPreference = 'Stop'; Set-DnsClientServerAddress -InterfaceIndex 12 "
                          "-ServerAddresses (); Clear-DnsClientCache",
                          "$ErrorActionPreference = 'Stop'; Set-DnsClientServerAddress -InterfaceIndex 12 "
                          "-ResetServerAddresses; Clear-DnsClientCache",
                      }));
    EXPECT_EQ(f.fakes.executor.tempos().back().count(), 30000);
}

TEST_F(TrocaDns, EnderecoQueNaoEIpv4EstritoNaoRodaNada) {
    // Each bad value is the secondary beside a valid primary, so one bad address must refuse the
    // pair. The first would close the quotes the script puts around an address. The others break
    // the form: a leading zero, too few or too many parts, 256, blanks, a letter, an empty part,
    // non-ASCII bytes, and JSON that is not a string.
    for (const Json& ruim : {Json("1.1.1.1'; Remove-Item C:\\ -Recurse; '"), Json("01.1.1.1"), Json("1.1.1"),
                             Json("1.1.1.1.1"), Json("256.1.1.1"), Json(" 1.1.1.1"), Json("1.1.1.1 "), Json("1.1.1.a"),
                             Json("1..1.1"), Json("\xEF\xBC\x91.1.1.1"), Json(8), Json::array({"1.1.1.1"})}) {
        const Json r = antilag::usar_dns("1.1.1.1", ruim);
        EXPECT_EQ(r["ok"], false) << ruim;
        EXPECT_TRUE(r["erro"].is_string()) << ruim;
        // The error must differ from the code kept for missing rights, since the fixture runs as
        // administrator.
        EXPECT_NE(r["erro"], "admin");
    }
    EXPECT_TRUE(trocas.empty());
    // Both ends of the octet range pass. A lone 0 is valid, while 01 above is refused for its
    // leading zero.
    EXPECT_TRUE(antilag::ipv4_estrito("0.0.0.0"));
    EXPECT_TRUE(antilag::ipv4_estrito("255.255.255.255"));
}

TEST_F(TrocaDns, SemAdministradorOuSemPlacaNadaETrocado) {
    // Only a positive whole JSON number that fits 32 bits is an adapter index: 4294967296 is one
    // past the largest, and "12" in quotes is refused although it looks numeric.
    for (const std::string indice : {"null", "0", "\"12\"", "12.5", "-3", "4294967296", "\"12; Get-Process\""}) {
        rota = R"({"gateway":"192.168.0.1","indice":)" + indice + "}";
        EXPECT_EQ(antilag::usar_dns("1.1.1.1", ""), (Json{{"ok", false}, {"erro", "Não achei a placa de rede."}})) << indice;
        EXPECT_EQ(antilag::dns_automatico(), (Json{{"ok", false}, {"erro", "Não achei a placa de rede."}})) << indice;
    }
    // No output at all is treated like a route without an adapter.
    rota = "";
    EXPECT_EQ(antilag::dns_automatico(), (Json{{"ok", false}, {"erro", "Não achei a placa de rede."}}));
    EXPECT_TRUE(trocas.empty());
    // Clears the route queries made so far, so that the check at the end covers only the calls
    // without rights.
    scripts.clear();
    f.fakes.shell.admin = false;
    // The addresses are invalid too, yet the answer is "admin": rights are checked first, before
    // any script runs.
    EXPECT_EQ(antilag::usar_dns("x", "y"), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_EQ(antilag::dns_automatico(), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_TRUE(scripts.empty());
}

TEST_F(TrocaDns, DnsAtualLeOsServidoresDaPlacaNaOrdem) {
    const std::string resto =
        " -AddressFamily IPv4 | Where-Object { $_.ServerAddresses } | Select-Object -First 1 "
        "@{n='s';e={$_.ServerAddresses -join ','}} | ConvertTo-Json -Depth 4 -Compress";
    servidores = R"({"s":"8.8.8.8,1.1.1.1"})";
    EXPECT_EQ(antilag::dns_atual(7), (std::vector<std::string>{"8.8.8.8", "1.1.1.1"}));
    EXPECT_EQ(scripts.back(), "Get-DnsClientServerAddress -InterfaceIndex 7" + resto);
    // Valid JSON without the key gives a list with one empty string, whereas empty output, further
    // down, gives an empty list. Callers have to expect both.
    servidores = R"({"x":1})";
    EXPECT_EQ(antilag::dns_atual(0), std::vector<std::string>{""});
    EXPECT_EQ(scripts.back(), "Get-DnsClientServerAddress " + resto);  // two blanks around the empty filter
    // An index that is not a number is dropped and the query runs unfiltered, so its text never
    // reaches the script.
    EXPECT_EQ(antilag::dns_atual("7; Stop-Computer"), std::vector<std::string>{""});
    EXPECT_EQ(scripts.back(), "Get-DnsClientServerAddress " + resto);  // two blanks around the empty filter
    servidores = "";
    EXPECT_EQ(antilag::dns_atual(7), std::vector<std::string>{});
    // Off Windows the answer is empty and no program is started.
    apoio::ComFakes linux(false);
    EXPECT_EQ(antilag::dns_atual(7), std::vector<std::string>{});
    EXPECT_TRUE(linux.fakes.executor.chamadas().empty());
}

TEST_F(TrocaDns, OTesteDeDnsIncluiEMarcaOServidorAtual) {
    apoio::ResolvedorLoopback r("127.0.0.1", 0, 0us);
    antilag::OpcoesTesteDns opcoes;
    opcoes.porta = r.porta();
    opcoes.timeout = 0.1;
    // The first entry's primary has an octet of 256 and cannot answer, so it ranks after the entry
    // that does.
    opcoes.servidores = {{"Inválido", "256.0.0.1", "1.2.3.4"}, {"Local", "127.0.0.1", "127.0.0.2"}};
    auto nomes = [](const Json& resultado) {
        std::vector<std::string> n;
        for (const auto& s : resultado["resultado"]) n.push_back(s["nome"].get<std::string>() + (s.value("atual", false) ? "*" : ""));
        return n;
    };

    servidores = R"({"s":"256.9.9.9,127.0.0.1,"})";
    Json t = antilag::testar_dns(opcoes);
    EXPECT_EQ(t["atuais"], Json::array({"256.9.9.9", "127.0.0.1"}));
    EXPECT_EQ(nomes(t), (std::vector<std::string>{"Local*", "Atual (operadora/roteador)*", "Inválido"}));
    EXPECT_EQ(t["resultado"][1], (Json{{"nome", "Atual (operadora/roteador)"}, {"p", "256.9.9.9"}, {"s", ""},
                                       {"atual", true}, {"ms", nullptr}, {"falhas", 8}}));
    // The route is asked first because its index filters the server query. The blank after 12
    // keeps an index such as 120 from matching.
    EXPECT_NE(scripts[0].find("Get-NetRoute"), std::string::npos);
    EXPECT_NE(scripts[1].find("-InterfaceIndex 12 "), std::string::npos);

    servidores = R"({"s":"127.0.0.1"})";  // a listed primary: no extra entry; secondaries are not compared
    EXPECT_EQ(nomes(antilag::testar_dns(opcoes)), (std::vector<std::string>{"Local*", "Inválido"}));
    servidores = R"({"s":"1.2.3.4"})";
    EXPECT_EQ(nomes(antilag::testar_dns(opcoes)), (std::vector<std::string>{"Local", "Atual (operadora/roteador)*", "Inválido"}));
    // Reading this gives one empty string, which must neither mark an entry nor add one.
    servidores = R"({"s":""})";
    t = antilag::testar_dns(opcoes);
    EXPECT_EQ(t["atuais"], Json::array());
    EXPECT_EQ(nomes(t), (std::vector<std::string>{"Local", "Inválido"}));
}

}  // namespace
