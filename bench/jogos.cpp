// The game library on a generated install: three Steam libraries holding 300
// app manifests and 50 Epic manifests, next to the floor of only reading
// those files' bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "backend/jogos.hpp"
#include "backend/lojas.hpp"
#include "backend/modulo.hpp"
#include "plataforma/fake/fakes.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode writes the line ends exactly as given. The temporary stream closes at the end of the
// statement, so the file is complete before anything reads it.
void escrever(const fs::path& arquivo, const std::string& conteudo) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << conteudo;
}

// A manifest the size of a real one (about 1 KB), its keys where Steam puts them.
std::string manifesto(int appid) {
    const std::string id = std::to_string(appid);
    std::string m = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"LauncherPath\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\\\\steam.exe\"\n"
                    "\t\"name\"\t\t\"Jogo Gerado " + id + "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Jogo " + id + "\"\n"
                    "\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"SizeOnDisk\"\t\t\"12345678901\"\n\t\"buildid\"\t\t\"12345678\"\n";
    // The six depots take appid + 1 to appid + 6. App ids are 10 apart, so no depot number equals
    // another game's id.
    m += "\t\"InstalledDepots\"\n\t{\n";
    for (int d = 1; d <= 6; ++d)
        m += "\t\t\"" + std::to_string(appid + d) + "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"1234567890123456789\"\n\t\t\t\"size\"\t\t\"987654321\"\n\t\t}\n";
    m += "\t}\n\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"brazilian\"\n\t}\n}\n";
    return m;
}

// An installed fake platform with its files on disk, for one benchmark at a time: the constructor
// replaces the process-wide platform and the destructor puts the native one back.
struct Biblioteca {
    // The random suffix keeps runs from sharing a folder.
    fs::path raiz = fs::temp_directory_path() / ("korvana-bench-jogos-" + std::to_string(std::random_device{}()));
    // Every file written, in order, so that the floor benchmark reads the same set.
    std::vector<fs::path> arquivos;
    plataforma::fake::Fakes fakes;

    Biblioteca() {
        const fs::path steam = raiz / "Steam", pd = raiz / "ProgramData";
        const std::vector<fs::path> libs = {steam, raiz / "D" / "SteamLibrary", raiz / "E" / "Jogos"};
        std::string vdf = "\"libraryfolders\"\n{\n";
        // Entries are numbered from 0, the Steam folder itself first. The other two libraries are
        // named only here, since the registry value below points at the Steam folder alone.
        for (std::size_t i = 0; i < libs.size(); ++i)
            vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + plataforma::utf8(libs[i]) + "\"\n\t}\n";
        vdf += "}\n";
        arquivos.push_back(steam / "steamapps" / "libraryfolders.vdf");
        escrever(arquivos.back(), vdf);
        // Ids go from 1000 to 3990, dealt out in turn (1000 to the first library, 1010 to the
        // second, 1020 to the third), which gives each library 100 manifests.
        for (int i = 0; i < 300; ++i) {
            const int appid = 1000 + i * 10;
            arquivos.push_back(libs[i % 3] / "steamapps" / ("appmanifest_" + std::to_string(appid) + ".acf"));
            escrever(arquivos.back(), manifesto(appid));
        }
        for (int i = 0; i < 50; ++i) {
            const std::string app = "App" + std::to_string(i);
            arquivos.push_back(pd / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests" / (app + ".item"));
            escrever(arquivos.back(), Json{{"FormatVersion", 0}, {"AppCategories", {"public", "games", "applications"}},
                                           {"CatalogNamespace", "ns" + std::to_string(i)}, {"CatalogItemId", "cat" + std::to_string(i)},
                                           {"AppName", app}, {"DisplayName", "Epic " + std::to_string(i)},
                                           {"InstallLocation", "D:\\Epic\\" + app}, {"LaunchExecutable", "Bin/Game.exe"},
                                           {"InstallSize", 123456789}}.dump(4));
        }
        // The variables point inside raiz, so the backend is given generated folders in place of
        // the user's own.
        fakes.ambiente.variaveis["APPDATA"] = plataforma::utf8(raiz / "AppData");
        fakes.ambiente.variaveis["ProgramData"] = plataforma::utf8(pd);
        fakes.registro.gravar(plataforma::Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath",
                              plataforma::ValorRegistro::texto(plataforma::utf8(steam)));
        // The fakes are filled before they are installed, and preparar() comes last so that it
        // runs against them and not the native platform.
        plataforma::instalar(fakes.plataforma(true, true));
        backend::preparar();
    }
    // The body runs before the members are destroyed, so the native platform is back in place
    // while fakes still exists. A failed removal is ignored.
    ~Biblioteca() {
        plataforma::instalar(plataforma::nativa());
        std::error_code e;
        fs::remove_all(raiz, e);
    }
};

void BM_listar_jogos(benchmark::State& state) {
    Biblioteca b;
    std::size_t n = 0;
    // Only the last listing's size is kept; 300 + 50 = 350 means that no generated game was
    // dropped.
    for (auto _ : state) n = backend::listar_jogos().size();
    state.counters["jogos"] = static_cast<double>(n);
}
BENCHMARK(BM_listar_jogos)->Unit(benchmark::kMillisecond);

// Each launcher on its own, to see where the time of the listing goes.
void BM_jogos_steam(benchmark::State& state) {
    // Setup is outside the loop, so neither writing the files nor preparar() is timed.
    Biblioteca b;
    for (auto _ : state) benchmark::DoNotOptimize(backend::jogos_steam());
}
BENCHMARK(BM_jogos_steam)->Unit(benchmark::kMillisecond);

void BM_jogos_epic(benchmark::State& state) {
    Biblioteca b;
    for (auto _ : state) benchmark::DoNotOptimize(backend::jogos_epic());
}
BENCHMARK(BM_jogos_epic)->Unit(benchmark::kMillisecond);

// The floor: the bytes of the same files, read and nothing more.
void BM_so_ler_os_arquivos(benchmark::State& state) {
    // Reads go through the installed platform's ler_arquivo, so the floor includes its cost. The
    // result is dereferenced unchecked, which relies on the constructor having written every path
    // in the list.
    Biblioteca b;
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& a : b.arquivos) bytes += plataforma::atual().ambiente->ler_arquivo(a)->size();
        benchmark::DoNotOptimize(bytes);
    }
    // 351 files: libraryfolders.vdf, 300 Steam manifests and 50 Epic ones.
    state.counters["arquivos"] = static_cast<double>(b.arquivos.size());
}
BENCHMARK(BM_so_ler_os_arquivos)->Unit(benchmark::kMillisecond);

}  // namespace
