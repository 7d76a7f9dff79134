#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace plataforma {

// What became of a child process. Either it started (and then ran out or
// overran its time-out) or it never started, with the system's message.
struct Execucao {
    bool iniciou = false;
    bool expirou = false;       // ended by us at the time-out
    int codigo = -1;            // exit status when it ran to the end
    std::string mensagem;       // why it did not start, or the time-out's text
    std::string saida;          // raw bytes of standard output
    std::string erros;          // raw bytes of standard error
};

// Runs a program with an argument vector, no shell in between, without a
// window, both output streams captured at once, bounded by a time-out.
class Executor {
public:
    virtual ~Executor() = default;
    virtual Execucao executar(const std::vector<std::string>& argv,
                              std::chrono::milliseconds tempo_limite) = 0;

    // Starts a program from a whole command line, taken as it is (the program
    // is found as the system finds the first word of a command line), and lets
    // it run on its own: not waited for, nothing redirected. With
    // `console_proprio` it gets a new visible console window. Returns its
    // process id; throws ErroSistema when it cannot start.
    virtual std::uint32_t iniciar_solto(const std::string& linha_comando, bool console_proprio) = 0;
};

}  // namespace plataforma
