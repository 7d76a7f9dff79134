/*
 * Exercises the tweak catalogue and the calls that list, apply and undo its rows, against a fake
 * registry, shell and command runner. A typical test seeds the fake registry, calls turbo::ajuste,
 * then compares what is left in the registry with the record of earlier values kept under
 * "turbo_antes" in the configuration. That record links the two directions: applying fills it and
 * undoing consumes it, so the order of calls within a test matters. The USB row goes another way,
 * through powercfg commands, and leaves no record.
 */
#include "turbo/ajustes.hpp"

#include <gtest/gtest.h>

#include <set>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "turbo/acesso.hpp"

namespace {

using plataforma::Raiz;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;
using plataforma::fake::ShellFake;
using turbo::AJUSTES;

// Keeps the order of the list, so comparing the result checks the order of the rows as well as
// their presence.
std::vector<std::string> chaves(const Json& itens) {
    std::vector<std::string> c;
    for (const auto& i : itens) c.push_back(i["chave"]);
    return c;
}

// aplicar_recomendados reports titles and not keys, so expected lists are written as keys and
// translated here. Each key must exist in the catalogue, as the result of achar_ajuste is
// dereferenced unchecked.
std::vector<std::string> titulos(const std::vector<std::string>& ch) {
    std::vector<std::string> t;
    for (const auto& c : ch) t.push_back(turbo::achar_ajuste(c)->titulo);
    return t;
}

// powercfg's answer for the USB setting, mains index then battery index.
std::string saida_usb(const std::string& ac, const std::string& dc) {
    // Both arguments are bare hexadecimal digits; the 0x is already in the text.
    return "GUID do Esquema de Energia: 381b4222-f694-41f0-9685-ff5bb260df2e  (Equilibrado)\n"
           "  Configuração de Energia: 48e6b7a6-50f5-4782-a5d4-53bb8f07e226\n"
           "    Índice de Configuração Atual de Corrente Alternada: 0x" + ac + "\n"
           "    Índice de Configuração Atual de Corrente Contínua: 0x" + dc + "\n";
}

// GoogleTest builds a new fixture for each test, so registry contents, recorded commands and
// elevation do not carry over from one test to the next.
class Ajustes : public ::testing::Test {
protected:
    // Reads the fake directly and returns type and data together, so a value restored with the
    // right data but the wrong type still fails a comparison.
    std::optional<ValorRegistro> ler(const turbo::ValorAjuste& v) {
        return f.fakes.registro.ler(turbo::_raiz(v.raiz), v.caminho, v.nome);
    }
    // Gives null while nothing has been recorded yet, and an object from the first record on,
    // which stays as an empty object after the last undo. A null contains no key, so a contains()
    // check passes in both states, while a comparison with Json::object() needs the second.
    Json antes() { return backend::ler_config().value("turbo_antes", Json()); }

    // A test that builds a second ComFakes makes that one the platform in use; calls to turbo then
    // reach its fakes and not these.
    apoio::ComFakes f;
};

TEST(Catalogo, DezesseisLinhasNaOrdemComAsPropriedadesDaTabela) {
    std::vector<std::string> ordem, admin, hklm, reiniciar, fora_do_recomendado;
    for (const auto& [chave, a] : AJUSTES) {
        ordem.push_back(chave);
        if (a.admin) admin.push_back(chave);
        if (a.reiniciar) reiniciar.push_back(chave);
        if (!a.recomendado) fora_do_recomendado.push_back(chave);
        // A row counts once, however many machine-wide values it has. The USB row has no values,
        // so any_of is false for it and it stays out of the list.
        if (std::any_of(a.valores.begin(), a.valores.end(), [](const auto& v) { return v.raiz == "HKLM"; }))
            hklm.push_back(chave);
        for (const auto& v : a.valores) {
            // The spelling must be exact: turbo::_raiz sends "hkcu" to the machine root, so a slip
            // in the table would write to the wrong hive.
            EXPECT_TRUE(v.raiz == "HKCU" || v.raiz == "HKLM") << chave;
            // Text data stay texts, DWORD data integers.
            EXPECT_EQ(v.valor.is_string(), v.tipo == "sz") << chave << " " << v.nome;
            EXPECT_EQ(v.valor.is_number_integer(), v.tipo == "dword") << chave << " " << v.nome;
        }
    }
    EXPECT_EQ(ordem, (std::vector<std::string>{"hags", "menus", "game_mode", "dvr", "prioridade_jogos", "anuncios",
                                                "sugestoes", "bing", "dicas", "copilot", "widgets", "telemetria",
                                                "mouse_precisao", "teclado_rapido", "teclas_aderentes",
                                                "usb_suspensao"}));
    const std::vector<std::string> quatro = {"hags", "prioridade_jogos", "widgets", "telemetria"};
    EXPECT_EQ(admin, quatro);
    // The same four keys as in `admin`: a row asks for elevation exactly when it writes under
    // HKLM. A new machine-wide row must therefore set its admin flag as well.
    EXPECT_EQ(hklm, quatro);
    EXPECT_EQ(reiniciar, (std::vector<std::string>{"hags", "bing", "copilot", "widgets"}));
    EXPECT_EQ(fora_do_recomendado, std::vector<std::string>{"copilot"});

    size_t total = 0;
    for (const auto& [_, a] : AJUSTES) total += a.valores.size();
    EXPECT_EQ(total, 28u);
    EXPECT_TRUE(turbo::achar_ajuste("usb_suspensao")->valores.empty());

    const auto& sugestoes = turbo::achar_ajuste("sugestoes")->valores;
    // An assertion and not an expectation, because front() and back() below are undefined on an
    // empty list.
    ASSERT_EQ(sugestoes.size(), 6u);
    EXPECT_EQ(sugestoes.front().nome, "SubscribedContent-338388Enabled");
    EXPECT_EQ(sugestoes.back().nome, "SilentInstalledAppsEnabled");
    for (const auto& v : sugestoes) {
        EXPECT_EQ(v.caminho, turbo::CDM);
        EXPECT_EQ(v.raiz, "HKCU");
        EXPECT_EQ(v.valor, 0);
    }
    const auto& mouse = turbo::achar_ajuste("mouse_precisao")->valores;
    EXPECT_EQ(mouse[0].nome, "MouseSpeed");
    EXPECT_EQ(turbo::achar_ajuste("teclado_rapido")->valores[1].valor, "31");
    std::vector<Json> flags;
    for (const auto& v : turbo::achar_ajuste("teclas_aderentes")->valores) flags.push_back(v.valor);
    // Compared as Json so that the type counts too: the text "506" is not equal to the number 506.
    EXPECT_EQ(flags, (std::vector<Json>{"506", "58", "122"}));
    EXPECT_EQ(turbo::achar_ajuste("dicas")->titulo, "Sem telas de \"termine de configurar\"");
    EXPECT_EQ(turbo::achar_ajuste("mouse_precisao")->descricao,
              "Desliga \"Aumentar precisão do ponteiro\": a mira responde igual em qualquer velocidade.");
    // An unknown key gives a null pointer and no exception, so callers must check before
    // dereferencing.
    EXPECT_EQ(turbo::achar_ajuste("nao_existe"), nullptr);
}

TEST_F(Ajustes, ListaPorCategoriaComPodeConformeElevacao) {
    EXPECT_EQ(chaves(turbo::ajustes_lista("desempenho")),
              (std::vector<std::string>{"hags", "menus", "game_mode", "dvr", "prioridade_jogos"}));
    EXPECT_EQ(chaves(turbo::ajustes_lista("privacidade")),
              (std::vector<std::string>{"anuncios", "sugestoes", "bing", "dicas", "copilot", "widgets", "telemetria"}));
    EXPECT_EQ(chaves(turbo::ajustes_lista("perifericos")),
              (std::vector<std::string>{"mouse_precisao", "teclado_rapido", "teclas_aderentes", "usb_suspensao"}));
    // Category names match with their case: a capital letter is enough to get an empty array, not
    // an error.
    EXPECT_EQ(turbo::ajustes_lista("Desempenho"), Json::array());
    EXPECT_EQ(turbo::ajustes_lista("").size(), 16u);

    const Json todos = turbo::ajustes_lista();
    ASSERT_EQ(todos.size(), 16u);
    std::vector<std::string> sem_poder;
    for (const auto& i : todos)
        if (!i["pode"].get<bool>()) sem_poder.push_back(i["chave"]);
    // The fake shell starts without elevation, so `pode` is false for the rows that need it and
    // true for the other twelve.
    EXPECT_EQ(sem_poder, (std::vector<std::string>{"hags", "prioridade_jogos", "widgets", "telemetria"}));
    // The members are walked in the order they are stored, which makes the order of the fields
    // part of what is checked.
    std::vector<std::string> ordem_chaves;
    for (auto it = todos[0].begin(); it != todos[0].end(); ++it) ordem_chaves.push_back(it.key());
    EXPECT_EQ(ordem_chaves, (std::vector<std::string>{"chave", "titulo", "descricao", "categoria", "admin",
                                                      "reiniciar", "ligado", "recomendado", "pode"}));

    // Elevation is looked up again on each call: changing the flag is enough for the next list to
    // show all rows as possible.
    f.fakes.shell.admin = true;
    for (const auto& i : turbo::ajustes_lista()) EXPECT_TRUE(i["pode"].get<bool>()) << i["chave"];
}

TEST_F(Ajustes, LigadoComparaOTextoDosDadosComOAlvo) {
    auto& reg = f.fakes.registro;
    // DWORD 0 matches a target text "0"; a string "2" matches the target integer 2.
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Desktop", "MenuShowDelay", ValorRegistro::dword(0));
    reg.gravar(Raiz::maquina, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode",
               ValorRegistro::texto("2"));
    // One value of two at its target is not on.
    reg.gravar(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", ValorRegistro::dword(1));
    reg.gravar(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", ValorRegistro::dword(0));
    // The mains index is 0 and the battery index is 1, yet the row is expected on below, as the
    // mains index decides.
    f.fakes.executor.responder({"powercfg", "/q", "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET}, 0,
                               saida_usb("00000000", "00000001"));

    std::set<std::string> ligados;
    for (const auto& i : turbo::ajustes_lista())
        if (i["ligado"].get<bool>()) ligados.insert(i["chave"]);
    // "game_mode" is missing because AllowAutoGameMode holds 0 and a row is on only with all of
    // its values at their targets.
    EXPECT_EQ(ligados, (std::set<std::string>{"hags", "menus", "usb_suspensao"}));

    apoio::ComFakes fora(false);
    // Seeds a value that would turn "menus" on under Windows, so that the off answers below come
    // from the system check and not from an empty registry. No command may be run there either.
    fora.fakes.registro.gravar(Raiz::usuario_atual, "Control Panel\\Desktop", "MenuShowDelay", ValorRegistro::texto("0"));
    for (const auto& i : turbo::ajustes_lista()) EXPECT_FALSE(i["ligado"].get<bool>()) << i["chave"];
    EXPECT_TRUE(fora.fakes.executor.chamadas().empty());
}

TEST_F(Ajustes, RecusasNaoMudamNadaNemLeemAsConfiguracoes) {
    // The refusals have an order: unknown key first, then missing elevation, then the wrong
    // system. A request that fails on several counts reports the earliest.
    EXPECT_EQ(turbo::ajuste("turbo_total", true), (Json{{"ok", false}, {"erro", "Ajuste desconhecido"}}));
    EXPECT_EQ(turbo::ajuste("hags", true), (Json{{"ok", false}, {"erro", "admin"}}));
    {
        apoio::ComFakes fora(false);
        // Elevation is asked first, so a machine-wide row answers "admin" there too.
        EXPECT_EQ(turbo::ajuste("telemetria", false), (Json{{"ok", false}, {"erro", "admin"}}));
        EXPECT_EQ(turbo::ajuste("menus", true), (Json{{"ok", false}, {"erro", "Só no Windows"}}));
        EXPECT_EQ(fora.fakes.registro.escritas(), 0);
        // No folder under appdata means that no configuration was saved: a refusal must come
        // before anything is recorded.
        EXPECT_FALSE(std::filesystem::exists(fora.appdata / "Korvana"));
    }
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
    EXPECT_FALSE(std::filesystem::exists(f.appdata / "Korvana"));
}

// Every row, from a registry holding a mix of missing values, texts where a
// DWORD goes, DWORDs where a text goes and a kind no tweak writes: apply,
// apply again, undo, and every value is back with its type and data.
TEST_F(Ajustes, DesfazerVoltaExatamenteOQueHaviaEmCadaLinha) {
    // Without elevation the four machine-wide rows would be refused and their undo never tried.
    f.fakes.shell.admin = true;
    f.fakes.executor.responder_programa("powercfg", [](const auto&) { return plataforma::Execucao{true, false, 0, "", "", ""}; });
    int k = 0;
    for (const auto& [chave, a] : AJUSTES)
        for (const auto& v : a.valores) {
            // Mouse and keyboard figures must read as numbers for the live refresh.
            const bool numero = chave == "mouse_precisao" || chave == "teclado_rapido";
            // The counter runs across the whole catalogue and not per row, which spreads the kinds
            // over neighbouring values. Mouse and keyboard rows cycle through three kinds, the
            // others through four: a counter of 7 gives 7 % 4 = 3, an expandable text, in an
            // ordinary row, but 7 % 3 = 1, the text "1", in a mouse row.
            switch (k++ % (numero ? 3 : 4)) {
                case 0: break;  // absent
                case 1: f.fakes.registro.gravar(turbo::_raiz(v.raiz), v.caminho, v.nome, ValorRegistro::texto("1")); break;
                case 2: f.fakes.registro.gravar(turbo::_raiz(v.raiz), v.caminho, v.nome, ValorRegistro::dword(7)); break;
                case 3:
                    f.fakes.registro.gravar(turbo::_raiz(v.raiz), v.caminho, v.nome,
                                            {TipoRegistro::texto_expansivel, std::string("%SystemRoot%")});
                    break;
            }
        }

    for (const auto& [chave, a] : AJUSTES) {
        // The USB row has no registry values, so there is nothing to compare here; it has a test
        // of its own.
        if (a.valores.empty()) continue;
        std::vector<std::optional<ValorRegistro>> antes_do_ajuste;
        for (const auto& v : a.valores) antes_do_ajuste.push_back(ler(v));

        const Json esperado = {{"ok", true}, {"reiniciar", a.reiniciar}};
        EXPECT_EQ(turbo::ajuste(chave, true), esperado) << chave;
        for (const auto& v : a.valores) {
            const auto lido = ler(v);
            ASSERT_TRUE(lido) << chave;
            // Applying must replace the type along with the data: a DWORD 7 sitting where the row
            // wants a text has to become a text.
            EXPECT_EQ(lido->tipo, v.tipo == "sz" ? TipoRegistro::texto : TipoRegistro::dword) << chave;
            EXPECT_EQ(turbo::_texto(turbo::_ler(turbo::_raiz(v.raiz), v.caminho, v.nome)), turbo::_texto(v.valor));
        }
        EXPECT_TRUE(antes().contains(chave));
        // If the second apply recorded again, it would store the targets as the earlier values,
        // and the undo below would leave the tweak on.
        EXPECT_EQ(turbo::ajuste(chave, true), esperado) << chave;  // the first record stays
        EXPECT_EQ(turbo::ajuste(chave, false), esperado) << chave;

        for (size_t n = 0; n < a.valores.size(); ++n)
            EXPECT_EQ(ler(a.valores[n]), antes_do_ajuste[n]) << chave << " " << a.valores[n].nome;
        // Undoing takes the row out of the record, so that a later apply stores the state found
        // then and not this old one.
        EXPECT_FALSE(antes().contains(chave)) << chave;
    }
    EXPECT_EQ(antes(), Json::object());
}

TEST_F(Ajustes, RegistroGuardaOQueHaviaEmOrdemEOsAlvosJaPresentes) {
    auto& reg = f.fakes.registro;
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseSpeed", ValorRegistro::texto("1"));
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold1", ValorRegistro::texto("0"));
    turbo::ajuste("mouse_precisao", true);
    // One entry per value, in the order of the row: MouseSpeed had "1", MouseThreshold1 already
    // had its target "0", and MouseThreshold2 was absent, which is stored as null. Recording the
    // value already at its target matters, because without a record the undo deletes such values.
    EXPECT_EQ(antes(), (Json{{"mouse_precisao", {"1", "0", nullptr}}}));
    // The undo writes the recorded target back unchanged and deletes what was absent.
    turbo::ajuste("mouse_precisao", false);
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold1"), ValorRegistro::texto("0"));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold2"), std::nullopt);
    // A text "1" before a DWORD row comes back as a text, an integer as a DWORD.
    reg.gravar(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", ValorRegistro::texto("1"));
    reg.gravar(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AllowAutoGameMode", ValorRegistro::dword(0));
    turbo::ajuste("game_mode", true);
    turbo::ajuste("game_mode", false);
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled"),
              ValorRegistro::texto("1"));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Software\\Microsoft\\GameBar", "AllowAutoGameMode"), ValorRegistro::dword(0));
}

// With no record, the undo can only guess from the data: a value equal to the target is taken for
// the tweak's own and deleted, and a value that differs is left alone. Here 0 is the target of
// BingSearchEnabled and goes, while the 5 stays.
TEST_F(Ajustes, DesfazerSemRegistroApagaSoOsValoresNoAlvo) {
    auto& reg = f.fakes.registro;
    const std::string bing = "Software\\Microsoft\\Windows\\CurrentVersion\\Search";
    // Despite its name, this path belongs to the second value of the "bing" row and not to the
    // "sugestoes" row.
    const std::string sugestoes = "Software\\Policies\\Microsoft\\Windows\\Explorer";
    reg.gravar(Raiz::usuario_atual, bing, "BingSearchEnabled", ValorRegistro::dword(0));
    reg.gravar(Raiz::usuario_atual, sugestoes, "DisableSearchBoxSuggestions", ValorRegistro::dword(5));

    EXPECT_EQ(turbo::ajuste("bing", false), (Json{{"ok", true}, {"reiniciar", true}}));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, bing, "BingSearchEnabled"), std::nullopt);
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, sugestoes, "DisableSearchBoxSuggestions"), ValorRegistro::dword(5));
    // Nothing to undo and nothing there: still a success.
    EXPECT_EQ(turbo::ajuste("dicas", false), (Json{{"ok", true}, {"reiniciar", false}}));
    // An undo leaves an empty record object in the configuration even when there was no record to
    // remove.
    EXPECT_EQ(antes(), Json::object());
}

TEST_F(Ajustes, EscritaRecusadaDaOkFalsoEGuardaORegistro) {
    f.fakes.shell.admin = true;
    const std::string chave = "SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection";
    // Stored first, while the key still takes writes, so that there is an earlier value to record.
    f.fakes.registro.gravar(Raiz::maquina, chave, "AllowTelemetry", ValorRegistro::dword(3));
    f.fakes.registro.negar_escrita(Raiz::maquina, chave);

    EXPECT_EQ(turbo::ajuste("telemetria", true), (Json{{"ok", false}, {"reiniciar", false}}));
    // The 3 is recorded although the write failed, as the record does not depend on the outcome of
    // the writes. The failed restore below must keep it, so that a later undo can still bring the
    // value back.
    EXPECT_EQ(antes(), (Json{{"telemetria", {3}}}));
    // A restore that fails keeps its record, so that nothing from before is lost.
    EXPECT_EQ(turbo::ajuste("telemetria", false), (Json{{"ok", false}, {"reiniciar", false}}));
    EXPECT_EQ(antes(), (Json{{"telemetria", {3}}}));
}

TEST_F(Ajustes, UsbPeloPowercfgSemRegistroDeDesfazer) {
    struct Caso {
        std::string saida;
        bool ligado;
    };
    // The first two cases swap the indexes to show that mains decides: mains 0 with battery 1 is
    // on, mains 1 with battery 0 is off. A lone zero index or an empty answer counts as off, so
    // output that cannot be read in full is never reported as on.
    const std::vector<Caso> casos = {
        {saida_usb("00000000", "00000001"), true},
        {saida_usb("00000001", "00000000"), false},
        {"  Índice: 0x00000000\n", false},
        {"", false},
    };
    // Each answer replaces the previous one for the same command line, so the loop can reuse it.
    for (const auto& c : casos) {
        f.fakes.executor.responder({"powercfg", "/q", "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET}, 0, c.saida);
        EXPECT_EQ(turbo::_usb_ligado(), c.ligado) << c.saida;
    }
    // The query must carry a time limit, here 15 seconds, so that a powercfg that hangs cannot
    // block the list forever.
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::seconds(15));

    f.fakes.executor.responder({"powercfg", "/setactive", "SCHEME_CURRENT"}, 0, "");
    EXPECT_EQ(turbo::ajuste("usb_suspensao", true), (Json{{"ok", true}, {"reiniciar", false}}));
    EXPECT_EQ(turbo::ajuste("usb_suspensao", false), (Json{{"ok", true}, {"reiniciar", false}}));
    auto chamadas = f.fakes.executor.chamadas();
    // Drops the four queries made by the loop above, one per case, and leaves the six commands of
    // the apply and the undo.
    chamadas.erase(chamadas.begin(), chamadas.begin() + static_cast<long>(casos.size()));
    const std::string ac = "/setacvalueindex", dc = "/setdcvalueindex";
    using V = std::vector<std::string>;
    // Both requests set the mains index, then the battery index, and activate the scheme last,
    // because changed indexes take effect once the scheme is activated again. Applying writes 0
    // and undoing writes a fixed 1, whatever was set before.
    EXPECT_EQ(chamadas, (std::vector<V>{
                            V{"powercfg", ac, "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET, "0"},
                            V{"powercfg", dc, "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET, "0"},
                            V{"powercfg", "/setactive", "SCHEME_CURRENT"},
                            V{"powercfg", ac, "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET, "1"},
                            V{"powercfg", dc, "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET, "1"},
                            V{"powercfg", "/setactive", "SCHEME_CURRENT"},
                        }));
    // With a fixed value to go back to, the USB row needs no record of what it found.
    EXPECT_FALSE(backend::ler_config().contains("turbo_antes"));
    // A failing activation alone makes the request fail, even after the indexes were set.
    f.fakes.executor.responder({"powercfg", "/setactive", "SCHEME_CURRENT"}, 1, "");
    EXPECT_EQ(turbo::ajuste("usb_suspensao", true), (Json{{"ok", false}, {"reiniciar", false}}));
}

TEST_F(Ajustes, MouseETecladoValemNaHoraPeloSistema) {
    using P = ShellFake::Parametro;
    turbo::ajuste("mouse_precisao", true);
    turbo::ajuste("teclado_rapido", true);
    // The mouse row makes one call that carries its three figures together, and the keyboard row
    // makes two, the delay before the speed. The 31 comes from the registry text "31", turned into
    // a number.
    EXPECT_EQ(f.fakes.shell.parametros(), (std::vector<P>{{4, 0, {0, 0, 0}}, {23, 0, {}}, {11, 31, {}}}));

    auto& reg = f.fakes.registro;
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseSpeed", ValorRegistro::texto("1"));
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold1", ValorRegistro::texto("6"));
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold2", ValorRegistro::dword(10));
    // With the delay absent and the speed at 0, the keyboard refresh shows its fallbacks: 1 for
    // the missing delay and 31 for the zero speed.
    reg.apagar_valor(Raiz::usuario_atual, "Control Panel\\Keyboard", "KeyboardDelay");
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Keyboard", "KeyboardSpeed", ValorRegistro::dword(0));
    turbo::_aplicar_ao_vivo("mouse_precisao");
    turbo::_aplicar_ao_vivo("teclado_rapido");
    turbo::_aplicar_ao_vivo("menus");
    const auto p = f.fakes.shell.parametros();
    // The first three calls came from the applies above and are skipped. The mouse figures go out
    // as both thresholds and then the speed, so the registry's 1, 6 and 10 become {6, 10, 1}, read
    // alike from texts and a DWORD. "menus" adds no call.
    EXPECT_EQ(std::vector<P>(p.begin() + 3, p.end()), (std::vector<P>{{4, 0, {6, 10, 1}}, {23, 1, {}}, {11, 31, {}}}));

    // A stored figure that is not a whole number fails the request after the writes.
    turbo::ajuste("mouse_precisao", false);
    reg.gravar(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseSpeed", ValorRegistro::texto("rápido"));
    turbo::ajuste("mouse_precisao", true);
    // The undo writes the bad text back and only then refreshes the live settings, where the
    // conversion throws. By that time the thresholds are deleted and the record is gone, so a
    // caller that sees the exception must not take it to mean that nothing changed.
    EXPECT_THROW(turbo::ajuste("mouse_precisao", false), std::invalid_argument);
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Control Panel\\Mouse", "MouseThreshold1"), std::nullopt);
    EXPECT_FALSE(antes().contains("mouse_precisao"));

    apoio::ComFakes fora(false);
    turbo::_aplicar_ao_vivo("mouse_precisao");
    EXPECT_TRUE(fora.fakes.shell.parametros().empty());
}

TEST_F(Ajustes, GravarCriaAChaveEConverteOTipo) {
    auto& reg = f.fakes.registro;
    // A null deletes the value, and succeeds even if there was none; the key is still created on
    // the way, as the next check shows.
    EXPECT_TRUE(turbo::_gravar(Raiz::usuario_atual, "Software\\Novo\\Caminho", "nada", nullptr, "dword"));
    EXPECT_TRUE(reg.valores(Raiz::usuario_atual, "Software\\Novo\\Caminho"));
    EXPECT_TRUE(turbo::_gravar(Raiz::usuario_atual, "Software\\K", "dez", "10", "dword"));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Software\\K", "dez"), ValorRegistro::dword(10));
    EXPECT_TRUE(turbo::_gravar(Raiz::usuario_atual, "Software\\K", "trinta", 31, "sz"));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Software\\K", "trinta"), ValorRegistro::texto("31"));
    // The conversion comes before the write, so data that does not fit the type throws and leaves
    // no value behind.
    EXPECT_THROW(turbo::_gravar(Raiz::usuario_atual, "Software\\K", "x", "dez", "dword"), std::invalid_argument);
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, "Software\\K", "x"), std::nullopt);
    reg.negar_escrita(Raiz::maquina, "SOFTWARE\\Fechado");
    // A refusal by the registry comes back as false and not as an exception, for a write and for a
    // deletion alike.
    EXPECT_FALSE(turbo::_gravar(Raiz::maquina, "SOFTWARE\\Fechado", "v", 1, "dword"));
    EXPECT_FALSE(turbo::_gravar(Raiz::maquina, "SOFTWARE\\Fechado", "v", nullptr, "dword"));

    EXPECT_EQ(turbo::_raiz("HKCU"), Raiz::usuario_atual);
    EXPECT_EQ(turbo::_raiz("HKLM"), Raiz::maquina);
    EXPECT_EQ(turbo::_raiz("hkcu"), Raiz::maquina);
}

TEST_F(Ajustes, RecomendadosSemElevacaoPulamOsDeAdminENuncaOCopilot) {
    f.fakes.executor.responder_programa("powercfg", [](const auto&) { return plataforma::Execucao{true, false, 0, "", "", ""}; });
    const Json r = turbo::aplicar_recomendados();
    // Skipped rows are those recommended but out of reach without elevation. "copilot" is in
    // neither list, since it is not recommended.
    EXPECT_EQ(r["pulados"], Json(titulos({"hags", "prioridade_jogos", "widgets", "telemetria"})));
    // The USB row counts as done because the empty powercfg answer reads as off, so it is applied,
    // and the commands then succeed.
    EXPECT_EQ(r["feitos"], Json(titulos({"menus", "game_mode", "dvr", "anuncios", "sugestoes", "bing", "dicas",
                                         "mouse_precisao", "teclado_rapido", "teclas_aderentes", "usb_suspensao"})));
    EXPECT_FALSE(antes().contains("copilot"));

    f.fakes.shell.admin = true;
    // This answer to the exact query takes the place of the empty one, so the USB row now reads as
    // on and drops out of the lists below.
    f.fakes.executor.responder({"powercfg", "/q", "SCHEME_CURRENT", turbo::USB_SUB, turbo::USB_SET}, 0,
                               saida_usb("00000000", "00000000"));
    // Rows already on appear in neither list, which leaves just the two that lacked elevation in
    // this category. The next call, over all categories, finds the remaining two.
    EXPECT_EQ(turbo::aplicar_recomendados("privacidade")["feitos"], Json(titulos({"widgets", "telemetria"})));
    // Then everything recommended is on (powercfg answers suspend off).
    EXPECT_EQ(turbo::aplicar_recomendados()["feitos"], Json(titulos({"hags", "prioridade_jogos"})));
    // Running it again with everything on does nothing and reports nothing, so repeated requests
    // are harmless to the record of earlier values.
    EXPECT_EQ(turbo::aplicar_recomendados(), (Json{{"feitos", Json::array()}, {"pulados", Json::array()}}));
}

}  // namespace
