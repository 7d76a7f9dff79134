/*
 * Exercises the Api object on fake platform services, both by direct C++ calls and through
 * `chamar`, which takes a method name with its arguments as JSON text and answers in JSON text.
 * Results are judged by the return value and by what the fakes recorded, such as opened addresses,
 * elevated launches and destroyed windows. The startup-item count is state that Api keeps between
 * calls: `iniciar` and `inicializacao` store it and `metricas` turns it into a score, so the order
 * of those calls decides the numbers expected. Tests that run off Windows, or need their own
 * registry, build their fakes themselves and install them before creating the Api.
 */
#include "main/api.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "apoio/apoio.hpp"
#include "apoio/porta.hpp"
#include "backend/inicializacao.hpp"
#include "main/despacho.hpp"

namespace {

using korvana::Api;
using plataforma::Raiz;
using plataforma::ValorRegistro;

// Turns a thrown message into a value that can be compared. The fixed text returned when nothing
// was thrown matches no expected message, so a call that wrongly succeeds shows up as an ordinary
// mismatch.
std::string mensagem_de(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nada lançado)";
}

class ApiTeste : public ::testing::Test {
protected:
    std::filesystem::path pasta_inicializar() const {
        return f.appdata.caminho() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    }
    // `ligados` items switched on and `desligados` switched off, in the user's Run key.
    void itens(int ligados, int desligados) {
        // One index runs over both groups, switched-on items first: itens(2, 1) writes app0 and
        // app1 as on and app2 as off.
        for (int k = 0; k < ligados + desligados; ++k) {
            const std::string nome = "app" + std::to_string(k);
            f.fakes.registro.gravar(Raiz::usuario_atual, backend::RUN, nome, ValorRegistro::texto(nome + ".exe"));
            // An item counts as on unless this second key says otherwise, so the items below
            // `ligados` get no value here.
            if (k >= ligados)
                f.fakes.registro.gravar(Raiz::usuario_atual, backend::APROV_RUN, nome, ValorRegistro::binario({3}));
        }
    }
    // A Startup "folder" that is a file: listing it fails.
    void quebrar_pasta_inicializar() {
        // The parent folders have to exist first, because ofstream creates none and would fail
        // silently. The path would then be missing instead of unreadable, which is a different
        // case.
        std::filesystem::create_directories(pasta_inicializar().parent_path());
        std::ofstream(pasta_inicializar()) << "x";
    }

    // Declared before `api` so that the fakes are in place when Api is constructed and are still
    // there when it is destroyed.
    apoio::ComFakes f;
    Api api;
};

// ---- call contract ----

TEST_F(ApiTeste, ExposesExactlyTheBridgeMethods) {
    // Both sides are ordered vectors, so the order counts as well as the names. Adding, removing
    // or moving an exposed method needs the same change here.
    const std::vector<std::string> esperados = {
        "iniciar",         "metricas", "reabrir_admin", "processos",  "encerrar",      "liberar_ram",
        "inicializacao",   "alternar_inicio", "abrir_ms", "abrir_link", "overlay_fechar",
        // overlay
        "overlay_estado", "overlay_abrir", "overlay_ajustar", "overlay_dados",
        "ajustes_lista",   "ajuste_turbo", "ajustes_recomendados", "debloat_lista", "debloat_remover",
        "boost",           "perfil_ler",   "perfil_salvar",
        "jogos", "adicionar_jogo", "escolher_exe", "remover_jogo", "abrir_jogo",
        "modo_jogo_config", "modo_jogo_salvar", "modo_jogo",
        "dns_testar", "dns_usar", "dns_automatico", "ajustes_status", "ajuste", "apps_na_internet",
        "processos_prioridade", "prioridade_alta", "reparar_rede",
        "analisar_limpeza", "limpar", "discos", "smart", "instalar_smartmontools", "limpar_dns",
        "drivers_com_problema", "programas_desatualizados", "atualizar_programa", "reparar_windows", "abrir_nvidia",
        "abrir_ferramenta", "ponto_restauracao", "reiniciar_explorer", "agendar_desligamento", "cancelar_desligamento",
        "teste_iniciar",   "teste_status", "rede_info", "lag_alvos", "lag_add_alvo", "lag_iniciar",
        "lag_parar",       "lag_status", "regioes_medir", "aparelhos",
        "trocar_capa", "remover_capa", "buscar_capas", "baixar_capa", "salvar_chave_sgdb",
        "checkup", "pos_lista", "pos_instalar",
        "regioes_capas",
        "overlay_baixar_presentmon",
    };
    EXPECT_EQ(api.metodos(), esperados);
}

TEST_F(ApiTeste, WrongNamesAndArgumentListsFailWithAClearMessage) {
    // The names with a leading underscore are real C++ methods of Api that the program itself
    // calls. Asking for them by name must fail exactly like an invented or empty name, so that the
    // page cannot reach them.
    for (const std::string nome : {"nao_existe", "_overlay_fechou", "_definir_janela", "_janela_fechou", ""})
        EXPECT_NE(mensagem_de([&] { api.chamar(nome, "[]"); }).find("Método desconhecido"), std::string::npos) << nome;

    EXPECT_EQ(mensagem_de([&] { api.chamar("encerrar", "[]"); }), "Falta o argumento 'nome' de encerrar.");
    EXPECT_EQ(mensagem_de([&] { api.chamar("alternar_inicio", R"(["a", "hkcu", "run"])"); }),
              "Falta o argumento 'ligar' de alternar_inicio.");
    EXPECT_EQ(mensagem_de([&] { api.chamar("metricas", "[1]"); }),
              "metricas não recebe argumentos, mas recebeu 1 argumento.");
    // The first argument would be a valid link by itself, so the refusal comes from the count
    // alone, before the link is looked at.
    EXPECT_EQ(mensagem_de([&] { api.chamar("abrir_link", R"(["https://a.com", 2])"); }),
              "abrir_link recebe no máximo 1 argumento, mas recebeu 2.");
    EXPECT_EQ(mensagem_de([&] { api.chamar("encerrar", "{\"nome\": \"x\"}"); }),
              "Os argumentos de encerrar não vieram como uma lista JSON.");
    // Types are not converted: a word is no boolean, just as a number is no text in the next
    // check.
    EXPECT_EQ(mensagem_de([&] { api.chamar("alternar_inicio", R"(["a", "hkcu", "run", "sim"])"); }),
              "O argumento 'ligar' de alternar_inicio precisa ser verdadeiro ou falso.");
    EXPECT_EQ(mensagem_de([&] { api.chamar("abrir_link", "[7]"); }),
              "O argumento 'url' de abrir_link precisa ser um texto.");
    // The two faulty `abrir_link` calls above stopped at the argument checks, so nothing reached
    // the shell.
    EXPECT_TRUE(f.fakes.shell.abertos().empty());

    // Still usable afterwards.
    EXPECT_EQ(api.chamar("overlay_fechar", "[]"), "true");
}

TEST_F(ApiTeste, TrailingDefaultsFillWhatThePageLeftOut) {
    // The third member holds defaults that belong to the last parameters. Three names and one
    // default make `reserva` optional and the other two required: one argument throws, two are
    // completed with an empty text, and three pass unchanged.
    const korvana::Assinatura baixar_capa{"baixar_capa", {"jogo_id", "url", "reserva"}, {""}};
    EXPECT_EQ(korvana::argumentos(baixar_capa, R"(["steam-1", "https://x"])"), Json::parse(R"(["steam-1", "https://x", ""])"));
    EXPECT_EQ(korvana::argumentos(baixar_capa, R"(["steam-1", "https://x", "https://y"])"),
              Json::parse(R"(["steam-1", "https://x", "https://y"])"));
    EXPECT_THROW(korvana::argumentos(baixar_capa, R"(["steam-1"])"), std::invalid_argument);

    // A null default reaches the method as JSON null, so a category left out stays distinct from
    // an empty text.
    const korvana::Assinatura ajustes_lista{"ajustes_lista", {"categoria"}, {nullptr}};
    EXPECT_EQ(korvana::argumentos(ajustes_lista, "[]"), Json::parse("[null]"));
    EXPECT_THROW(korvana::argumentos(ajustes_lista, R"(["a", "b"])"), std::invalid_argument);
}

TEST_F(ApiTeste, AnErrorEscapingAMethodReachesThePageAndLeavesTheObjectUsable) {
    // The fake refuses just this one address, so the same object can be shown to work again with
    // another address straight afterwards.
    f.fakes.shell.recusar = "ms-settings:display";
    EXPECT_EQ(mensagem_de([&] { api.chamar("abrir_ms", R"(["ms-settings:display"])"); }),
              "[WinError 2] O sistema não pode encontrar o arquivo especificado: 'ms-settings:display'");
    EXPECT_EQ(api.chamar("abrir_ms", R"(["ms-settings:sound"])"), "true");
    EXPECT_EQ(f.fakes.shell.abertos(), std::vector<std::string>{"ms-settings:sound"});
}

// ---- start-up facts, metrics and startup items ----

TEST_F(ApiTeste, IniciarCountsTheItemsSwitchedOn) {
    itens(2, 1);
    const Json r = api.iniciar();
    std::vector<std::string> chaves;
    // Keys are collected in iteration order and compared in order. The expected order is not
    // alphabetical, so this also relies on Json keeping the order of insertion.
    for (const auto& [k, _] : r.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"info", "versao", "admin", "n_inicio", "windows"}));
    EXPECT_EQ(r["versao"], "PRO 1.1");
    EXPECT_EQ(r["admin"], false);
    EXPECT_EQ(r["n_inicio"], 2);
    EXPECT_EQ(r["windows"], true);
    EXPECT_TRUE(r["info"].is_object());
}

TEST_F(ApiTeste, IniciarCountsZeroForNoItemsAndNothingForAFailingList) {
    // An empty list gives the number 0, whereas a list that fails to load gives null further down.
    // The page can tell the two apart.
    EXPECT_EQ(api.iniciar()["n_inicio"], 0);

    itens(8, 0);
    EXPECT_EQ(api.iniciar()["n_inicio"], 8);
    // Eight items are three past the free five, and at 2 points each they cost 6: 100 - 6 = 94.
    // The score uses the count that `iniciar` has just stored.
    EXPECT_EQ(api.metricas()["nota"], 94);
    // A list that could not be read counts nothing, and costs the score nothing.
    quebrar_pasta_inicializar();
    // Changed together with the broken folder to show that a failing list empties its own field
    // alone: the key stays with a null value, and the other four are still filled in.
    f.fakes.shell.admin = true;
    const Json r = api.iniciar();
    EXPECT_TRUE(r["n_inicio"].is_null()) << r["n_inicio"];
    EXPECT_EQ(r.size(), 5u);
    EXPECT_EQ(r["admin"], true);
    EXPECT_EQ(api.metricas()["nota"], 100);
}

// A live reading that comes while the startup items are being counted again
// scores the count made before, not none: the new count replaces it whole.
TEST(IniciarEmParalelo, MetricasDuranteAContagemUsamAContagemAnterior) {
    // Runs a callback from inside a registry read. That puts the second call in the middle of the
    // count on the same thread, with no timing or sleeping involved.
    class RegistroQueAvisa : public plataforma::fake::RegistroFake {
    public:
        std::optional<std::vector<std::pair<std::string, ValorRegistro>>> valores(Raiz raiz,
                                                                                  const std::string& caminho) override {
            // The callback is taken out before it runs, so it fires once, and a registry read made
            // by the callback cannot start it again.
            if (auto f = std::exchange(durante, nullptr)) f();
            return RegistroFake::valores(raiz, caminho);
        }
        std::function<void()> durante;
    } registro;
    apoio::ComFakes f;
    auto p = f.fakes.plataforma();
    // Api reads this registry from here on, so the items have to be written to it and not to the
    // one inside the fakes.
    p.registro = &registro;
    plataforma::instalar(p);
    for (int k = 0; k < 8; ++k)
        registro.gravar(Raiz::usuario_atual, backend::RUN, "app" + std::to_string(k), ValorRegistro::texto("a.exe"));
    Api api;
    ASSERT_EQ(api.iniciar()["n_inicio"], 8);
    const Json nota = api.metricas()["nota"];
    // Without this guard the test could pass for the wrong reason: if the items cost nothing, a
    // score with the old count and a score with no count would be equal.
    ASSERT_LT(nota, 100);

    Json durante;
    // `metricas` runs here while `iniciar` is still on the stack. A non-recursive lock held by
    // `iniciar` during the read and also taken by `metricas` would hang the test.
    registro.durante = [&] { durante = api.metricas()["nota"]; };
    EXPECT_EQ(api.iniciar()["n_inicio"], 8);
    EXPECT_EQ(durante, nota);
}

// Off Windows nothing is read, so nothing is counted or scored: the same
// items that cost points on Windows cost none, and the page gets no count.
TEST(InicioForaDoWindows, NaoContaNemPesaNaNota) {
    apoio::ComFakes f(false);
    // Ten items are five past the free five, so on Windows they would bring the score down to 90.
    for (int k = 0; k < 10; ++k)
        f.fakes.registro.gravar(Raiz::usuario_atual, backend::RUN, "app" + std::to_string(k), ValorRegistro::texto("a.exe"));
    Api api;
    EXPECT_TRUE(api.iniciar()["n_inicio"].is_null());
    // Called in between because on Windows this method stores a count too. Neither the score nor
    // the next `iniciar` may change because of it.
    api.inicializacao();
    EXPECT_EQ(api.metricas()["nota"], 100);
    EXPECT_TRUE(api.iniciar()["n_inicio"].is_null());
}

TEST_F(ApiTeste, MetricasScoresTheStoredCount) {
    // With the fake's light load only the startup items cost points: 2 per item past 5.
    EXPECT_EQ(api.metricas()["nota"], 100);
    itens(8, 2);
    // The list returns all ten items, switched off ones included, but the score weighs just the
    // eight that are on. No `iniciar` came before, so this call stored the count by itself.
    EXPECT_EQ(api.inicializacao().size(), 10u);
    EXPECT_EQ(api.metricas()["nota"], 94);

    // A failing list leaves the count as it was.
    quebrar_pasta_inicializar();
    // The failure goes to the caller here, while `iniciar` swallows it and reports null. The
    // stored count differs as well: it survives this failure, but is cleared when `iniciar` cannot
    // read the list.
    EXPECT_ANY_THROW(api.inicializacao());
    EXPECT_EQ(api.metricas()["nota"], 94);
}

TEST_F(ApiTeste, AlternarInicioGoesThroughWithAllFourValues) {
    itens(1, 0);
    EXPECT_EQ(api.chamar("alternar_inicio", R"(["app0", "hkcu", "run", false])"), R"({"ok":true})");
    // Listing again proves that the change was written and not merely acknowledged.
    EXPECT_EQ(api.inicializacao()[0]["ligado"], false);
}

// ---- openers ----

TEST_F(ApiTeste, AbrirMsOpensSettingsScreensOnly) {
    // After the lower-case prefix come letters, digits, hyphens or underscores. Letters outside
    // ASCII are welcome, so an ASCII-only check would break the last two.
    const std::vector<std::string> aceitos = {
        "ms-settings:display", "ms-settings:gaming-gamemode", "ms-settings:privacy_webcam",
        "ms-settings:tela2", "ms-settings:configurações", "ms-settings:ディスプレイ",
    };
    // Each entry breaks one rule: nothing after the prefix, an upper-case prefix, punctuation, a
    // space of some kind, a trailing line break, bytes that are not valid UTF-8, or text before
    // the prefix. The element type is Json so that values other than text can be passed too.
    const std::vector<Json> recusados = {
        "ms-settings:",
        "MS-SETTINGS:display",
        "ms-settings:display?x=1",
        "ms-settings:display x",
        "ms-settings:display\n",
        "ms-settings:display\r\n",
        "ms-settings:a/b",
        "ms-settings:a.b",
        "ms-settings:a&calc",
        "ms-settings:tela\u00a0",
        "ms-settings:tela\xff",
        " ms-settings:display",
        "https://korvana.app",
        42,
        nullptr,
        Json::array({"ms-settings:display"}),
    };
    for (const auto& uri : aceitos) EXPECT_TRUE(api.abrir_ms(uri)) << uri;
    // A plain dump would throw on the entry with an invalid UTF-8 byte and hide the real failure
    // message, hence the replacing error handler.
    for (const auto& uri : recusados) EXPECT_FALSE(api.abrir_ms(uri)) << uri.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Comparing the whole list shows that the accepted addresses arrived unchanged and that no
    // refused one was opened.
    EXPECT_EQ(f.fakes.shell.abertos(), aceitos);
}

TEST_F(ApiTeste, AbrirLinkOpensWellFormedHttpsLinksOnly) {
    // A user part, a port, a bracketed IPv6 address and accented letters in the path are all
    // allowed.
    const std::vector<std::string> aceitos = {
        "https://korvana.app",
        "https://example.com/a/b?c=d&e=f#g",
        "https://usuario@exemplo.com.br/ação",
        "https://[::1]:8443/",
        "https://127.0.0.1:8080",
    };
    // Three kinds of refusal are mixed here: a start other than lower-case https with two slashes,
    // an address whose host is empty even when a user part or port surrounds it, and characters
    // such as blanks, control codes, quotes, angle brackets, backslashes or a cut-off UTF-8
    // sequence.
    const std::vector<std::string> recusados = {
        "http://korvana.app", "HTTPS://korvana.app", "https:korvana.app",     "https://",
        "https:///caminho",   "https://?q=1",        "https://#x",            "https://@/",
        "https://:443/",      "https://[]/",         " https://korvana.app",  "https://a b.com",
        "https://a.com/\t",   "https://a.com/\n",    "https://a.com/\x7f",    "https://a.com/\"&calc",
        "https://a.com/'",    "https://a.com/<b>",   "https://a.com\\..\\x",  "https://a.com/\u00a0",
        "https://a.com/\u3000", "https://a.com/\xc3", "file:///C:/Windows/notepad.exe",
    };
    for (const auto& url : aceitos) EXPECT_TRUE(api.abrir_link(url)) << url;
    for (const auto& url : recusados) EXPECT_FALSE(api.abrir_link(url)) << url;
    EXPECT_EQ(f.fakes.shell.abertos(), aceitos);
}

// ---- elevated relaunch ----

class Relancamento : public ApiTeste {
protected:
    // The relaunch needs both parts: the program path to start again and a registered window to
    // close afterwards.
    void SetUp() override {
        f.fakes.ambiente.programa = "C:\\Jogos\\Korvana\\Korvana.exe";
        janela = f.fakes.janelas.criar({});
        api._definir_janela(janela);
    }
    plataforma::IdJanela janela = 0;
};

TEST_F(Relancamento, AcceptedStartsTheProgramElevatedThenClosesTheWindowHalfASecondLater) {
    EXPECT_TRUE(api.reabrir_admin());
    // The last element is the program's folder, cut from its path at the final backslash.
    EXPECT_EQ(f.fakes.shell.elevados(),
              (std::vector<std::vector<std::string>>{{"C:\\Jogos\\Korvana\\Korvana.exe", "", "C:\\Jogos\\Korvana"}}));
    // The window is closed by background work, so the destroyed list means nothing until that work
    // has ended. The half second passes on the fake clock.
    ASSERT_TRUE(apoio::sem_fundo()) << "o fechamento adiado ainda roda";
    EXPECT_EQ(f.fakes.janelas.destruidas(), std::vector<plataforma::IdJanela>{janela});
    EXPECT_DOUBLE_EQ(f.fakes.relogio.dormido(), 0.5);
}

TEST_F(Relancamento, DeclinedLeavesTheWindowAndAsksAgainNextTime) {
    f.fakes.shell.aceitar_elevacao = false;
    EXPECT_FALSE(api.reabrir_admin());
    EXPECT_FALSE(api.reabrir_admin());
    // A refusal is not remembered: two calls ask twice, and neither schedules a close.
    EXPECT_EQ(f.fakes.shell.elevados().size(), 2u);
    EXPECT_EQ(f.fakes.relogio.dormido(), 0);
    EXPECT_TRUE(f.fakes.janelas.destruidas().empty());
}

TEST_F(Relancamento, OnlyOneElevatedCopyHoweverManyCalls) {
    std::vector<std::thread> chamadas;
    std::atomic<int> verdadeiros{0};
    // All four calls answer true, yet one launch is recorded: a call that finds the relaunch
    // already accepted reports success without starting another copy.
    for (int k = 0; k < 4; ++k)
        chamadas.emplace_back([&] { verdadeiros += api.chamar("reabrir_admin", "[]") == "true"; });
    for (auto& t : chamadas) t.join();
    EXPECT_EQ(verdadeiros, 4);
    EXPECT_EQ(f.fakes.shell.elevados().size(), 1u);
    ASSERT_TRUE(apoio::sem_fundo()) << "o fechamento adiado ainda roda";
    EXPECT_EQ(f.fakes.janelas.destruidas(), std::vector<plataforma::IdJanela>{janela});
}

TEST(RelancamentoForaDoWindows, AnswersFalseStartsNothingAndThePageKnowsFromTheStart) {
    apoio::ComFakes f(false);
    Api api;
    // A window is registered so that the empty destroyed list below reflects a decision, not the
    // lack of anything to close.
    api._definir_janela(f.fakes.janelas.criar({}));
    EXPECT_EQ(api.iniciar()["windows"], false);  // so the page offers no relaunch
    EXPECT_FALSE(api.reabrir_admin());
    EXPECT_TRUE(f.fakes.shell.elevados().empty());
    EXPECT_TRUE(f.fakes.janelas.destruidas().empty());
}

// ---- closing ----

TEST_F(ApiTeste, ClosingWithoutAnOverlayTouchesNoWindow) {
    api._definir_janela(f.fakes.janelas.criar({}));
    EXPECT_TRUE(api.overlay_fechar());
    api._janela_fechou();
    // No overlay was opened, so this id belongs to none, and the notice must leave the registered
    // main window alone.
    api._overlay_fechou(1);
    EXPECT_TRUE(f.fakes.janelas.destruidas().empty());
    EXPECT_TRUE(f.fakes.sistema.sinais.empty());
}

}  // namespace
