/*
 * Switches the network tweaks "nagle", "limite" and "p2p" on and off and checks three things each
 * time: the answer, the registry and the record under rede_ajustes in the settings. Switching on
 * first stores the values found, then writes the tweak's own; switching off reads that record
 * back, restores the values and drops it. The fixture seeds an in-memory registry with two active
 * interfaces and an inactive one. The last test repeats the round trip on the system's own
 * registry and is skipped where there is none.
 */
#include "antilag/ajustes_rede.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "plataforma/plataforma.hpp"

namespace {

using antilag::ajuste;
using antilag::ajustes_status;
using antilag::REG_IFACES;
using antilag::REG_P2P;
using antilag::REG_PERFIL;
using plataforma::Raiz;
using plataforma::Registro;
using plataforma::ValorRegistro;

// A and B are active in the fixture and C is not. They are full key paths because the record in
// the settings is keyed by the same text.
const std::string IF_A = std::string(REG_IFACES) + "\\{A}";
const std::string IF_B = std::string(REG_IFACES) + "\\{B}";
const std::string IF_C = std::string(REG_IFACES) + "\\{C}";

// Builds a multi-text value, the type the tests use for IPAddress; DhcpIPAddress is a single text.
ValorRegistro lista(std::vector<std::string> v) { return {plataforma::TipoRegistro::multi_texto, std::move(v)}; }

// Every value of the keys the tweaks touch, to compare before and after.
using Valores = std::optional<std::vector<std::pair<std::string, ValorRegistro>>>;

// Reads all values of each key into a map by key path, so that two moments can be compared with
// ==. An entry is an optional list, which keeps "no list" apart from an existing key with an empty
// one.
std::map<std::string, Valores> foto(Registro& r, const std::vector<std::string>& chaves) {
    std::map<std::string, Valores> f;
    for (const auto& c : chaves) f[c] = r.valores(Raiz::maquina, c);
    return f;
}

// The answer to a change that worked and needs no restart. It is expected from switching off as
// well as from switching on.
const Json LIGADO = {{"ok", true}, {"reiniciar", false}};
// "nagle" asks for a restart in both directions, unlike the other two tweaks.
const Json NAGLE_OK = {{"ok", true}, {"reiniciar", true}};

// Starts each test as administrator with no tweak on. A is active through DhcpIPAddress, B through
// IPAddress since its DHCP address is empty. A already holds a TcpNoDelay of 0 and the profile a
// SystemResponsiveness of 20, so that a switch-off has both present and absent values to bring
// back.
class AjustesRede : public ::testing::Test {
protected:
    void SetUp() override {
        f.fakes.shell.admin = true;
        reg.gravar(Raiz::maquina, IF_A, "DhcpIPAddress", ValorRegistro::texto("192.168.0.7"));
        reg.gravar(Raiz::maquina, IF_A, "TcpNoDelay", ValorRegistro::dword(0));
        reg.gravar(Raiz::maquina, IF_B, "DhcpIPAddress", ValorRegistro::texto(""));
        reg.gravar(Raiz::maquina, IF_B, "IPAddress", lista({"10.0.0.2"}));
        reg.gravar(Raiz::maquina, IF_C, "DhcpIPAddress", ValorRegistro::texto("0.0.0.0"));  // inactive, whatever IPAddress says
        reg.gravar(Raiz::maquina, IF_C, "IPAddress", lista({"10.0.0.3"}));
        reg.gravar(Raiz::maquina, REG_PERFIL, "SystemResponsiveness", ValorRegistro::dword(20));
    }
    // Reads the settings again at each call, so a check made after ajuste sees the record as that
    // call left it.
    Json cfg() { return backend::ler_config(); }

    // Must stay declared before reg: members are initialised in declaration order, and reg refers
    // to a registry inside f.
    apoio::ComFakes f;
    plataforma::fake::RegistroFake& reg = f.fakes.registro;
};

TEST_F(AjustesRede, InterfacesAtivasSaoAsQueTemEndereco) {
    reg.gravar(Raiz::maquina, std::string(REG_IFACES) + "\\{D}", "IPAddress", lista({""}));
    reg.gravar(Raiz::maquina, std::string(REG_IFACES) + "\\{E}", "IPAddress", lista({"0.0.0.0"}));
    reg.criar_chave(Raiz::maquina, std::string(REG_IFACES) + "\\{F}");
    EXPECT_EQ(antilag::_interfaces_ativas(), (std::vector<std::string>{IF_A, IF_B}));
}

TEST_F(AjustesRede, LigarEDesligarDevolveCadaValorComoEstavaNoRegistroEmMemoria) {
    const std::vector<std::string> chaves = {IF_A, IF_B, IF_C, REG_PERFIL, REG_P2P};
    // Taken before any tweak is switched on; the comparisons at the end are made against it.
    const auto antes = foto(reg, chaves);
    EXPECT_EQ(ajustes_status(), Json::parse(R"({"admin": true, "nagle": false, "limite": false, "p2p": false, "salvos": []})"));

    EXPECT_EQ(ajuste("nagle", true), NAGLE_OK);
    EXPECT_EQ(ajuste("limite", true), LIGADO);
    EXPECT_EQ(ajuste("p2p", true), LIGADO);
    EXPECT_EQ(ajustes_status(), Json::parse(R"({"admin": true, "nagle": true, "limite": true, "p2p": true,
                                                 "salvos": ["nagle", "limite", "p2p"]})"));
    // Each record lists the old values in a fixed order, null standing for a value that was
    // absent. For nagle the order is TcpAckFrequency, TcpNoDelay: A gives [null, 0] because only
    // its TcpNoDelay existed, and B gives [null, null]. For limite it is NetworkThrottlingIndex,
    // SystemResponsiveness: [null, 20].
    EXPECT_EQ(cfg()["rede_ajustes"], (Json{{"nagle", {{IF_A, {nullptr, 0}}, {IF_B, {nullptr, nullptr}}}},
                                           {"limite", {nullptr, 20}},
                                           {"p2p", {nullptr}}}));
    EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "NetworkThrottlingIndex"), ValorRegistro::dword(0xFFFFFFFF));
    // C has no usable address, so the switch-on passes it by and writes nothing there.
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_C, "TcpNoDelay"), std::nullopt);

    // A second switch-on keeps the first record.
    EXPECT_EQ(ajuste("limite", true), LIGADO);
    // By now SystemResponsiveness holds the tweak's own 10. Recording again would replace the 20
    // with that 10, and the switch-off could no longer bring the user's value back.
    EXPECT_EQ(cfg()["rede_ajustes"]["limite"], (Json{nullptr, 20}));

    // Undone in another order than switched on: each tweak has a record of its own, so the order
    // does not matter.
    EXPECT_EQ(ajuste("nagle", false), NAGLE_OK);
    EXPECT_EQ(ajuste("p2p", false), LIGADO);
    EXPECT_EQ(ajuste("limite", false), LIGADO);
    auto depois = foto(reg, chaves);
    // The one value that has no way back to absence: the throttling index, which Windows' default replaces.
    EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "NetworkThrottlingIndex"), ValorRegistro::dword(10));
    // The index was absent at the start, so it is removed by hand; otherwise the profile key could
    // not equal its first snapshot.
    reg.apagar_valor(Raiz::maquina, REG_PERFIL, "NetworkThrottlingIndex");
    depois = foto(reg, chaves);
    // REG_P2P is left out because the tweak leaves its key behind; the next check covers it.
    for (const auto& c : {IF_A, IF_B, IF_C, std::string(REG_PERFIL)}) EXPECT_EQ(depois.at(c), antes.at(c)) << c;
    EXPECT_EQ(depois.at(REG_P2P), Valores(Valores::value_type{}));  // the key stays, empty
    // Each switch-off removes its own entry, which leaves the object itself in place and empty.
    EXPECT_EQ(cfg()["rede_ajustes"], Json::object());
    EXPECT_EQ(ajustes_status()["salvos"], Json::array());
}

TEST_F(AjustesRede, NagleDesfeitoNasInterfacesAtivasDeAgora) {
    EXPECT_EQ(ajuste("nagle", true), NAGLE_OK);
    // A becomes inactive, a new D appears.
    reg.gravar(Raiz::maquina, IF_A, "DhcpIPAddress", ValorRegistro::texto("0.0.0.0"));
    const std::string IF_D = std::string(REG_IFACES) + "\\{D}";
    // D is active through IPAddress alone and has neither of the two values that nagle writes.
    reg.gravar(Raiz::maquina, IF_D, "IPAddress", lista({"10.0.0.4"}));
    EXPECT_EQ(ajuste("nagle", true), NAGLE_OK);
    // The two entries are A and B. D is tweaked by the second switch-on but gets no entry.
    EXPECT_EQ(cfg()["rede_ajustes"]["nagle"].size(), 2u);  // still the first switch-on's record
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_D, "TcpNoDelay"), ValorRegistro::dword(1));

    // The undo walks the interfaces active now, B and D, and not those in the record. D has no
    // entry, so its two values are deleted; A keeps the tweak's 1 although its old 0 was recorded.
    EXPECT_EQ(ajuste("nagle", false), NAGLE_OK);
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_A, "TcpNoDelay"), ValorRegistro::dword(1));  // no longer active: untouched
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_D, "TcpNoDelay"), std::nullopt);
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_D, "TcpAckFrequency"), std::nullopt);
    // The whole nagle record goes, with the entry of A that was not used.
    EXPECT_FALSE(cfg()["rede_ajustes"].contains("nagle"));
    // Off again with no record: both values deleted on the active interfaces.
    reg.gravar(Raiz::maquina, IF_B, "TcpNoDelay", ValorRegistro::dword(1));
    EXPECT_EQ(ajuste("nagle", false), NAGLE_OK);
    EXPECT_EQ(reg.ler(Raiz::maquina, IF_B, "TcpNoDelay"), std::nullopt);
}

TEST_F(AjustesRede, EscritaRecusadaMantemORegistroDeDesfazer) {
    reg.gravar(Raiz::maquina, REG_P2P, "DODownloadMode", ValorRegistro::dword(3));
    // From here on writes to this key fail while reads still work, so the old 3 can be recorded.
    reg.negar_escrita(Raiz::maquina, REG_P2P);
    EXPECT_EQ(ajuste("p2p", true), (Json{{"ok", false}, {"reiniciar", false}}));
    // Storing the record first means that a write failing midway still leaves something to undo
    // from.
    EXPECT_EQ(cfg()["rede_ajustes"]["p2p"], Json::array({3}));  // kept before the write was tried

    // Another program set it meanwhile; undoing cannot write: the record stays for a later try.
    EXPECT_EQ(ajuste("p2p", false), (Json{{"ok", false}, {"reiniciar", false}}));
    // A failed undo must not drop the record, or the 3 would be lost for good.
    EXPECT_EQ(cfg()["rede_ajustes"]["p2p"], Json::array({3}));
    EXPECT_EQ(ajustes_status()["salvos"], Json::array({"p2p"}));
}

TEST_F(AjustesRede, ValorQueNaoEraDwordVoltaComOProprioTipoEORegistroSai) {
    using plataforma::TipoRegistro;
    // The record has to carry the type, not just the content. The text "20" must not return as a
    // number; 0x1'0000'0005 cut to 32 bits would return as 5; and the QWORD 7 would fit a DWORD,
    // so choosing the type by size would get it wrong.
    const std::vector<std::pair<const char*, ValorRegistro>> casos = {
        {"texto", ValorRegistro::texto("20")},
        {"texto expansível", {TipoRegistro::texto_expansivel, std::string("%VALOR%")}},
        {"QWORD", ValorRegistro::qword(0x1'0000'0005ull)},
        {"QWORD pequeno", ValorRegistro::qword(7)},
        {"binário", ValorRegistro::binario({0x00, 0xff, 0x10})},
        {"lista de textos", lista({"a", "b"})},
    };
    // Each round must end without records: a leftover one would be kept by the next switch-on,
    // which would then restore the previous case's value.
    for (const auto& [caso, valor] : casos) {
        reg.gravar(Raiz::maquina, REG_PERFIL, "SystemResponsiveness", valor);
        reg.gravar(Raiz::maquina, REG_P2P, "DODownloadMode", valor);
        EXPECT_EQ(ajuste("limite", true), LIGADO) << caso;
        EXPECT_EQ(ajuste("p2p", true), LIGADO) << caso;
        EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "SystemResponsiveness"), ValorRegistro::dword(10)) << caso;
        EXPECT_EQ(ajuste("limite", false), LIGADO) << caso;
        EXPECT_EQ(ajuste("p2p", false), LIGADO) << caso;
        EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "SystemResponsiveness"), valor) << caso;
        EXPECT_EQ(reg.ler(Raiz::maquina, REG_P2P, "DODownloadMode"), valor) << caso;
        EXPECT_EQ(cfg()["rede_ajustes"], Json::object()) << caso;
    }

    // Records kept by earlier versions, as the settings file holds them.
    struct Antigo {
        // A name for failure messages, the JSON found in the settings, and the registry value
        // expected after the switch-off. The last is optional only to match what ler returns.
        const char* caso;
        Json guardado;
        std::optional<ValorRegistro> volta;
    };
    // These records hold bare JSON without a registry type, so the type follows from the kind of
    // JSON: a string gives text, a number too big for 32 bits a QWORD, a list of strings a
    // multi-text, an object with "bytes" binary. A kind that fits none, such as true, falls back
    // to 20.
    const std::vector<Antigo> antigos = {
        {"texto", "20", ValorRegistro::texto("20")},
        {"número além de um DWORD", 0x1'0000'0005ull, ValorRegistro::qword(0x1'0000'0005ull)},
        {"lista de textos", {"a", "b"}, lista({"a", "b"})},
        {"bytes", {{"bytes", {0, 255}}, {"subtype", nullptr}}, ValorRegistro::binario({0x00, 0xff})},
        {"ilegível: o padrão do Windows", true, ValorRegistro::dword(20)},
    };
    for (const auto& a : antigos) {
        // Puts the record straight into the settings, with no switch-on before it. The case sits
        // in the second place, which belongs to SystemResponsiveness; the null before it is the
        // throttling index.
        backend::atualizar_config([&](Json& c) { c["rede_ajustes"]["limite"] = {nullptr, a.guardado}; });
        EXPECT_EQ(ajuste("limite", false), LIGADO) << a.caso;
        EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "SystemResponsiveness"), a.volta) << a.caso;
        EXPECT_FALSE(cfg()["rede_ajustes"].contains("limite")) << a.caso;
    }
}

TEST_F(AjustesRede, LimiteDesligadoSemRegistroVoltaAosValoresDoWindows) {
    // Leaves the index as if the tweak were on while the settings hold no record of it, so the
    // switch-off has to fall back on the defaults, 10 and 20.
    reg.gravar(Raiz::maquina, REG_PERFIL, "NetworkThrottlingIndex", ValorRegistro::dword(0xFFFFFFFF));
    EXPECT_EQ(ajuste("limite", false), LIGADO);
    EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "NetworkThrottlingIndex"), ValorRegistro::dword(10));
    EXPECT_EQ(reg.ler(Raiz::maquina, REG_PERFIL, "SystemResponsiveness"), ValorRegistro::dword(20));
}

TEST_F(AjustesRede, SemAdministradorOuNomeDesconhecidoNadaMuda) {
    // The fixture's own writes are already counted, so the baseline is taken here and not assumed
    // to be zero.
    const auto escritas = reg.escritas();
    EXPECT_EQ(ajuste("xyz", true), (Json{{"ok", false}, {"erro", "Ajuste desconhecido"}}));
    EXPECT_FALSE(std::filesystem::exists(backend::ARQ_CONFIG()));
    f.fakes.shell.admin = false;
    // The same unknown name now gives "admin": the rights are checked before the name.
    EXPECT_EQ(ajuste("xyz", true), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_EQ(ajuste("p2p", true), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_EQ(reg.escritas(), escritas);
    EXPECT_FALSE(std::filesystem::exists(backend::ARQ_CONFIG()));
}

TEST(AjustesRedeForaDoWindows, TudoDesligadoSemSalvosEAjusteRecusado) {
    apoio::ComFakes f(false, false);
    // The status carries no "salvos" key at all here, whereas with a registry and nothing saved it
    // is an empty list.
    EXPECT_EQ(ajustes_status(), Json::parse(R"({"admin": false, "nagle": false, "limite": false, "p2p": false})"));
    EXPECT_EQ(ajuste("nagle", true), (Json{{"ok", false}, {"erro", "admin"}}));
}

// The same round trip on the system's own registry (the Windows build, under
// Wine in CI), on an interface key of the test's own.
TEST(AjustesRedeNoRegistroReal, LigarEDesligarDevolveCadaValor) {
    Registro* real = plataforma::nativa().registro;
    if (!real) GTEST_SKIP() << "sem registro neste sistema";
    apoio::ComFakes f;
    f.fakes.shell.admin = true;
    // Only the registry and the executor are swapped for the native ones; the rest stays fake,
    // including the administrator answer set above.
    auto p = f.fakes.plataforma(true);
    p.registro = real;
    p.executor = plataforma::nativa().executor;
    plataforma::instalar(p);

    // The clock's count makes the name new on each run, so a key left behind by an interrupted run
    // is not picked up.
    const std::string nome = "{KorvanaTeste-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "}";
    const std::string iface = std::string(REG_IFACES) + "\\" + nome;
    // The address makes the key count as an active interface. With TcpAckFrequency at 2 and no
    // TcpNoDelay, the round trip has one value to restore and one to delete.
    real->gravar(Raiz::maquina, iface, "IPAddress", lista({"10.9.8.7"}));
    real->gravar(Raiz::maquina, iface, "TcpAckFrequency", ValorRegistro::dword(2));
    const std::vector<std::string> chaves = {iface, REG_PERFIL, REG_P2P};
    const auto antes = foto(*real, chaves);

    for (const std::string t : {"nagle", "limite", "p2p"}) EXPECT_TRUE(ajuste(t, true)["ok"].get<bool>()) << t;
    EXPECT_EQ(real->ler(Raiz::maquina, iface, "TcpAckFrequency"), ValorRegistro::dword(1));
    EXPECT_EQ(real->ler(Raiz::maquina, iface, "TcpNoDelay"), ValorRegistro::dword(1));
    EXPECT_EQ(real->ler(Raiz::maquina, REG_P2P, "DODownloadMode"), ValorRegistro::dword(0));
    for (const std::string t : {"nagle", "limite", "p2p"}) EXPECT_TRUE(ajuste(t, false)["ok"].get<bool>()) << t;
    const auto depois = foto(*real, chaves);
    EXPECT_EQ(depois.at(iface), antes.at(iface));
    // The key may be missing before and exist empty afterwards, since the tweak creates it and
    // does not remove it. Both cases are compared as an empty list.
    EXPECT_EQ(depois.at(REG_P2P).value_or(std::vector<std::pair<std::string, ValorRegistro>>{}),
              antes.at(REG_P2P).value_or(std::vector<std::pair<std::string, ValorRegistro>>{}));
    // The profile key gets Windows' own values where it had none.
    auto perfil = [&](const auto& f) {
        // Leaves out the two values that limite writes and compares the others by name, whatever
        // order the registry lists them in.
        std::map<std::string, ValorRegistro> m;
        for (const auto& [n, v] : f.at(REG_PERFIL).value_or(std::vector<std::pair<std::string, ValorRegistro>>{}))
            if (n != "NetworkThrottlingIndex" && n != "SystemResponsiveness") m[n] = v;
        return m;
    };
    EXPECT_EQ(perfil(depois), perfil(antes));

    // Removes the test's interface key. The checks above are EXPECTs, which do not leave the test,
    // so a failed one still gets here. The root goes into the path because reg takes it as text.
    plataforma::nativa().executor->executar({"reg", "delete", "HKLM\\" + iface, "/f"}, std::chrono::seconds(60));
}

}  // namespace
