/*
 * Checks the score given to the machine, the metrics sample and the facts about its hardware and
 * system. The module remembers things between calls: the last network counters, from which rates
 * are worked out, and the facts once they are read. The fixtures clear that memory before and
 * after each test; the cases then set the fakes, call the backend and compare the JSON.
 */
#include "backend/sistema.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"

namespace {

using backend::calcular_nota;
using backend::info_sistema;
using backend::metricas;

TEST(CalcularNota, ScoreTable) {
    // Points come off above a free allowance: 0.6 for each point of CPU over 30, 0.9 for memory
    // over 50, 1 for disk over 80 and 2 for each entry over 5. So 50, 70, 90, 8 costs 12 + 18 + 10
    // + 6 = 46 and leaves 54. The result stops at 0, and halves go to the even number: 97.5 is 98,
    // but 96.5 is 96.
    const struct {
        double cpu, mem, disco;
        int n_inicio, nota;
    } casos[] = {
        {30, 50, 80, 5, 100},  {50, 50, 80, 5, 88},      {30, 70, 80, 5, 82},     {30, 50, 90, 5, 90},
        {30, 50, 80, 8, 94},   {50, 70, 90, 8, 54},      {100, 100, 100, 20, 0},  {0, 0, 0, 0, 100},
        {30, 50, 82.5, 5, 98}, {30, 50, 83.5, 5, 96},
    };
    for (const auto& c : casos)
        EXPECT_EQ(calcular_nota(c.cpu, c.mem, c.disco, c.n_inicio), c.nota)
            << c.cpu << " " << c.mem << " " << c.disco << " " << c.n_inicio;
}

// Module state starts as at set-up for every case, on the fakes.
class ComEstadoLimpo : public ::testing::Test {
protected:
    // The state belongs to the module and outlives a fixture, so it is cleared on both sides. A
    // sample left by another test would otherwise serve as the base for this one's first rates.
    explicit ComEstadoLimpo(bool windows = true) : f(windows) { backend::detalhe::esquecer_estado_sistema(); }
    ~ComEstadoLimpo() override { backend::detalhe::esquecer_estado_sistema(); }

    apoio::ComFakes f;
    plataforma::fake::SistemaFake& sis = f.fakes.sistema;
};

class Metricas : public ComEstadoLimpo {};

TEST_F(Metricas, RatesRunFromThePreviousSample) {
    sis.rede = {1000, 5000};
    Json a = metricas();
    // The first sample has nothing to be compared with, so both rates are 0 whatever the counters
    // say.
    EXPECT_EQ(a["rede_baixa"], 0);
    EXPECT_EQ(a["rede_sobe"], 0);

    // 50 ms apart: the interval counts as 0.1 s.
    f.fakes.relogio.avancar(0.05);
    // The pair holds what was sent, then what was received. Over 0.1 s, 500 more received is 5000
    // down and 100 more sent is 1000 up; the real 0.05 s would have doubled both.
    sis.rede = {1100, 5500};
    a = metricas();
    EXPECT_DOUBLE_EQ(a["rede_baixa"].get<double>(), 5000);
    EXPECT_DOUBLE_EQ(a["rede_sobe"].get<double>(), 1000);

    // An adapter reset: counters went down.
    f.fakes.relogio.avancar(2);
    sis.rede = {10, 20};
    a = metricas();
    EXPECT_EQ(a["rede_baixa"], 0);
    EXPECT_EQ(a["rede_sobe"], 0);

    f.fakes.relogio.avancar(2);
    // The sample after the reset became the new base: (1020 - 20) / 2 = 500 down and (410 - 10) /
    // 2 = 200 up.
    sis.rede = {410, 1020};
    a = metricas();
    EXPECT_DOUBLE_EQ(a["rede_baixa"].get<double>(), 500);
    EXPECT_DOUBLE_EQ(a["rede_sobe"].get<double>(), 200);
}

TEST_F(Metricas, SampleCarriesTheFiguresInOrder) {
    // An exact half goes to the even tenth, so 62.25 is shown as 62.2. The score is worked out
    // from the unrounded figures.
    sis.carga = 62.25;
    sis.mem = {16000, 6000, 10000, 62.35};
    sis.disco = plataforma::UsoDisco{1000, 850, 150, 85.0};
    // The time since start is cut to whole seconds, so 3600.9 gives 3600.
    sis.boot = f.fakes.relogio.agora() - 3600.9;
    // The process without a memory reading still counts here, although the grouped list of
    // processes leaves such a one out.
    sis.lista = {{1, "a.exe", 1, 0}, {2, "b.exe", 1, 0}, {3, "c.exe", std::nullopt, 0}};
    f.fakes.ambiente.variaveis["SystemDrive"] = "D:";

    // The argument enters the score as n_inicio: 7 is two over the five that cost nothing, which
    // takes off 4 points.
    const Json a = metricas(7);
    // nota: 100 - 0.6*32.25 - 0.9*12.35 - 1.0*5 - 2*2 = 60.535
    EXPECT_EQ(a, Json::parse(R"({"cpu": 62.2, "ram": 62.4, "ram_usada": 10000, "ram_total": 16000,
        "disco": {"pct": 85.0, "livre": 150, "total": 1000}, "rede_baixa": 0, "rede_sobe": 0,
        "processos": 3, "ligado_seg": 3600, "nota": 61, "bateria": null, "modo_jogo": false})"));
    EXPECT_EQ(sis.discos_lidos, std::vector<std::string>{"D:\\"});

    // Without the variable the drive falls back to C:, with the backslash added as before.
    f.fakes.ambiente.variaveis.erase("SystemDrive");
    metricas();
    EXPECT_EQ(sis.discos_lidos.back(), "C:\\");
}

TEST_F(Metricas, UnreadableDriveGivesZerosAndTheSampleGoesOn) {
    sis.disco.reset();
    // Memory at 50 costs no points, so a score of 100 shows that an unreadable drive takes nothing
    // off.
    sis.mem.percentual = 50;
    const Json a = metricas();
    EXPECT_EQ(a["disco"], Json::parse(R"({"pct": 0, "livre": 0, "total": 0})"));
    EXPECT_EQ(a["nota"], 100);
}

TEST_F(Metricas, Battery) {
    // Halves go to the even number here too: 62.5 is 62 and 63.5 is 64. An unknown power state
    // reads as unplugged, and a failing query gives null even though the fake has a battery.
    const struct {
        std::optional<plataforma::Bateria> bateria;
        bool falha;
        const char* esperado;
    } casos[] = {
        {std::nullopt, false, "null"},
        {plataforma::Bateria{62.5, std::nullopt}, false, R"({"pct": 62, "tomada": false})"},
        {plataforma::Bateria{63.5, true}, false, R"({"pct": 64, "tomada": true})"},
        {plataforma::Bateria{80, false}, false, R"({"pct": 80, "tomada": false})"},
        {plataforma::Bateria{80, true}, true, "null"},
    };
    for (const auto& c : casos) {
        sis.bat = c.bateria;
        sis.bateria_falha = c.falha;
        EXPECT_EQ(metricas()["bateria"], Json::parse(c.esperado)) << c.esperado;
    }
}

TEST_F(Metricas, GameModeComesFromTheSettings) {
    EXPECT_EQ(metricas()["modo_jogo"], false);
    backend::salvar_config({{"modo_jogo", Json::object()}});
    EXPECT_EQ(metricas()["modo_jogo"], false);
    backend::salvar_config({{"modo_jogo", {{"ativo", true}}}});
    EXPECT_EQ(metricas()["modo_jogo"], true);
    // A record of the wrong kind reads as none: game mode off.
    backend::salvar_config({{"modo_jogo", Json::array()}});
    EXPECT_EQ(metricas()["modo_jogo"], false);
}

class MetricasForaDoWindows : public ComEstadoLimpo {
protected:
    MetricasForaDoWindows() : ComEstadoLimpo(false) {}
};

TEST_F(MetricasForaDoWindows, ReadsTheRootFolder) {
    // Set although the system isn't Windows, to show that the variable is ignored there.
    f.fakes.ambiente.variaveis["SystemDrive"] = "D:";
    metricas();
    EXPECT_EQ(sis.discos_lidos, std::vector<std::string>{"/"});
}

// The facts script as PowerShell receives it.
const std::string SCRIPT_ESPERADO =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ProgressPreference='SilentlyContinue';"
    "$c=(Get-CimInstance Win32_Processor | Select -First 1).Name;"
    "$g=@(Get-CimInstance Win32_VideoController | ForEach-Object { $_.Name });"
    "$o=Get-CimInstance Win32_OperatingSystem;$b=Get-CimInstance Win32_BaseBoard;"
    "[pscustomobject]@{cpu=$c;gpu=$g;win=\"$($o.Caption) ($($o.Version))\";mb=\"$($b.Manufacturer) "
    "$($b.Product)\"} | ConvertTo-Json -Depth 4 -Compress";

class InfoSistema : public ComEstadoLimpo {
protected:
    // Answers for PowerShell and checks the script, its last argument, at each run. A different
    // script fails the test but still gets the answer. The text is captured by value because the
    // handler is used after this function has returned.
    void responder(std::string saida) {
        f.fakes.executor.responder_programa("powershell", [saida](const std::vector<std::string>& argv) {
            EXPECT_EQ(argv.back(), SCRIPT_ESPERADO);
            return plataforma::Execucao{true, false, 0, "", saida, ""};
        });
    }
};

TEST_F(InfoSistema, FactsFromTheScriptAreReadOnce) {
    f.fakes.shell.admin = true;
    responder(R"j({"cpu":"  AMD Ryzen 7 5800X 8-Core Processor  ","gpu":["NVIDIA GeForce RTX 3070","Intel(R) UHD Graphics"],)j"
              R"j("win":"Microsoft Windows 11 Pro (10.0.22631)","mb":"  "})j");
    // The processor name is trimmed, a board name of blanks alone comes out empty, and the maker's
    // name is taken off the front of the Windows caption.
    const Json esperado = Json::parse(R"j({"pc": "PC-JOGO", "cpu": "AMD Ryzen 7 5800X 8-Core Processor",
        "gpu": ["NVIDIA GeForce RTX 3070", "Intel(R) UHD Graphics"], "windows": "Windows 11 Pro (10.0.22631)",
        "placa_mae": "", "nucleos": 4, "threads": 8, "ram_total": 17179869184, "admin": true})j");
    EXPECT_EQ(info_sistema(), esperado);
    EXPECT_EQ(info_sistema(), esperado);
    // One command for two equal answers: the second came from the facts already kept.
    EXPECT_EQ(f.fakes.executor.chamadas().size(), 1u);
}

TEST_F(InfoSistema, ScriptValuesOfOtherShapes) {
    // A lone gpu string becomes a list of one, null becomes an empty list, and an answer wrapped
    // in an array is read from its first element. The word Microsoft and the space after it are
    // removed wherever they stand, and this field is not trimmed, hence the leading space in the
    // second row.
    const struct {
        const char* saida;
        const char* gpu;
        const char* windows;
        const char* placa_mae;
    } casos[] = {
        {R"j({"cpu":null,"gpu":"Radeon RX 6600","win":"Microsoft Windows 10 Home (10.0.19045)","mb":"ASUS PRIME"})j",
         R"j(["Radeon RX 6600"])j", "Windows 10 Home (10.0.19045)", "ASUS PRIME"},
        {R"j([{"gpu":[],"win":" (Microsoft Corp)"}])j", "[]", " (Corp)", ""},
        {R"j({"gpu":null,"mb":" Gigabyte B550 "})j", "[]", "", "Gigabyte B550"},
    };
    for (const auto& c : casos) {
        // Without this, each later row would get the facts kept from the first one.
        backend::detalhe::esquecer_estado_sistema();
        responder(c.saida);
        const Json info = info_sistema();
        EXPECT_EQ(info["cpu"], "") << c.saida;
        EXPECT_EQ(info["gpu"], Json::parse(c.gpu)) << c.saida;
        EXPECT_EQ(info["windows"], c.windows) << c.saida;
        EXPECT_EQ(info["placa_mae"], c.placa_mae) << c.saida;
    }
}

TEST_F(InfoSistema, WithoutPowerShellTheRestStaysAndNothingIsRetried) {
    // An unknown number of physical cores is given as 0. No reply is set for PowerShell, so its
    // fields stay blank while those from the platform are filled in.
    sis.fisicos.reset();
    const Json esperado = Json::parse(R"j({"pc": "PC-JOGO", "cpu": "", "gpu": [], "windows": "", "placa_mae": "",
        "nucleos": 0, "threads": 8, "ram_total": 17179869184, "admin": false})j");
    EXPECT_EQ(info_sistema(), esperado);
    EXPECT_EQ(info_sistema(), esperado);
    // The failed run is remembered like a good one, so the second call does not start PowerShell
    // again.
    EXPECT_EQ(f.fakes.executor.chamadas().size(), 1u);
}

class InfoSistemaForaDoWindows : public ComEstadoLimpo {
protected:
    InfoSistemaForaDoWindows() : ComEstadoLimpo(false) {}
};

TEST_F(InfoSistemaForaDoWindows, FactsComeFromThePlatform) {
    sis.logicos.reset();
    Json info = info_sistema();
    EXPECT_EQ(info["cpu"], "Processador de teste");
    EXPECT_EQ(info["windows"], "Linux de teste");
    EXPECT_EQ(info["gpu"], Json::array());
    EXPECT_EQ(info["threads"], 0);
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());

    // The facts are kept outside Windows too, so they must be forgotten before the changed name
    // can show. With no processor name, the architecture stands in for it.
    backend::detalhe::esquecer_estado_sistema();
    sis.cpu_nome.clear();
    EXPECT_EQ(info_sistema()["cpu"], "x86_64");
}

}  // namespace
