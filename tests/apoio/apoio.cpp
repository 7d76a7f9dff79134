#include "apoio/apoio.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

#include "apoio/porta.hpp"
#include "backend/modo_jogo.hpp"
#include "backend/modulo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace apoio {

namespace {
std::filesystem::path& pasta_das_temporarias() {
    static std::filesystem::path pasta;
    return pasta;
}
}  // namespace

void pastas_temporarias_em(const std::filesystem::path& pasta) { pasta_das_temporarias() = pasta; }

PastaTemporaria::PastaTemporaria() {
    static std::atomic<unsigned> contador{0};
    std::random_device rd;
    const auto unico = std::to_string(rd()) + "-" + std::to_string(contador++);
    const auto& dentro = pasta_das_temporarias();
    caminho_ = (dentro.empty() ? std::filesystem::temp_directory_path() : dentro) / ("korvana-teste-" + unico);
    std::filesystem::create_directories(caminho_);
}

PastaTemporaria::~PastaTemporaria() {
    std::error_code ignorado;
    std::filesystem::remove_all(caminho_, ignorado);
}

bool ligar_pasta(const std::filesystem::path& alvo, const std::filesystem::path& ligacao) {
#ifdef _WIN32
    const auto& nativa = plataforma::nativa();
    auto feita = [&] { return nativa.ambiente->e_ligacao(ligacao) && std::filesystem::exists(ligacao); };
    nativa.executor->executar({"cmd", "/c", "mklink", "/J", plataforma::utf8(ligacao), plataforma::utf8(alvo)},
                              std::chrono::seconds(30));
    if (feita()) return true;
    CreateSymbolicLinkW(ligacao.c_str(), alvo.c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return feita();
#else
    std::error_code erro;
    std::filesystem::create_directory_symlink(alvo, ligacao, erro);
    return !erro;
#endif
}

ValoresPorChave registro_do_modo_jogo() {
    ValoresPorChave r;
    for (const char* c : {backend::REG_GAMEBAR, backend::REG_CAPTURA, backend::REG_DVR})
        r[c] = plataforma::atual().registro->valores(plataforma::Raiz::usuario_atual, c).value_or(ValoresPorChave::mapped_type{});
    return r;
}

ComFakes::ComFakes(bool windows, bool com_registro) {
    fakes.ambiente.variaveis["APPDATA"] = plataforma::utf8(appdata.caminho());
    fakes.ambiente.pessoal = appdata.caminho() / "pessoal";
    plataforma::instalar(fakes.plataforma(windows, com_registro));
    backend::preparar();
}

ComFakes::~ComFakes() {
    // Background work reaches the platform through the fakes: none may be
    // left when they go.
    if (!sem_fundo()) ADD_FAILURE() << "trabalho em fundo ainda rodando quando os fakes iam embora";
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
