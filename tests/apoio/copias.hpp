#pragma once
// Real processes to end: copies of this very test program under a name of
// their own, each asleep in a test that runs only when asked for by name.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/executor.hpp"

namespace apoio {

// This test program run again on one test alone, by full name (tests named
// DISABLED_ included), with `extras` after the test options. In the copy,
// `argumentos_extras` gives them back.
plataforma::Execucao rodar_este_teste(const std::string& teste, const std::vector<std::string>& extras,
                                      std::chrono::milliseconds tempo);
// The same, left running, its standard output read line by line.
std::shared_ptr<plataforma::ProcessoFluxo> iniciar_este_teste(const std::string& teste,
                                                              const std::vector<std::string>& extras);
const std::vector<std::string>& argumentos_extras();

namespace detalhe {
void guardar_argumentos(std::vector<std::string> argumentos);
}

class CopiasDormindo {
public:
    // The copy lies beside the test program (where its libraries are), named
    // `prefixo` and a random number.
    explicit CopiasDormindo(const std::string& prefixo);
    ~CopiasDormindo();  // ends what still runs, removes the copy
    CopiasDormindo(const CopiasDormindo&) = delete;
    CopiasDormindo& operator=(const CopiasDormindo&) = delete;

    // The name the process list shows for the copies.
    const std::string& nome() const { return nome_; }

    // Starts `n` sleeping copies and returns once all of them are listed.
    void iniciar(int n);

    // The pids of the copies now listed under the name.
    std::vector<std::uint32_t> pids() const;

    // Whether every started copy has ended within `tempo`.
    bool terminaram(std::chrono::milliseconds tempo) const;

    // Runs the copy in the foreground on one test of its own, by full name.
    plataforma::Execucao rodar_teste(const std::string& teste) const;

private:
    std::filesystem::path arquivo_;
    std::string nome_;
    std::vector<std::thread> threads_;
    std::atomic<int> ativas_{0};
};

}  // namespace apoio
