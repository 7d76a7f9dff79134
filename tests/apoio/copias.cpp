/*
 * Runs the test program again as a child process, either from its own file or from a renamed copy
 * beside it. A child is told which test to run by a gtest filter, and extra arguments may follow
 * for that test to read. CopiasDormindo uses a unique file name to find its sleeping processes in
 * the system's list. Each of them has a thread here that waits for it, and a shared count of those
 * threads tells when all have ended.
 */
#include "apoio/copias.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/texto.hpp"

namespace apoio {

namespace {
using namespace std::chrono_literals;

// What each sleeping copy runs; skipped in ordinary runs.
TEST(CopiaDormindo, DISABLED_Dormir) { std::this_thread::sleep_for(60s); }

std::vector<std::string> linha_da_copia(const std::filesystem::path& arquivo, const std::string& teste,
                                       const std::vector<std::string>& extras) {
    // Tests meant only for a child are named DISABLED_, so the filter alone would not run them.
    std::vector<std::string> argv = {plataforma::utf8(arquivo), "--gtest_also_run_disabled_tests",
                                     "--gtest_filter=" + teste};
    argv.insert(argv.end(), extras.begin(), extras.end());
    return argv;
}

plataforma::Execucao rodar_copia(const std::filesystem::path& arquivo, const std::string& teste,
                                 std::chrono::milliseconds tempo) {
    return plataforma::nativa().executor->executar(linha_da_copia(arquivo, teste, {}), tempo);
}

// A static local holds the one list that guardar_argumentos replaces and argumentos_extras reads.
std::vector<std::string>& extras_guardados() {
    static std::vector<std::string> a;
    return a;
}
}  // namespace

plataforma::Execucao rodar_este_teste(const std::string& teste, const std::vector<std::string>& extras,
                                      std::chrono::milliseconds tempo) {
    const auto& nativa = plataforma::nativa();
    return nativa.executor->executar(linha_da_copia(nativa.ambiente->executavel(), teste, extras), tempo);
}

std::shared_ptr<plataforma::ProcessoFluxo> iniciar_este_teste(const std::string& teste,
                                                              const std::vector<std::string>& extras) {
    const auto& nativa = plataforma::nativa();
    return nativa.executor->iniciar_fluxo(linha_da_copia(nativa.ambiente->executavel(), teste, extras));
}

const std::vector<std::string>& argumentos_extras() { return extras_guardados(); }

void detalhe::guardar_argumentos(std::vector<std::string> argumentos) { extras_guardados() = std::move(argumentos); }

CopiasDormindo::CopiasDormindo(const std::string& prefixo) {
    const auto& nativa = plataforma::nativa();
    const std::filesystem::path proprio = nativa.ambiente->executavel();
    std::random_device rd;
    // The random number keeps other runs' processes from being counted as this object's, since
    // pids() goes by file name alone.
    arquivo_ = proprio.parent_path() / (prefixo + std::to_string(rd() % 1000000) + proprio.extension().string());
    std::filesystem::copy_file(proprio, arquivo_, std::filesystem::copy_options::overwrite_existing);
    nome_ = plataforma::utf8(arquivo_.filename());
}

CopiasDormindo::~CopiasDormindo() {
    auto& sistema = *plataforma::nativa().sistema;
    // The list is read again in each round, to catch a copy that was still starting in the one
    // before. After 50 rounds, about 5 s of pauses, the joins wait for what is left.
    for (int tentativa = 0; tentativa < 50 && !terminaram(0ms); ++tentativa) {
        for (const auto pid : pids()) sistema.sinalizar(pid, plataforma::Sinal::matar);
        std::this_thread::sleep_for(100ms);
    }
    // The threads use this object's members and must end before it does. The file goes last,
    // because Windows does not delete a program that is running.
    for (auto& t : threads_) t.join();
    std::error_code ignorado;
    std::filesystem::remove(arquivo_, ignorado);
}

void CopiasDormindo::iniciar(int n) {
    const std::size_t antes = pids().size();
    for (int i = 0; i < n; ++i) {
        // Counted before the thread exists, so that terminaram() cannot see zero while a copy is
        // about to start.
        ++ativas_;
        threads_.emplace_back([this] {
            // Blocks until the copy ends. The 120 s limit is beyond the copy's own 60 s sleep, so
            // a copy left alone ends by itself.
            rodar_copia(arquivo_, "CopiaDormindo.DISABLED_Dormir", 120s);
            --ativas_;
        });
    }
    const auto limite = std::chrono::steady_clock::now() + 30s;
    // Waits until the new copies show in the process list, on top of those already there: with 2
    // running, iniciar(3) waits for 5. After 30 s it throws.
    while (pids().size() < antes + static_cast<std::size_t>(n)) {
        if (std::chrono::steady_clock::now() > limite) throw std::runtime_error("as cópias não apareceram: " + nome_);
        std::this_thread::sleep_for(20ms);
    }
}

std::vector<std::uint32_t> CopiasDormindo::pids() const {
    std::vector<std::uint32_t> ids;
    for (const auto& p : plataforma::nativa().sistema->nomes_processos())
        if (p.nome == nome_) ids.push_back(p.pid);
    return ids;
}

bool CopiasDormindo::terminaram(std::chrono::milliseconds tempo) const {
    const auto limite = std::chrono::steady_clock::now() + tempo;
    // Goes by the waiting threads, not the process list. A time of 0 checks once without sleeping.
    while (ativas_ > 0) {
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

plataforma::Execucao CopiasDormindo::rodar_teste(const std::string& teste) const {
    // Waits for the test to end, up to 60 s. This run is not counted in ativas_, but pids() lists
    // it while it lasts.
    return rodar_copia(arquivo_, teste, 60s);
}

}  // namespace apoio
