// Cleanup measuring and the two parsers of system care: folder walks, the
// winget upgrade table and smartctl reports.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "backend/atualizacoes.hpp"
#include "backend/limpeza.hpp"
#include "backend/smart.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;

// A temporary folder like a used one: 40 folders of 50 small files.
class Arvore {
public:
    // Every folder gets the same 50 files of 0, 10, 20 ... 490 bytes, so f0.tmp is empty. That is
    // 12,250 bytes a folder and 490,000 bytes over the 2,000 files. They sit one level down, in
    // "sub", so the walk has to recurse to find them.
    Arvore() {
        std::random_device rd;
        raiz_ = fs::temp_directory_path() / ("korvana-bench-" + std::to_string(rd()));
        for (int d = 0; d < 40; ++d) {
            const fs::path pasta = raiz_ / ("pasta" + std::to_string(d)) / "sub";
            fs::create_directories(pasta);
            for (int f = 0; f < 50; ++f) std::ofstream(pasta / ("f" + std::to_string(f) + ".tmp")) << std::string(f * 10, 'x');
        }
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Arvore() {
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }
    std::string caminho() const { return plataforma::utf8(raiz_); }

private:
    fs::path raiz_;
};

void BM_tamanho_pasta_2000_arquivos(benchmark::State& state) {
    // Built once, outside the timed loop, so writing the files is not measured.
    const Arvore arvore;
    for (auto _ : state) benchmark::DoNotOptimize(backend::tamanho_pasta(arvore.caminho()));
}
BENCHMARK(BM_tamanho_pasta_2000_arquivos)->Unit(benchmark::kMillisecond);

void BM_tabela_winget_200_linhas(benchmark::State& state) {
    std::string saida = "Name                                   Id                           Version       Available     Source\r\n"
                        "-------------------------------------------------------------------------------------------------------\r\n";
    // Names are padded to 39 bytes and ids to 29, the offsets at which the header puts Id (39) and
    // Version (39 + 29 = 68).
    for (int i = 0; i < 200; ++i) {
        std::string nome = "Programa número " + std::to_string(i);
        nome.resize(39, ' ');
        std::string id = "Editora.Programa" + std::to_string(i);
        id.resize(29, ' ');
        saida += nome + id + "1.0.0         2.0.0         winget\r\n";
    }
    // The closing count is text after the last row, not a package.
    saida += "200 upgrades available.\r\n";
    for (auto _ : state) benchmark::DoNotOptimize(backend::ler_tabela_winget(saida));
}
BENCHMARK(BM_tabela_winget_200_linhas)->Unit(benchmark::kMicrosecond);

void BM_analisar_smart_30_atributos(benchmark::State& state) {
    Json tabela = Json::array();
    // Ids run from 7 to 210 in steps of 7, so the modulo never wraps and no id repeats.
    for (int id = 1; id <= 30; ++id)
        tabela.push_back({{"id", id * 7 % 256}, {"name", "Attr_" + std::to_string(id)}, {"value", 100}, {"worst", 100},
                          {"thresh", 10}, {"raw", {{"value", id}, {"string", std::to_string(id)}}}});
    const Json relatorio = {{"model_name", "Disco"}, {"smart_status", {{"passed", true}}},
                            {"ata_smart_attributes", {{"table", tabela}}}};
    for (auto _ : state) benchmark::DoNotOptimize(backend::analisar_smart(relatorio));
}
BENCHMARK(BM_analisar_smart_30_atributos)->Unit(benchmark::kMicrosecond);

}  // namespace
