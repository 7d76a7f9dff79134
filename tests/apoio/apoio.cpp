#include "apoio/apoio.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "backend/modulo.hpp"
#include "plataforma/texto.hpp"

namespace apoio {

PastaTemporaria::PastaTemporaria() {
    static std::atomic<unsigned> contador{0};
    std::random_device rd;
    const auto unico = std::to_string(rd()) + "-" + std::to_string(contador++);
    caminho_ = std::filesystem::temp_directory_path() / ("korvana-teste-" + unico);
    std::filesystem::create_directories(caminho_);
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ignorado;
    std::filesystem::remove_all(caminho_, ignorado);
}

ComFakes::ComFakes(bool windows, bool com_registro) {
    fakes.ambiente.variaveis["APPDATA"] = plataforma::utf8(appdata.caminho());
    fakes.ambiente.pessoal = appdata.caminho() / "pessoal";
    plataforma::instalar(fakes.plataforma(windows, com_registro));
    backend::preparar();
}

ComFakes::~ComFakes() {
    plataforma::instalar(plataforma::nativa());
    backend::preparar();
}

void escrever(const std::filesystem::path& arquivo, const std::string& bytes) {
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream(arquivo, std::ios::binary) << bytes;
}

std::string ler(const std::filesystem::path& arquivo) {
    std::ifstream f(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace apoio
