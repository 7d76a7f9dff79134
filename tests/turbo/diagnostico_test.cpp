// The frame-time tool's copy, GPU readings and the display's refresh rate.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/texto.hpp"
#include "turbo/gpu.hpp"
#include "turbo/monitor.hpp"
#include "turbo/presentmon.hpp"

namespace {

namespace fs = std::filesystem;

// ofstream does not create missing folders, hence the first step. The content is a single letter,
// so the searches tested here can go only by a file's name and place.
void criar(const fs::path& arquivo) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo) << "x";
}

// ---- the tool's copy ----

TEST(Versoes, ComparadasPeloNumeroDeCadaParte) {
    // The result is a sign. Parts compare as numbers, so 1.10.0 comes after 1.9.0, and a missing
    // part counts as zero: 2.0 equals 2.0.0, but 2.0.1 is above 2.0.
    struct Caso {
        const char *a, *b;
        int esperado;
    } casos[] = {
        {"1.10.0", "1.9.0", 1}, {"1.9.0", "1.10.0", -1}, {"2.0", "2.0.0", 0}, {"2.0.1", "2.0", 1},
        {"10", "9.99", 1},      {"1.2.3", "1.2.3", 0},   {"0.0.1", "0", 1},
    };
    for (const auto& c : casos) EXPECT_EQ(turbo::comparar_versoes(c.a, c.b), c.esperado) << c.a << " x " << c.b;
}

TEST(CopiaPresentMon, QualquerPresentMonExePelaVersaoNoNome) {
    apoio::ComFakes f;
    const auto bin = turbo::PASTA_BIN();
    EXPECT_EQ(turbo::presentmon_caminho(), "");  // no folder yet

    // These stay in the folder for the steps below. Three carry 9.0.0, above every version added
    // later, so accepting one by mistake would also spoil the later answers.
    criar(bin / "PresentMon-1.10.0-x64.exe.tmp");  // a download cut short
    criar(bin / "Outro-9.0.0.exe");
    criar(bin / "XPresentMon-9.0.0.exe");
    fs::create_directories(bin / "PresentMon-9.0.0-x64.exe");  // a folder, not a program
    EXPECT_EQ(turbo::presentmon_caminho(), "");

    // Each step adds a copy that comes before or after those already there.
    const std::vector<std::pair<const char*, const char*>> passos = {
        {"PresentMon.exe", "PresentMon.exe"},                          // no version: the only one
        {"PresentMonCopia.exe", "PresentMonCopia.exe"},                // no version either: by name
        {"PresentMon64-1.5.2.exe", "PresentMon64-1.5.2.exe"},          // a version beats none
        {"PresentMon-1.9.0-x64.exe", "PresentMon-1.9.0-x64.exe"},
        {"presentmon-1.10.0-X64.EXE", "presentmon-1.10.0-X64.EXE"},    // by number, not by text
        {"PresentMon-1.2.0-x86.exe", "presentmon-1.10.0-X64.EXE"},
        {"PresentMon_2.0.exe", "PresentMon_2.0.exe"},
    };
    // Files pile up, so each answer is the best of the copies so far. PresentMon64-1.5.2 losing to
    // 1.9.0 shows that the 64 is not read as a version.
    for (const auto& [novo, esperado] : passos) {
        criar(bin / novo);
        EXPECT_EQ(turbo::presentmon_caminho(), plataforma::utf8(bin / esperado)) << novo;
    }
}

// ---- GPU ----

TEST(LeituraGpu, UmaLinhaDoNvidiaSmi) {
    // Fields follow the query's order, and the name is everything after the fifth comma. Decimals
    // are cut, 45.7 to 45, and exponents read, 1.83e3 to 1830. One unreadable number becomes null
    // on its own, but with neither use nor temperature, or with no name, the whole reading is
    // null. The first line that is not blank is the one read, so a second card is ignored.
    struct Caso {
        const char* saida;
        const char* esperado;
    } casos[] = {
        {"45, 61, 1830, 2048, 8192, NVIDIA GeForce RTX 3060\n",
         R"({"uso": 45, "temp": 61, "clock": 1830, "vram_usada": 2048, "vram_total": 8192, "nome": "NVIDIA GeForce RTX 3060"})"},
        {"45.7, 61.2, 1.83e3, [N/A], 8192, GPU, com, virgulas",
         R"({"uso": 45, "temp": 61, "clock": 1830, "vram_usada": null, "vram_total": 8192, "nome": "GPU, com, virgulas"})"},
        {"[N/A], 70, 1, 2, 3, A", R"({"uso": null, "temp": 70, "clock": 1, "vram_usada": 2, "vram_total": 3, "nome": "A"})"},
        {"\n\n  12, 40, 1, 2, 3, Primeira\n99, 99, 9, 9, 9, Segunda\n",
         R"({"uso": 12, "temp": 40, "clock": 1, "vram_usada": 2, "vram_total": 3, "nome": "Primeira"})"},
        {"[N/A], [N/A], 1830, 2048, 8192, Sem leitura", "null"},
        {"45, 61, 1830, 2048, 8192", "null"},
        {"   \n", "null"},
        {"nan, inf, 1, 2, 3, X", "null"},
    };
    for (const auto& c : casos) EXPECT_EQ(turbo::ler_gpu(c.saida), Json::parse(c.esperado)) << c.saida;
}

TEST(NvidiaSmi, LugaresFixosAntesDoCaminhoDeBuscaESoExe) {
    apoio::ComFakes f;
    const fs::path raiz = f.appdata / "Windows";
    const fs::path planted = f.appdata / "planted";
    f.fakes.ambiente.variaveis["SystemRoot"] = plataforma::utf8(raiz);
    f.fakes.ambiente.variaveis["PATH"] = plataforma::utf8(planted) + ";" + plataforma::utf8(f.appdata / "outra");
    // Neither PATH folder exists yet: missing places are passed over, and no program means a null
    // reading. From here each accepted file outranks those before it, which proves the order one
    // step at a time.
    EXPECT_EQ(turbo::nvidia_smi(), std::nullopt);
    EXPECT_TRUE(turbo::gpu_info().is_null());

    criar(planted / "nvidia-smi.bat");  // not a program we run
    EXPECT_EQ(turbo::nvidia_smi(), std::nullopt);
    criar(planted / "nvidia-smi.exe");
    EXPECT_EQ(turbo::nvidia_smi(), plataforma::utf8(planted / "nvidia-smi.exe"));

    const fs::path loja = raiz / "System32" / "DriverStore" / "FileRepository";
    // In the driver store the folder's name decides: outro_driver is passed over and the PATH copy
    // still wins, while NVDM.inf_amd64_1 below is taken.
    criar(loja / "outro_driver" / "nvidia-smi.exe");
    EXPECT_EQ(turbo::nvidia_smi(), plataforma::utf8(planted / "nvidia-smi.exe"));
    criar(loja / "NVDM.inf_amd64_1" / "nvidia-smi.exe");
    EXPECT_EQ(turbo::nvidia_smi(), plataforma::utf8(loja / "NVDM.inf_amd64_1" / "nvidia-smi.exe"));
    criar(raiz / "Sysnative" / "nvidia-smi.exe");
    EXPECT_EQ(turbo::nvidia_smi(), plataforma::utf8(raiz / "Sysnative" / "nvidia-smi.exe"));
    criar(raiz / "System32" / "nvidia-smi.exe");
    EXPECT_EQ(turbo::nvidia_smi(), plataforma::utf8(raiz / "System32" / "nvidia-smi.exe"));
}

TEST(NvidiaSmi, UmaConsultaDeCincoSegundosEFalhaViraNulo) {
    apoio::ComFakes f;
    const fs::path raiz = f.appdata / "Windows";
    f.fakes.ambiente.variaveis["SystemRoot"] = plataforma::utf8(raiz);
    const std::string smi = plataforma::utf8(raiz / "System32" / "nvidia-smi.exe");
    criar(smi);
    // The parser depends on these arguments: the field order is the one it reads, noheader keeps
    // the first line a reading, and nounits leaves bare numbers.
    const std::vector<std::string> consulta = {
        smi, "--query-gpu=utilization.gpu,temperature.gpu,clocks.gr,memory.used,memory.total,name",
        "--format=csv,noheader,nounits"};
    f.fakes.executor.responder(consulta, 0, "30, 55, 1500, 1000, 6144, GTX\r\n");
    EXPECT_EQ(turbo::gpu_info()["temp"], 55);
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::milliseconds(5000));

    // The same good text with exit code 9, so the null can come only from the code.
    f.fakes.executor.responder(consulta, 9, "30, 55, 1500, 1000, 6144, GTX\n");
    EXPECT_TRUE(turbo::gpu_info().is_null());
}

// ---- refresh rate ----

TEST(FrequenciaTela, AMaiorNaResolucaoAtualNuncaAbaixoDaAtual) {
    using plataforma::ModoTela;
    // Modes of another resolution do not count: 240 at 1920x1080 leaves 144 as the best for
    // 2560x1440. With no matching mode, or a list that stops at 144 while the screen runs at 165,
    // the current rate is the maximum.
    struct Caso {
        ModoTela atual;
        std::vector<ModoTela> modos;
        const char* esperado;
    } casos[] = {
        {{2560, 1440, 60}, {{2560, 1440, 60}, {2560, 1440, 144}, {2560, 1440, 120}, {1920, 1080, 240}},
         R"({"atual": 60, "maxima": 144, "resolucao": "2560x1440"})"},
        {{1920, 1080, 60}, {{1280, 720, 240}}, R"({"atual": 60, "maxima": 60, "resolucao": "1920x1080"})"},
        {{1920, 1080, 165}, {{1920, 1080, 144}}, R"({"atual": 165, "maxima": 165, "resolucao": "1920x1080"})"},
        {{1920, 1080, 75}, {}, R"({"atual": 75, "maxima": 75, "resolucao": "1920x1080"})"},
    };
    for (const auto& c : casos) {
        apoio::ComFakes f;
        f.fakes.sistema.tela_atual = c.atual;
        f.fakes.sistema.telas = c.modos;
        EXPECT_EQ(turbo::monitor_hz(), Json::parse(c.esperado));
    }

    apoio::ComFakes sem_modo;
    EXPECT_TRUE(turbo::monitor_hz().is_null());
    // A current mode is set here, so this null comes from the fakes built with false, not from a
    // missing mode as above.
    apoio::ComFakes fora(false);
    fora.fakes.sistema.tela_atual = ModoTela{1920, 1080, 60};
    EXPECT_TRUE(turbo::monitor_hz().is_null());
}

}  // namespace
