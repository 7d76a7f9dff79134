/*
 * Checks how the configuration is read, completed with defaults, changed and saved. The first
 * tests work on one fixture with a temporary APPDATA folder and compare the file byte by byte. The
 * later ones put the save under load: many threads updating at once, two copies of this test
 * program saving together, and copies killed in the middle of a save. Those copies run the
 * disabled ConfigCopia test and report over their standard output. In each case the file must hold
 * one whole saved state.
 */
#include "backend/config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "apoio/apoio.hpp"
#include "apoio/copias.hpp"
#include "backend/modulo.hpp"
#include "plataforma/texto.hpp"

namespace {

using backend::ARQ_CONFIG;
using backend::ler_config;
using backend::salvar_config;

// Written out again here instead of being taken from the backend, so that an accidental change to
// a default fails the tests. The order matters too, because missing keys are added in this order.
const Json PADROES = Json::parse(R"({
  "jogos": [],
  "fechar_no_jogo": ["OneDrive.exe", "Teams.exe", "ms-teams.exe", "PhoneExperienceHost.exe",
                     "Widgets.exe", "Copilot.exe", "YourPhone.exe"],
  "modo_jogo": {"ativo": false},
  "opcoes_jogo": {"energia": true, "fechar_apps": true, "game_mode": true,
                  "desligar_gravacao": true, "dns": true, "liberar_ram": true},
  "jogo_com_modo": true
})");

// Opened in binary so that the CR LF line ends arrive unchanged and can be compared. A file that
// cannot be opened reads as empty text.
std::string ler_arquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void escrever_arquivo(const std::filesystem::path& p, const std::string& texto) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << texto;
}

class Config : public ::testing::Test {
protected:
    apoio::ComFakes f;
};

TEST_F(Config, DataFolderFollowsAppdataElseTheHomeFolder) {
    EXPECT_EQ(backend::PASTA_DADOS(), f.appdata.caminho() / "Korvana");
    EXPECT_EQ(ARQ_CONFIG(), f.appdata.caminho() / "Korvana" / "config.json");

    // The folder is worked out by preparar, so the call must be repeated after APPDATA is removed.
    f.fakes.ambiente.variaveis.erase("APPDATA");
    backend::preparar();
    EXPECT_EQ(backend::PASTA_DADOS(), f.fakes.ambiente.pessoal / "Korvana");
    EXPECT_EQ(ARQ_CONFIG().parent_path(), backend::PASTA_DADOS());
}

TEST_F(Config, NoFileReadsAsTheFiveDefaultsAndCreatesNothing) {
    EXPECT_EQ(ler_config(), PADROES);
    EXPECT_EQ(ler_config().begin().key(), "jogos");
    EXPECT_FALSE(std::filesystem::exists(backend::PASTA_DADOS()));
}

TEST_F(Config, UnusableFilesReadAsTheDefaults) {
    // In order: empty, cut short, an invalid byte inside valid JSON, text in another encoding, and
    // two valid JSON values that are not objects.
    for (const std::string texto : {"", "{\"jogos\": [1, 2", "{\"nome\": \"a\xFF\"}", "n\xE3o \xE9 JSON", "[1, 2]", "null"}) {
        escrever_arquivo(ARQ_CONFIG(), texto);
        EXPECT_EQ(ler_config(), PADROES) << texto;
    }
}

TEST_F(Config, PresentKeysKeepTheirValuesEvenNullAndDefaultsFollowInOrder) {
    // A key counts as present even when its value is null, so "jogos" is not replaced. The file's
    // own keys stay in front, and the missing defaults are appended behind them.
    escrever_arquivo(ARQ_CONFIG(), R"({"zeta": 1, "jogos": null, "modo_jogo": {"ativo": true, "desde": 5}})");
    const Json cfg = ler_config();
    EXPECT_TRUE(cfg["jogos"].is_null());
    EXPECT_EQ(cfg["modo_jogo"]["desde"], 5);
    std::vector<std::string> chaves;
    for (const auto& [k, _] : cfg.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"zeta", "jogos", "modo_jogo", "fechar_no_jogo", "opcoes_jogo",
                                                "jogo_com_modo"}));
}

TEST_F(Config, ChangingAReadObjectChangesNeitherTheDefaultsNorTheNextRead) {
    Json cfg = ler_config();
    // Changes the list inside the returned object. If it were shared with the defaults, the next
    // read would show eight names instead of seven.
    cfg["fechar_no_jogo"].push_back("Discord.exe");
    EXPECT_EQ(ler_config()["fechar_no_jogo"].size(), 7u);
    EXPECT_EQ(backend::FECHAR_NO_JOGO_PADRAO.size(), 7u);
}

TEST_F(Config, SaveCreatesTheFolderAndWritesTheExactFormat) {
    Json cfg = Json::object();
    cfg["nome"] = "Ação \"rápida\"\\";
    cfg["vazio"] = Json::object();
    cfg["lista"] = Json::array({1, 2.5, Json::array()});
    cfg["sim"] = true;
    salvar_config(cfg);
    // Fixes the format: two spaces of indent, CR LF line ends, accents as plain UTF-8, empty
    // containers on one line and no line end after the last brace.
    EXPECT_EQ(ler_arquivo(ARQ_CONFIG()),
              "{\r\n"
              "  \"nome\": \"A\xC3\xA7\xC3\xA3o \\\"r\xC3\xA1pida\\\"\\\\\",\r\n"
              "  \"vazio\": {},\r\n"
              "  \"lista\": [\r\n    1,\r\n    2.5,\r\n    []\r\n  ],\r\n"
              "  \"sim\": true\r\n"
              "}");
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backend::PASTA_DADOS()),
                            std::filesystem::directory_iterator()),
              1);
}

// A leftover is removed when two things hold: its name is config.json, 16 lower-case hex digits, a
// dash, a number and .tmp, and it is old enough. Each name in the second list breaks one of these
// conditions.
TEST_F(Config, SalvarRemoveSoOsTemporariosAntigosDeSalvamentosInterrompidos) {
    const auto pasta = backend::PASTA_DADOS();
    const std::vector<std::string> antigos = {"config.json.0123456789abcdef-0.tmp", "config.json.fedcba9876543210-17.tmp"};
    const std::vector<std::string> ficam = {"config.json.0123456789abcdef-1.tmp",  // recent: a save may be running
                                            "config.json.notas.tmp", "config.json.0123456789ABCDEF-2.tmp",
                                            "capa.jpg.0123456789abcdef-3.tmp", "config.json.0123456789abcdef-.tmp"};
    const auto duas_horas = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& nome : antigos) escrever_arquivo(pasta / nome, "{");
    for (const auto& nome : ficam) escrever_arquivo(pasta / nome, "{");
    for (const auto& nome : antigos) std::filesystem::last_write_time(pasta / nome, duas_horas);
    // Starts at 1 so that the first file stays recent. The others are made just as old as the
    // removed ones, which leaves their names as the sole reason to keep them.
    for (std::size_t i = 1; i < ficam.size(); ++i) std::filesystem::last_write_time(pasta / ficam[i], duas_horas);

    salvar_config(Json{{"jogos", Json::array()}});
    for (const auto& nome : antigos) EXPECT_FALSE(std::filesystem::exists(pasta / nome)) << nome;
    for (const auto& nome : ficam) EXPECT_TRUE(std::filesystem::exists(pasta / nome)) << nome;
}

TEST_F(Config, RoundTripKeepsValuesAndOrder) {
    Json cfg = ler_config();
    cfg["alvos_ping"] = Json::array({{{"id", "x"}, {"nome", "Servidor – São Paulo"}, {"host", "1.2.3.4"}}});
    salvar_config(cfg);
    // Compares the dumped text, so a changed key order would show up as well as a changed value.
    EXPECT_EQ(ler_config().dump(), cfg.dump());
}

TEST_F(Config, FailedSaveLeavesTheFileAsItWas) {
    salvar_config(Json{{"jogos", Json::array({"a"})}});
    const std::string antes = ler_arquivo(ARQ_CONFIG());
    // The value cannot be turned into JSON text, and the exception must come before the existing
    // file is touched.
    EXPECT_THROW(salvar_config(Json{{"nome", "inv\xE1lido"}}), std::exception);  // not UTF-8: cannot be JSON
    EXPECT_EQ(ler_arquivo(ARQ_CONFIG()), antes);
}

TEST_F(Config, ConcurrentUpdatesLoseNothingAndTheFileIsAlwaysValid) {
    constexpr int THREADS = 32, CICLOS = 100;
    std::atomic<bool> fim{false};
    std::atomic<int> invalidos{0}, sumicos{0}, salvas{0};
    // Once the file is there, a reader always finds a whole one. It reads
    // once after each save, while the other writers are busy, instead of
    // spinning: on a busy machine a spinning reader takes the time the
    // writers need.
    std::thread leitor([&] {
        bool existiu = false;
        // After each pass the reader remembers the save count it has seen, and wait sleeps until
        // the count differs. Several saves may pass during one read; they are then covered by a
        // single later read.
        for (int vistas = 0; !fim; vistas = salvas) {
            salvas.wait(vistas);
            const auto texto = plataforma::atual().ambiente->ler_arquivo(ARQ_CONFIG());
            // A missing file is normal before the first save. After that it would mean that a save
            // leaves a gap between the old file and the new one, which is counted.
            if (!texto) {
                if (existiu) ++sumicos;
                continue;
            }
            existiu = true;
            if (Json::parse(*texto, nullptr, false).is_discarded()) ++invalidos;
        }
    });
    // A save that fails says so to its caller; here it is counted, and the
    // first message kept.
    std::mutex guarda_falha;
    std::string falha;
    int falhas = 0;
    std::vector<std::thread> escritores;
    for (int t = 0; t < THREADS; ++t)
        escritores.emplace_back([&, t] {
            for (int i = 0; i < CICLOS; ++i) {
                try {
                    // Reading, changing and writing must be one step. If two threads both read 10,
                    // both would write 11 and one update would be lost; the total below would then
                    // be less than 32 * 100 = 3200.
                    backend::atualizar_config([&](Json& cfg) {
                        cfg["contador"] = cfg.value("contador", 0) + 1;
                        cfg["t" + std::to_string(t)] = i + 1;
                    });
                    ++salvas;
                    salvas.notify_one();
                } catch (const std::exception& e) {
                    // An exception leaving a thread would end the whole program, so it is caught
                    // here, and the lock protects the shared message and count.
                    std::lock_guard trava(guarda_falha);
                    if (falhas++ == 0) falha = e.what();
                }
            }
        });
    for (auto& e : escritores) e.join();
    // Set before the count is raised. The other way round, the reader could wake, see no end yet,
    // and then wait for a save that does not come.
    fim = true;
    ++salvas;
    salvas.notify_one();
    leitor.join();

    ASSERT_EQ(falhas, 0) << falha;
    const Json cfg = ler_config();
    EXPECT_EQ(cfg["contador"], THREADS * CICLOS);
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(cfg["t" + std::to_string(t)], CICLOS);
    EXPECT_EQ(invalidos, 0);
    EXPECT_EQ(sumicos, 0);
}

TEST_F(Config, UpdateReturnsWhatTheChangeReturnsAndAThrowingChangeSavesNothing) {
    // The change only looks at the list, yet the file is written afterwards: returning normally is
    // what triggers the save.
    EXPECT_EQ(backend::atualizar_config([](Json& cfg) { return cfg["jogos"].size(); }), 0u);
    EXPECT_TRUE(std::filesystem::exists(ARQ_CONFIG()));
    const std::string antes = ler_arquivo(ARQ_CONFIG());
    EXPECT_THROW(backend::atualizar_config([](Json& cfg) {
                     cfg["x"] = 1;
                     throw std::runtime_error("falhou");
                 }),
                 std::runtime_error);
    EXPECT_EQ(ler_arquivo(ARQ_CONFIG()), antes);
}

// ---- other processes saving ----

using namespace std::chrono_literals;

// The i-th state a saving copy writes; sizes vary, so that a torn or mixed
// file cannot pass for one of them.
Json estado_salvo(const std::string& copia, int i) {
    return {{"copia", copia},
            {"i", i},
            {"carga", std::string(50 + static_cast<std::size_t>(i * 7919 % 4000), static_cast<char>('a' + i % 26))}};
}

// What a saving copy runs. Arguments: the APPDATA folder, the copy's name,
// the name of the copy to start together with ("" for none) and for how many
// ms it saves. It prints "pronto" after its first save and "salvos <n>" at the
// end; a save that fails fails the copy.
TEST(ConfigCopia, DISABLED_Salvar) {
    const auto& a = apoio::argumentos_extras();
    ASSERT_EQ(a.size(), 4u);
    // Killed copies run no destructor: what they make goes inside the test's folder.
    apoio::pastas_temporarias_em(plataforma::caminho(a[0]) / "temporarias");
    apoio::ComFakes f;
    f.fakes.ambiente.variaveis["APPDATA"] = a[0];
    backend::preparar();
    if (!a[2].empty()) {
        // Both begin once both have loaded, however long each took.
        const std::filesystem::path pasta = plataforma::caminho(a[0]);
        // Each copy leaves its own marker and then looks for its partner's. The wait ends after
        // 60000 rounds of 1 ms at least, so a partner that did not start cannot hold this copy
        // forever.
        std::ofstream(pasta / (a[1] + ".pronta")) << "";
        for (int i = 0; i < 60'000 && !std::filesystem::exists(pasta / (a[2] + ".pronta")); ++i)
            std::this_thread::sleep_for(1ms);
    }
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoll(a[3]));
    int i = 0;
    // Saves at least once even if the time is already over, so "pronto" and the final count are
    // printed in any case.
    do {
        salvar_config(estado_salvo(a[1], i));
        // std::endl also flushes, which matters because the parent waits for this word before it
        // kills the copy.
        if (i++ == 0) std::cout << "pronto" << std::endl;
    } while (std::chrono::steady_clock::now() < fim);
    std::cout << "salvos " << i << std::endl;
}

// Skips the seven characters of "salvos " and reads the number behind them. A copy that ended
// before printing it gives -1.
int salvos(const std::string& saida) {
    const auto p = saida.find("salvos ");
    return p == std::string::npos ? -1 : std::stoi(saida.substr(p + 7));
}

TEST_F(Config, DuasCopiasSalvandoAoMesmoTempoNaoPerdemNenhumSalvamento) {
    const std::string pasta = plataforma::utf8(f.appdata.caminho());
    plataforma::Execucao copias[2];
    // Each copy runs from its own thread so that both are active together, and each is told to
    // wait for the other. They write to separate array elements, so no lock is needed.
    std::thread a([&] { copias[0] = apoio::rodar_este_teste("ConfigCopia.DISABLED_Salvar", {pasta, "a", "b", "1000"}, 120s); });
    std::thread b([&] { copias[1] = apoio::rodar_este_teste("ConfigCopia.DISABLED_Salvar", {pasta, "b", "a", "1000"}, 120s); });
    a.join();
    b.join();
    for (const auto& c : copias) {
        ASSERT_EQ(c.codigo, 0) << (c.iniciou ? "iniciou; " : "não iniciou: ") << c.mensagem << c.saida << c.erros;
        EXPECT_GT(salvos(c.saida), 1) << c.saida;
    }
    // The file holds the last save of one of them, and nothing else is left.
    const Json final = Json::parse(ler_arquivo(ARQ_CONFIG()), nullptr, false);
    // After n saves the last state has index n - 1, since counting starts at 0. Either copy may
    // have been the last to save, but the file must match one of them in full.
    EXPECT_TRUE(final == estado_salvo("a", salvos(copias[0].saida) - 1) ||
                final == estado_salvo("b", salvos(copias[1].saida) - 1))
        << final.dump().substr(0, 200);
    // The ready markers lie one folder higher, in APPDATA itself, so the configuration is the
    // single entry expected here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backend::PASTA_DADOS()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(Config, CopiaMortaNoMeioDeSalvarDeixaSempreUmEstadoSalvoInteiro) {
#ifdef _WIN32
    GTEST_SKIP() << "SIGKILL: Linux";
#endif
    constexpr int RODADAS = 40;
    const std::string pasta = plataforma::utf8(f.appdata.caminho());
    // The seed is random, so each run kills at other moments. It is printed on failure so that the
    // same delays can be used again.
    const unsigned semente = std::random_device{}();
    std::mt19937 sorte(semente);
    for (int rodada = 0; rodada < RODADAS; ++rodada) {
        const std::string nome = "r" + std::to_string(rodada);
        // The name is new in each round, so a state left by an earlier round cannot pass for this
        // one. The 30 seconds are far longer than the round, so the copy is still saving when it
        // is killed.
        auto copia = apoio::iniciar_este_teste("ConfigCopia.DISABLED_Salvar", {pasta, nome, "", "30000"});
        // Waits for the first finished save; killing earlier could leave the folder without a
        // file. The loop also ends when the copy gives no more lines.
        while (const auto linha = copia->linha())
            if (*linha == "pronto") break;
        // A delay of 0 to 19999 microseconds spreads the kills over different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(sorte() % 20000));
        copia->terminar();
        while (!copia->terminou()) std::this_thread::sleep_for(1ms);

        const Json cfg = Json::parse(ler_arquivo(ARQ_CONFIG()), nullptr, false);
        ASSERT_TRUE(cfg.is_object()) << "rodada " << rodada << ", semente " << semente;
        ASSERT_TRUE(cfg.contains("i") && cfg["i"].is_number_integer()) << cfg.dump().substr(0, 200);
        // The state is rebuilt from the index found in the file. A cut or mixed file would differ
        // in the length or the letter of its load.
        ASSERT_EQ(cfg, estado_salvo(nome, cfg["i"].get<int>())) << "rodada " << rodada << ", semente " << semente;
    }
}

}  // namespace
