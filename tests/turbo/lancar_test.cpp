#include "turbo/lancar.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "backend/fundo.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/modulo.hpp"

namespace {

using plataforma::LeituraProcesso;
using namespace std::chrono_literals;

class Lancar : public ::testing::Test {
protected:
    Lancar() {
        backend::atualizar_config([&](Json& cfg) { cfg["jogos"] = {jogo}; });
    }
    ~Lancar() override {
        // The watchers read the fakes: they must be done before the fakes go.
        while (turbo::_vigias_ativas() > 0) std::this_thread::sleep_for(1ms);
    }
    void processos(std::vector<LeituraProcesso> lista) {
        std::lock_guard trava(f.fakes.sistema.mutex);
        f.fakes.sistema.lista = std::move(lista);
    }
    void perfil(Json p) {
        backend::atualizar_config([&](Json& cfg) { cfg["perfis"] = {{"manual-0000abcd", std::move(p)}}; });
    }
    void modo_ligado() {
        backend::atualizar_config([](Json& cfg) { cfg["modo_jogo"] = {{"ativo", true}}; });
    }
    std::vector<std::uint32_t> elevados() {
        while (turbo::_vigias_ativas() > 0) std::this_thread::sleep_for(1ms);
        std::lock_guard trava(f.fakes.sistema.mutex);
        return f.fakes.sistema.elevados;
    }

    apoio::ComFakes f;
    const Json jogo = {{"id", "manual-0000abcd"}, {"nome", "Jogo"}, {"loja", "Meus jogos"},
                       {"exe", "C:\\Jogos\\Jogo\\Jogo.exe"}, {"args", Json::array()}, {"abrir", "C:\\Jogos\\Jogo\\Jogo.exe"},
                       {"capa", ""}, {"capa_local", ""}};
};

TEST_F(Lancar, JogoSemPerfilLigaOModoJogoAbreEVigiaOExecutavelSugerido) {
    processos({LeituraProcesso{7, "JOGO.EXE", 1, 0}, LeituraProcesso{8, "jogo.exe", 1, 0}, LeituraProcesso{9, "outro.exe", 1, 0}});
    const Json r = turbo::abrir_com_perfil(jogo);
    EXPECT_EQ(r["ok"], true);
    EXPECT_FALSE(r["modo_jogo"].empty());
    EXPECT_TRUE(backend::ler_config()["modo_jogo"]["ativo"].get<bool>());
    ASSERT_EQ(f.fakes.shell.iniciados().size(), 1u);
    EXPECT_EQ(f.fakes.shell.iniciados()[0].first, std::vector<std::string>{"C:\\Jogos\\Jogo\\Jogo.exe"});
    // Both processes of the game's name are raised in the same pass.
    EXPECT_EQ(elevados(), (std::vector<std::uint32_t>{7, 8}));
}

TEST_F(Lancar, ModoJaLigadoOuDesligadoNoPerfilNaoELigadoDeNovo) {
    modo_ligado();
    EXPECT_EQ(turbo::abrir_com_perfil(jogo), (Json{{"ok", true}, {"modo_jogo", Json::array()}}));
    EXPECT_FALSE(backend::ler_config()["modo_jogo"].contains("antes"));

    backend::atualizar_config([](Json& cfg) { cfg["modo_jogo"] = {{"ativo", false}}; });
    perfil({{"modo_jogo", false}, {"prioridade", false}, {"exe", "C:\\Jogos\\Jogo\\Jogo.exe"}});
    EXPECT_EQ(turbo::abrir_com_perfil(jogo), (Json{{"ok", true}, {"modo_jogo", Json::array()}}));
    EXPECT_FALSE(backend::ler_config()["modo_jogo"]["ativo"].get<bool>());
    EXPECT_EQ(f.fakes.shell.iniciados().size(), 2u);
}

TEST_F(Lancar, SemPrioridadeOuSemExecutavelNenhumVigia) {
    modo_ligado();
    processos({LeituraProcesso{7, "Jogo.exe", 1, 0}});
    perfil({{"prioridade", false}, {"exe", "C:\\Jogos\\Jogo\\Jogo.exe"}});
    turbo::abrir_com_perfil(jogo);
    perfil({{"prioridade", true}, {"exe", ""}});
    turbo::abrir_com_perfil({{"id", "manual-0000abcd"}, {"exe", ""}});  // the stored record starts; no guess
    EXPECT_EQ(turbo::_vigias_ativas(), 0);
    EXPECT_TRUE(elevados().empty());
}

TEST_F(Lancar, JogoForaDaBibliotecaNaoMudaNadaComOModoJogoDesligado) {
    // Game mode is off and would end OneDrive and switch the power plan.
    processos({LeituraProcesso{7, "OneDrive.exe", 1, 0}, LeituraProcesso{8, "cmd.exe", 1, 0}});
    const Json forjado = {{"id", "manual-ffffffff"}, {"exe", "C:\\Windows\\System32\\cmd.exe"}};
    EXPECT_EQ(turbo::abrir_com_perfil(forjado),
              (Json{{"ok", false}, {"erro", "Esse jogo não está na biblioteca."}, {"modo_jogo", Json::array()}}));
    EXPECT_TRUE(f.fakes.sistema.sinais.empty());
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
    EXPECT_EQ(backend::ler_config()["modo_jogo"], (Json{{"ativo", false}}));
    EXPECT_TRUE(f.fakes.shell.iniciados().empty());
    EXPECT_EQ(turbo::_vigias_ativas(), 0);
}

// The error of a launch that fails, as the page is to receive it.
std::string erro_ao_abrir(const Json& jogo) {
    try {
        turbo::abrir_com_perfil(jogo);
    } catch (const plataforma::ErroSistema& e) {
        return e.what();
    }
    return "abriu";
}

const std::string NAO_ENCONTRADO = "[WinError 2] O sistema não pode encontrar o arquivo especificado: 'C:\\Jogos\\Jogo\\Jogo.exe'";

// Game mode that this call switched on stays on, with its undo record, and
// the page hears why the game did not start; switching off later puts back
// what was there.
TEST_F(Lancar, FalhaAoAbrirDeixaLigadoOModoJogoQueEstaChamadaLigou) {
    const auto antes = apoio::registro_do_modo_jogo();
    f.fakes.shell.recusar = "C:\\Jogos\\Jogo\\Jogo.exe";
    EXPECT_EQ(erro_ao_abrir(jogo), NAO_ENCONTRADO);
    EXPECT_GT(f.fakes.registro.escritas(), 0);
    EXPECT_NE(apoio::registro_do_modo_jogo(), antes);
    const Json modo = backend::ler_config()["modo_jogo"];
    EXPECT_EQ(modo["ativo"], true);
    EXPECT_FALSE(modo["antes"].empty());
    EXPECT_EQ(turbo::_vigias_ativas(), 0);

    backend::modo_jogo_desativar();
    EXPECT_EQ(apoio::registro_do_modo_jogo(), antes);
    EXPECT_EQ(backend::ler_config()["modo_jogo"], (Json{{"ativo", false}}));
}

TEST_F(Lancar, FalhaAoAbrirComOModoJaLigadoODeixaComoEstava) {
    const Json ligado = {{"ativo", true}, {"antes", {{"auto_game", 0}}}, {"desde", 1700000000}};
    backend::atualizar_config([&](Json& cfg) { cfg["modo_jogo"] = ligado; });
    f.fakes.shell.recusar = "C:\\Jogos\\Jogo\\Jogo.exe";
    EXPECT_EQ(erro_ao_abrir(jogo), NAO_ENCONTRADO);
    EXPECT_EQ(backend::ler_config()["modo_jogo"], ligado);
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
}

// A process list that notes the clock's time of each reading, and lets a
// test change the list as time goes by.
class SistemaComRelogio : public plataforma::fake::SistemaFake {
public:
    explicit SistemaComRelogio(plataforma::Relogio& r) : relogio(r) {}
    std::vector<plataforma::NomeProcesso> nomes_processos() override {
        const double t = relogio.agora() - inicio;
        leituras.push_back(t);
        if (antes_de_ler) antes_de_ler(t);
        return SistemaFake::nomes_processos();
    }
    plataforma::Relogio& relogio;
    double inicio = relogio.agora();
    std::vector<double> leituras;
    std::function<void(double)> antes_de_ler;
};

class Vigia : public ::testing::Test {
protected:
    Vigia() {
        auto p = f.fakes.plataforma();
        p.sistema = &sistema;
        plataforma::instalar(p);
    }
    apoio::ComFakes f;
    SistemaComRelogio sistema{f.fakes.relogio};
};

TEST_F(Vigia, EsperaOProcessoAparecerDeTresEmTresSegundosAteOPrazo) {
    // Appears 10 seconds in; a copy that denies access is passed over.
    sistema.recusam_prioridade = {5};
    sistema.lista = {LeituraProcesso{5, "jogo.exe", 1, 0}};
    sistema.antes_de_ler = [&](double t) {
        if (t >= 10 && sistema.lista.size() == 1) sistema.lista.push_back(LeituraProcesso{6, "Jogo.exe", 1, 0});
    };
    turbo::_vigiar_prioridade("C:/Jogos/Jogo.exe");
    EXPECT_EQ(sistema.elevados, std::vector<std::uint32_t>{6});
    EXPECT_EQ(sistema.leituras, (std::vector<double>{0, 3, 6, 9, 12}));

    // Never found: a look every 3 seconds for 240 seconds, then it gives up.
    sistema.antes_de_ler = nullptr;
    sistema.leituras.clear();
    sistema.inicio = f.fakes.relogio.agora();
    turbo::_vigiar_prioridade("C:\\Jogos\\Outro.exe");
    ASSERT_EQ(sistema.leituras.size(), 80u);
    EXPECT_DOUBLE_EQ(sistema.leituras.back(), 237);

    // Whatever goes wrong ends the watcher alone.
    sistema.antes_de_ler = [](double) { throw std::runtime_error("falha"); };
    EXPECT_NO_THROW(turbo::_vigiar_prioridade("C:\\Jogos\\Outro.exe"));
}

// The user sets the clock an hour back at every look: the watcher still gives
// up after its 240 seconds, 80 looks.
TEST_F(Vigia, PrazoNaoSeEstendeQuandoAHoraDoSistemaVolta) {
    sistema.antes_de_ler = [&](double) {
        f.fakes.relogio.acertar(f.fakes.relogio.agora() - 3600);
        // A watcher that never gives up is stopped here, to fail rather than hang.
        if (sistema.leituras.size() >= 200) backend::pedir_parada();
    };
    const double dormido = f.fakes.relogio.dormido();
    turbo::_vigiar_prioridade("C:\\Jogos\\Outro.exe");
    backend::esperar_fundo(0ms);  // lifts a stop for the tests that follow
    EXPECT_EQ(sistema.leituras.size(), 80u);
    EXPECT_DOUBLE_EQ(f.fakes.relogio.dormido() - dormido, 240);
}

TEST_F(Vigia, ParaQuandoOProgramaPedeEDeixaOPrazoDeLado) {
    sistema.antes_de_ler = [](double t) {
        if (t >= 30) backend::pedir_parada();
    };
    turbo::_vigiar_prioridade("C:\\Jogos\\Jogo.exe");
    backend::esperar_fundo(0ms);  // lifts the stop for the tests that follow
    EXPECT_DOUBLE_EQ(sistema.leituras.back(), 30);
    EXPECT_LT(f.fakes.relogio.agora() - sistema.inicio, 30.5);
}

}  // namespace
