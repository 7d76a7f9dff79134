/*
 * Checks that switching game mode on and off leaves the PC as it was: power scheme, registry
 * values, closed apps, DNS cache and freed memory. modo_jogo_ativar notes the earlier values in
 * the settings under modo_jogo.antes, and modo_jogo_desativar reads them back from there, restores
 * them and reduces the record to ativo false. The ModoJogo fixture supplies a powercfg that
 * remembers its active scheme, so tests compare state as well as calls. Other tests start from a
 * record written by hand, or call both functions from several threads.
 */
#include "backend/modo_jogo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "plataforma/plataforma.hpp"

namespace {

using backend::atualizar_config;
using backend::ler_config;
using backend::modo_jogo_ativar;
using backend::modo_jogo_desativar;
using plataforma::Execucao;
using plataforma::Raiz;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;
using Chamadas = std::vector<std::vector<std::string>>;

const std::string EQUILIBRADO = "381b4222-f694-41f0-9685-ff5bb260df2e";
const char* const FECHADOS_VOLTAM = "Apps fechados voltam quando o senhor abrir de novo";

// Every option on; tests that need a single one pass their own object.
Json todas_opcoes() {
    return {{"energia", true}, {"fechar_apps", true}, {"game_mode", true},
            {"desligar_gravacao", true}, {"dns", true}, {"liberar_ram", true}};
}

// A run that started and ended in time, with this exit code and standard output.
Execucao saida(int codigo, std::string texto = "") { return {true, false, codigo, "", std::move(texto), ""}; }

// Game mode on the fake platform with Windows on: powercfg answers as a PC
// with the Balanced scheme active and High performance present.
class ModoJogo : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        exe.responder_programa("powercfg", [this](const std::vector<std::string>& a) {
            // The tests with threads reach this reply from several at once, and it reads and
            // changes ativo.
            std::lock_guard trava(mutex);
            if (a[1] == "/getactivescheme") return saida(0, "GUID do Esquema de Energia: " + ativo + "  (Equilibrado)");
            if (a[1] == "/setactive") {
                // Runs with mutex held, and std::mutex is not recursive: a hook must not call
                // plano_ativo() or anything that runs powercfg.
                if (ao_ativar) ao_ativar();
                // Plays a PC without the High performance scheme: the failed switch pushes the
                // backend to duplicate one and activate the copy.
                if (a[2] == backend::PLANO_ALTO && !tem_alto) return saida(1, "Parâmetro inválido.");
                ativo = a[2];
                return saida(0);
            }
            // The backend has to pick the new GUID out of this text, since the copy's identifier
            // is known from nowhere else.
            if (a[1] == "-duplicatescheme") return saida(0, "GUID do Esquema de Energia: " + std::string(COPIA) + "  (Desempenho Máximo)");
            return saida(0);
        });
        exe.responder({"ipconfig", "/flushdns"}, 0, "Cache do DNS Resolver liberado.");
        sis.mem.disponivel = 4ull << 30;
        // 300 MiB for each process trimmed, so the amount reported depends on how many are left
        // after the closing step.
        sis.liberado_por_aparo = 300ull << 20;
        // Two entries differ only in case, to test matching without regard to case; explorer.exe
        // is there as a protected name.
        sis.lista = {{10, "OneDrive.exe", 1, 0}, {11, "onedrive.exe", 1, 0}, {12, "jogo.exe", 1, 0},
                     {13, "explorer.exe", 1, 0}, {14, "Teams.exe", 1, 0}};
    }

    std::string plano_ativo() {
        std::lock_guard trava(mutex);
        return ativo;
    }

    static constexpr const char* COPIA = "aaaaaaaa-1111-2222-3333-bbbbbbbbbbbb";
    // Must stay above the three references: members are initialised in order of declaration, and
    // those bind to parts of f.
    apoio::ComFakes f;
    plataforma::fake::ExecutorFake& exe = f.fakes.executor;
    plataforma::fake::SistemaFake& sis = f.fakes.sistema;
    plataforma::fake::RegistroFake& reg = f.fakes.registro;
    std::mutex mutex;
    std::string ativo = EQUILIBRADO;
    bool tem_alto = true;
    // Empty unless a test sets it; called on each /setactive before the scheme changes.
    std::function<void()> ao_ativar;
};

// The whole switch on the in-memory registry and, on Windows, on the real one:
// every value touched comes back with its type and data, and what did not
// exist before does not exist afterwards.
class ModoJogoCicloCompleto : public ModoJogo {
protected:
    // The parameter picks the registry: false the one in memory, true the real one. Only that
    // pointer is swapped in a copy of the fake platform, so powercfg, processes and clock stay
    // fake.
    void SetUp() override {
        ModoJogo::SetUp();
        if (GetParam()) {
            if (!plataforma::nativa().registro) GTEST_SKIP() << "sem registro neste sistema";
            auto p = f.fakes.plataforma();
            p.registro = plataforma::nativa().registro;
            plataforma::instalar(p);
            // Taken after the swap and before the test writes anything, so TearDown has the user's
            // real values to put back.
            original = apoio::registro_do_modo_jogo();
        }
    }

    void TearDown() override {
        // GoogleTest runs TearDown even after a skip in SetUp, so the missing registry has to be
        // checked again here.
        if (!GetParam() || !plataforma::nativa().registro) return;
        auto* r = plataforma::atual().registro;
        // Everything present is deleted first, since writing the originals back would not remove
        // values that the test added.
        for (const auto& [chave, valores] : apoio::registro_do_modo_jogo())
            for (const auto& [nome, v] : valores) r->apagar_valor(Raiz::usuario_atual, chave, nome);
        for (const auto& [chave, valores] : original)
            for (const auto& [nome, v] : valores) r->gravar(Raiz::usuario_atual, chave, nome, v);
    }

    apoio::ValoresPorChave original;
};

TEST_P(ModoJogoCicloCompleto, LigarEDesligarDevolveCadaValorComoEstava) {
    auto* r = plataforma::atual().registro;
    // Starts from a known state: two values exist and two, AllowAutoGameMode and GameDVR_Enabled,
    // do not. "Outro" belongs to no option and must survive untouched.
    for (const auto& [chave, valores] : apoio::registro_do_modo_jogo())
        for (const auto& [nome, v] : valores) r->apagar_valor(Raiz::usuario_atual, chave, nome);
    r->gravar(Raiz::usuario_atual, backend::REG_GAMEBAR, "AutoGameModeEnabled", ValorRegistro::dword(0));
    r->gravar(Raiz::usuario_atual, backend::REG_GAMEBAR, "Outro", ValorRegistro::texto("fica"));
    r->gravar(Raiz::usuario_atual, backend::REG_CAPTURA, "AppCaptureEnabled", ValorRegistro::dword(1));
    const auto antes = apoio::registro_do_modo_jogo();

    // explorer.exe is asked for but protected, so it stays beside jogo.exe: 2 processes at 300 MB
    // give the 600 MB below.
    const Json ligou = modo_jogo_ativar(todas_opcoes(), Json::array({"onedrive.exe", "Teams.exe", "explorer.exe"}));
    EXPECT_EQ(ligou, Json::parse(R"({"ok": true, "feito": [
        "Plano de energia em alto desempenho", "Modo de Jogo do Windows ligado",
        "Gravação em segundo plano do Xbox desligada", "Apps fechados: OneDrive.exe, onedrive.exe, Teams.exe",
        "Cache de DNS limpo", "Memória liberada: 600 MB"]})"));  // two processes left to trim
    EXPECT_EQ(plano_ativo(), backend::PLANO_ALTO);
    for (const auto& [chave, nome, esperado] : {std::tuple{backend::REG_GAMEBAR, "AutoGameModeEnabled", 1u},
                                                {backend::REG_GAMEBAR, "AllowAutoGameMode", 1u},
                                                {backend::REG_CAPTURA, "AppCaptureEnabled", 0u},
                                                {backend::REG_DVR, "GameDVR_Enabled", 0u}})
        EXPECT_EQ(r->ler(Raiz::usuario_atual, chave, nome), ValorRegistro::dword(esperado)) << nome;

    const Json modo = ler_config()["modo_jogo"];
    // A null records a value that did not exist, which tells switching off to delete it rather
    // than write a 0.
    EXPECT_EQ(modo["antes"], Json::parse(R"({"plano": ")" + EQUILIBRADO + R"(", "plano_novo": ")" +
                                         backend::PLANO_ALTO + R"(", "auto_game": 0, "allow_game": null,
                                         "captura": 1, "dvr": null})"));
    EXPECT_EQ(modo["ativo"], true);
    EXPECT_TRUE(modo["desde"].is_number_integer());
    EXPECT_EQ(modo["desde"], 1'750'000'001);  // after the memory release's one-second wait

    EXPECT_EQ(modo_jogo_desativar(), Json::parse(R"({"ok": true, "feito": [
        "Plano de energia anterior restaurado", "Modo de Jogo do Windows como estava",
        "Gravação do Xbox como estava", "Apps fechados voltam quando o senhor abrir de novo"]})"));
    EXPECT_EQ(apoio::registro_do_modo_jogo(), antes);
    EXPECT_EQ(plano_ativo(), EQUILIBRADO);
    // The earlier values go away with the switch, so a later one cannot restore stale data.
    EXPECT_EQ(ler_config()["modo_jogo"], Json::parse(R"({"ativo": false})"));
    // The scheme switched to was already on the PC; only a copy made by game mode may be deleted.
    for (const auto& c : exe.chamadas()) EXPECT_NE(c[1], "-delete") << "nenhuma cópia de plano a apagar";
}

INSTANTIATE_TEST_SUITE_P(Registros, ModoJogoCicloCompleto, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "real" : "memoria"; });

// A second switch-on must not note values again: it would record game mode's own settings as the
// earlier ones, and switching off would then restore those.
TEST_F(ModoJogo, JaLigadoNaoMudaNada) {
    const Json guardado = {{"ativo", true}, {"antes", {{"auto_game", 0}}}, {"desde", 123}};
    atualizar_config([&](Json& c) { c["modo_jogo"] = guardado; });
    EXPECT_EQ(modo_jogo_ativar(todas_opcoes(), Json::array({"OneDrive.exe"})),
              Json::parse(R"({"ok": true, "feito": ["O Modo Jogo já estava ligado."]})"));
    EXPECT_TRUE(exe.chamadas().empty());
    EXPECT_EQ(reg.escritas(), 0);
    EXPECT_TRUE(sis.sinais.empty());
    EXPECT_EQ(ler_config()["modo_jogo"], guardado);
}

// Switching off with nothing recorded is harmless and can be repeated; it still writes the plain
// off record.
TEST_F(ModoJogo, DesligarDesligadoSoDizQueOsAppsVoltam) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(modo_jogo_desativar(), (Json{{"ok", true}, {"feito", {FECHADOS_VOLTAM}}}));
        EXPECT_EQ(ler_config()["modo_jogo"], Json::parse(R"({"ativo": false})"));
    }
    EXPECT_TRUE(exe.chamadas().empty());
    EXPECT_EQ(reg.escritas(), 0);
}

TEST_F(ModoJogo, OpcoesDesligadasNaoMudamNada) {
    // Only truthy values turn an option on. Null, 0, empty text and empty containers count as off,
    // and an array naming "energia" is not an options object.
    for (const Json& opcoes : {Json::object(), Json(nullptr), Json::array({"energia"}),
                               Json{{"energia", false}, {"game_mode", 0}, {"desligar_gravacao", ""},
                                    {"fechar_apps", nullptr}, {"dns", Json::array()}, {"liberar_ram", Json::object()}}}) {
        EXPECT_EQ(modo_jogo_ativar(opcoes, Json::array({"OneDrive.exe"})), Json::parse(R"({"ok": true, "feito": []})"))
            << opcoes;
        EXPECT_EQ(ler_config()["modo_jogo"]["antes"], Json::object());
        // Even with nothing done the mode was recorded as on, so without this the next round would
        // answer that it already was.
        EXPECT_EQ(modo_jogo_desativar()["feito"], Json::array({FECHADOS_VOLTAM}));
    }
    EXPECT_TRUE(exe.chamadas().empty());
    EXPECT_EQ(reg.escritas(), 0);
    EXPECT_TRUE(sis.sinais.empty());
}

// Matching ignores case, but names are reported once per exact spelling: pids 10 and 15 share one
// entry and 11 has its own. The empty name and the number 7 match nothing.
TEST_F(ModoJogo, FechaCadaProcessoListadoMenosOsProtegidosENomeiaUmaVez) {
    sis.lista.push_back({15, "OneDrive.exe", 1, 0});
    sis.lista.push_back({16, "Widgets.exe", 1, 0});
    sis.lista.push_back({17, "", 1, 0});
    // The program's own name is no protected one: its other copy closes, this process stays.
    f.fakes.ambiente.pid_proprio = 18;
    sis.lista.push_back({18, "Korvana.exe", 1, 0});
    sis.lista.push_back({19, "Korvana.exe", 1, 0});
    // Pid 16 refuses to end: the signal is sent, so it appears in mortos, but its name is left out
    // of the message.
    sis.recusam_morte = {16};
    const Json r = modo_jogo_ativar({{"fechar_apps", true}},
                                    Json::array({"ONEDRIVE.EXE", "explorer.exe", "Widgets.exe", 7, "korvana.exe"}));
    EXPECT_EQ(r["feito"], Json::array({"Apps fechados: OneDrive.exe, onedrive.exe, Korvana.exe"}));
    std::vector<std::uint32_t> mortos;
    for (const auto& [pid, sinal] : sis.sinais) {
        EXPECT_EQ(sinal, plataforma::Sinal::matar);
        mortos.push_back(pid);
    }
    EXPECT_EQ(mortos, (std::vector<std::uint32_t>{10, 11, 15, 16, 19}));

    modo_jogo_desativar();
    // With no match the option still reports, unlike the DNS and memory steps, which stay silent.
    EXPECT_EQ(modo_jogo_ativar({{"fechar_apps", true}}, Json::array({"Spotify.exe"}))["feito"],
              Json::array({"Apps fechados: nenhum estava aberto"}));
}

TEST_F(ModoJogo, SemAltoDesempenhoACopiaEApagadaAoDesligar) {
    tem_alto = false;
    EXPECT_EQ(modo_jogo_ativar({{"energia", true}}, Json::array())["feito"],
              Json::array({"Plano de energia em alto desempenho"}));
    EXPECT_EQ(plano_ativo(), COPIA);
    EXPECT_EQ(modo_jogo_desativar()["feito"], Json::array({"Plano de energia anterior restaurado", FECHADOS_VOLTAM}));
    EXPECT_EQ(plano_ativo(), EQUILIBRADO);
    // The delete has to come last, because the copy is the active scheme until the earlier one is
    // restored.
    EXPECT_EQ(exe.chamadas().back(), (std::vector<std::string>{"powercfg", "-delete", COPIA}));
}

// The record comes from the settings, so its text is checked before it becomes a powercfg
// argument. A bad copy is just not deleted; a bad earlier scheme stops both steps, as deleting the
// copy would remove the scheme in use.
TEST_F(ModoJogo, PlanoGuardadoSoVaiAoPowercfgSeForUmGuid) {
    const struct {
        Json antes;
        Chamadas esperadas;
    } casos[] = {
        // Nothing known to go back to: the scheme and the copy stay.
        {{{"plano", nullptr}, {"plano_novo", COPIA}}, {}},
        {{{"plano", EQUILIBRADO}, {"plano_novo", "-deletevalue x"}}, {{"powercfg", "/setactive", EQUILIBRADO}}},
        {{{"plano", "/hibernate off"}, {"plano_novo", COPIA}}, {}},
        // The copy is not deleted when it is the scheme restored, in any case.
        {{{"plano", EQUILIBRADO}, {"plano_novo", "381B4222-F694-41F0-9685-FF5BB260DF2E"}},
         {{"powercfg", "/setactive", EQUILIBRADO}}},
    };
    for (const auto& c : casos) {
        atualizar_config([&](Json& cfg) { cfg["modo_jogo"] = {{"ativo", true}, {"antes", c.antes}, {"desde", 1}}; });
        // The executor keeps calls from all rounds, so only those added after this point are
        // compared.
        const auto antes = exe.chamadas().size();
        modo_jogo_desativar();
        const auto todas = exe.chamadas();
        EXPECT_EQ(Chamadas(todas.begin() + static_cast<long>(antes), todas.end()), c.esperadas) << c.antes;
    }
}

TEST_F(ModoJogo, MemoriaEmMegasInteirosSoQuandoLiberouAlgo) {
    // A single process makes the amount freed equal to the row's value.
    sis.lista = {{1, "a.exe", 1, 0}};
    const struct {
        std::uint64_t liberado;
        Json feito;
    } casos[] = {{1048575, Json::array({"Memória liberada: 0 MB"})},
                 {0, Json::array()},
                 {(5ull << 20) + 1, Json::array({"Memória liberada: 5 MB"})}};
    for (const auto& c : casos) {
        sis.liberado_por_aparo = c.liberado;
        EXPECT_EQ(modo_jogo_ativar({{"liberar_ram", true}}, Json::array())["feito"], c.feito) << c.liberado;
        modo_jogo_desativar();
    }
}

TEST_F(ModoJogo, DnsQueFalhaNaoDaMensagem) {
    exe.responder({"ipconfig", "/flushdns"}, 1, "falhou");
    EXPECT_EQ(modo_jogo_ativar({{"dns", true}}, Json::array())["feito"], Json::array());
}

// The type has to survive the trip through the settings: text "1" must not come back as the number
// 1. GameDVR_Enabled was absent and is deleted again.
TEST_F(ModoJogo, ValorDeTextoVoltaComoTexto) {
    reg.gravar(Raiz::usuario_atual, backend::REG_CAPTURA, "AppCaptureEnabled", ValorRegistro::texto("1"));
    modo_jogo_ativar({{"desligar_gravacao", true}}, Json::array());
    modo_jogo_desativar();
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, backend::REG_CAPTURA, "AppCaptureEnabled"), ValorRegistro::texto("1"));
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, backend::REG_DVR, "GameDVR_Enabled"), std::nullopt);
}

// Outside Windows the scheme and registry options are skipped: nothing is noted in antes and no
// command runs. With its one process closed, the list leaves nothing to trim, hence no memory
// message.
TEST(ModoJogoForaDoWindows, SoFecharDnsEMemoriaSeguemAsOpcoes) {
    apoio::ComFakes f(false, false);
    f.fakes.sistema.lista = {{10, "OneDrive.exe", 1, 0}};
    const Json r = modo_jogo_ativar(todas_opcoes(), Json::array({"OneDrive.exe"}));
    EXPECT_EQ(r["feito"], Json::array({"Apps fechados: OneDrive.exe"}));
    EXPECT_EQ(ler_config()["modo_jogo"]["antes"], Json::object());
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
    EXPECT_EQ(modo_jogo_desativar()["feito"], Json::array({FECHADOS_VOLTAM}));
}

// Checking that the mode is off and noting the values must act as one step. If two calls got
// through, the second would note auto_game 1 and the High performance scheme as the earlier state.
TEST_F(ModoJogo, LigarAoMesmoTempoGuardaOsValoresDeAntes) {
    reg.gravar(Raiz::usuario_atual, backend::REG_GAMEBAR, "AutoGameModeEnabled", ValorRegistro::dword(0));
    // Sized up front so that each thread writes its own element and the vector never moves.
    std::vector<Json> respostas(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < respostas.size(); ++i)
        threads.emplace_back([&, i] { respostas[i] = modo_jogo_ativar(todas_opcoes(), Json::array()); });
    for (auto& t : threads) t.join();

    // The one call that switched on, and only it, says so.
    int ligaram = 0;
    for (std::size_t i = 0; i < respostas.size(); ++i) {
        const bool esta = respostas[i]["feito"] != Json::array({"O Modo Jogo já estava ligado."});
        ligaram += esta;
    }
    EXPECT_EQ(ligaram, 1);
    const Json antes = ler_config()["modo_jogo"]["antes"];
    EXPECT_EQ(antes["auto_game"], 0);
    EXPECT_EQ(antes["plano"], EQUILIBRADO);

    modo_jogo_desativar();
    EXPECT_EQ(reg.ler(Raiz::usuario_atual, backend::REG_GAMEBAR, "AutoGameModeEnabled"), ValorRegistro::dword(0));
    EXPECT_EQ(plano_ativo(), EQUILIBRADO);
}

// The order of the eight calls is left to chance; each must see the previous switch finished, or
// it would note half-changed values.
TEST_F(ModoJogo, LigarEDesligarMisturadosTerminamComoComecou) {
    reg.gravar(Raiz::usuario_atual, backend::REG_DVR, "GameDVR_Enabled", ValorRegistro::dword(1));
    const auto antes = apoio::registro_do_modo_jogo();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i] { i % 2 ? modo_jogo_desativar() : modo_jogo_ativar(todas_opcoes(), Json::array()); });
    for (auto& t : threads) t.join();
    // The last thread to run may have switched on. If it switched off, this extra call changes
    // nothing.
    modo_jogo_desativar();
    EXPECT_EQ(apoio::registro_do_modo_jogo(), antes);
    EXPECT_EQ(plano_ativo(), EQUILIBRADO);
}

TEST_F(ModoJogo, DesligarGuardaOQueOutraChamadaSalvouNoMeioDoCaminho) {
    // ao_ativar is still empty here, so the hook set next runs only on the /setactive that
    // restores the scheme.
    modo_jogo_ativar({{"energia", true}}, Json::array());
    // Another request saves the settings while the scheme is being restored.
    ao_ativar = [] { atualizar_config([](Json& c) { c["jogos_ocultos"] = Json::array({"steam-620"}); }); };
    modo_jogo_desativar();
    const Json cfg = ler_config();
    EXPECT_EQ(cfg["modo_jogo"], Json::parse(R"({"ativo": false})"));
    // Switching off must change its own key in the current settings. Writing back a whole copy
    // read before the restore would lose this list.
    EXPECT_EQ(cfg["jogos_ocultos"], Json::array({"steam-620"}));
}

}  // namespace
