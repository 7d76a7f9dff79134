/*
 * Finds nvidia-smi, runs it once per reading and turns the first line of its CSV answer into a
 * JSON object. In gpu_info a missing tool, a non-zero exit code or an unusable line each end in
 * null. The parser, ler_gpu, takes plain text and runs nothing. No path is cached, so the tool is
 * searched for again at each reading.
 */
#include "turbo/gpu.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace turbo {

namespace {

namespace fs = std::filesystem;

bool arquivo(const fs::path& p) {
    std::error_code erro;
    return fs::is_regular_file(p, erro);
}

// Gives candidates only; nvidia_smi takes the first that exists. Sysnative is the name under which
// a 32-bit process reaches the real System32.
std::vector<fs::path> fixos_windows() {
    auto& ambiente = *plataforma::atual().ambiente;
    const fs::path raiz = plataforma::caminho(ambiente.variavel("SystemRoot").value_or("C:\\Windows"));
    std::vector<fs::path> lista = {raiz / "System32" / "nvidia-smi.exe", raiz / "Sysnative" / "nvidia-smi.exe",
                                   plataforma::caminho("C:\\Program Files\\NVIDIA Corporation\\NVSMI\\nvidia-smi.exe")};
    std::error_code erro;
    // With an error code the iterator does not throw: a folder that cannot be opened skips the
    // loop, and a failed step ends it with the candidates found so far.
    fs::directory_iterator it(raiz / "System32" / "DriverStore" / "FileRepository", erro);
    for (; !erro && it != fs::directory_iterator(); it.increment(erro))
        if (backend::minusculas_ascii(plataforma::utf8(it->path().filename())).starts_with("nv"))
            lista.push_back(it->path() / "nvidia-smi.exe");
    return lista;
}

std::optional<fs::path> no_caminho_de_busca(bool windows) {
    const auto path = plataforma::atual().ambiente->variavel("PATH");
    if (!path) return std::nullopt;
    const char separador = windows ? ';' : ':';
    const std::string nome = windows ? "nvidia-smi.exe" : "nvidia-smi";
    std::size_t inicio = 0;
    for (;;) {
        const auto fim = path->find(separador, inicio);
        const std::string pasta = path->substr(inicio, fim - inicio);
        // An empty entry would mean the current folder: never searched.
        if (!pasta.empty() && plataforma::caminho(pasta).is_absolute())
            if (const fs::path p = plataforma::caminho(pasta) / nome; arquivo(p)) return p;
        if (fim == std::string::npos) return std::nullopt;
        inicio = fim + 1;
    }
}

std::optional<long long> inteiro_csv(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    double x = 0;
    const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), x);
    // from_chars accepts "inf" and "nan", hence isfinite; stopping short of the end refuses text
    // such as "45 C".
    if (v.empty() || erro != std::errc() || fim != v.data() + v.size() || !std::isfinite(x)) return std::nullopt;
    // Just under 2^63, about 9.22e18, beyond which the cast to long long is undefined. The
    // fraction is dropped, so 45.9 gives 45.
    if (std::fabs(x) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(x));
}

}  // namespace

std::optional<std::string> nvidia_smi() {
    const bool windows = backend::WINDOWS();
    std::vector<fs::path> fixos = windows ? fixos_windows() : std::vector<fs::path>{"/usr/bin/nvidia-smi"};
    for (const auto& p : fixos)
        if (arquivo(p)) return plataforma::utf8(p);
    if (const auto p = no_caminho_de_busca(windows)) return plataforma::utf8(*p);
    return std::nullopt;
}

Json ler_gpu(const std::string& saida) {
    const std::string texto = backend::aparar(saida);
    if (texto.empty()) return nullptr;
    const std::string linha = texto.substr(0, texto.find('\n'));
    std::vector<std::string> f;
    std::size_t inicio = 0;
    // Each of the five numbers must be followed by a comma, so "40, 61, 1905, 2048, 8192" without
    // a name yields four fields and null.
    while (f.size() < 5) {
        const auto virgula = linha.find(',', inicio);
        if (virgula == std::string::npos) break;
        f.push_back(backend::aparar(linha.substr(inicio, virgula - inicio)));
        inicio = virgula + 1;
    }
    if (f.size() < 5) return nullptr;
    f.push_back(backend::aparar(linha.substr(inicio)));  // the name keeps its commas
    Json leitura = Json::object();
    const char* chaves[] = {"uso", "temp", "clock", "vram_usada", "vram_total"};
    for (int i = 0; i < 5; ++i) {
        const auto n = inteiro_csv(f[i]);
        leitura[chaves[i]] = n ? Json(*n) : Json(nullptr);
    }
    if (leitura["uso"].is_null() && leitura["temp"].is_null()) return nullptr;
    leitura["nome"] = f[5];
    return leitura;
}

Json gpu_info() {
    const auto smi = nvidia_smi();
    if (!smi) return nullptr;
    // The query order must match `chaves` in ler_gpu, with the name last because it may hold
    // commas. nounits leaves bare numbers, which inteiro_csv requires.
    const auto [codigo, saida] = backend::rodar(
        {*smi, "--query-gpu=utilization.gpu,temperature.gpu,clocks.gr,memory.used,memory.total,name",
         "--format=csv,noheader,nounits"},
        5);
    if (codigo != 0) return nullptr;
    return ler_gpu(saida);
}

}  // namespace turbo
