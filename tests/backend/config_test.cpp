#include "backend/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "apoio/apoio.hpp"
#include "backend/modulo.hpp"

namespace {

using backend::ARQ_CONFIG;
using backend::ler_config;
using backend::salvar_config;

const Json PADROES = Json::parse(R"({
  "jogos": [],
  "fechar_no_jogo": ["OneDrive.exe", "Teams.exe", "ms-teams.exe", "PhoneExperienceHost.exe",
                     "Widgets.exe", "Copilot.exe", "YourPhone.exe"],
  "modo_jogo": {"ativo": false},
  "opcoes_jogo": {"energia": true, "fechar_apps": true, "game_mode": true,
                  "desligar_gravacao": true, "dns": true, "liberar_ram": true},
  "jogo_com_modo": true
})");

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
    for (const std::string texto : {"", "{\"jogos\": [1, 2", "{\"nome\": \"a\xFF\"}", "n\xE3o \xE9 JSON", "[1, 2]", "null"}) {
        escrever_arquivo(ARQ_CONFIG(), texto);
        EXPECT_EQ(ler_config(), PADROES) << texto;
    }
}

TEST_F(Config, PresentKeysKeepTheirValuesEvenNullAndDefaultsFollowInOrder) {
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
    EXPECT_EQ(ler_arquivo(ARQ_CONFIG()),
              "{\r\n"
              "  \"nome\": \"A\xC3\xA7\xC3\xA3o \\\"r\xC3\xA1pida\\\"\\\\\",\r\n"
              "  \"vazio\": {},\r\n"
              "  \"lista\": [\r\n    1,\r\n    2.5,\r\n    []\r\n  ],\r\n"
              "  \"sim\": true\r\n"
              "}");
    EXPECT_FALSE(std::filesystem::exists(ARQ_CONFIG().string() + ".tmp"));
}

TEST_F(Config, RoundTripKeepsValuesAndOrder) {
    Json cfg = ler_config();
    cfg["alvos_ping"] = Json::array({{{"id", "x"}, {"nome", "Servidor – São Paulo"}, {"host", "1.2.3.4"}}});
    salvar_config(cfg);
    EXPECT_EQ(ler_config().dump(), cfg.dump());
}

TEST_F(Config, FailedSaveLeavesTheFileAsItWas) {
    salvar_config(Json{{"jogos", Json::array({"a"})}});
    const std::string antes = ler_arquivo(ARQ_CONFIG());
    EXPECT_THROW(salvar_config(Json{{"nome", "inv\xE1lido"}}), std::exception);  // not UTF-8: cannot be JSON
    EXPECT_EQ(ler_arquivo(ARQ_CONFIG()), antes);
}

TEST_F(Config, ConcurrentUpdatesLoseNothingAndTheFileIsAlwaysValid) {
    constexpr int THREADS = 32, CICLOS = 100;
    std::atomic<bool> fim{false};
    std::atomic<int> invalidos{0};
    std::thread leitor([&] {
        while (!fim) {
            const auto texto = plataforma::atual().ambiente->ler_arquivo(ARQ_CONFIG());
            if (texto && Json::parse(*texto, nullptr, false).is_discarded()) ++invalidos;
        }
    });
    std::vector<std::thread> escritores;
    for (int t = 0; t < THREADS; ++t)
        escritores.emplace_back([t] {
            for (int i = 0; i < CICLOS; ++i)
                backend::atualizar_config([&](Json& cfg) {
                    cfg["contador"] = cfg.value("contador", 0) + 1;
                    cfg["t" + std::to_string(t)] = i + 1;
                });
        });
    for (auto& e : escritores) e.join();
    fim = true;
    leitor.join();

    const Json cfg = ler_config();
    EXPECT_EQ(cfg["contador"], THREADS * CICLOS);
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(cfg["t" + std::to_string(t)], CICLOS);
    EXPECT_EQ(invalidos, 0);
}

TEST_F(Config, UpdateReturnsWhatTheChangeReturnsAndAThrowingChangeSavesNothing) {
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

}  // namespace
