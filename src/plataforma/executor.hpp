#pragma once
#include <chrono>
#include <memory>
#include <optional>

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

// A child process left running, whose standard output is read line by line
// as it comes. Destroying the object ends a child still running.
class ProcessoFluxo {
public:
    virtual ~ProcessoFluxo() = default;
    // The next line of standard output, without its line ending (raw bytes);
    // nullopt once the stream has ended. Blocks until a line or the end comes.
    // One reader at a time.
    virtual std::optional<std::string> linha() = 0;
    // Whether the child has ended; never waits.
    virtual bool terminou() = 0;
    // Ends the child at once, without waiting for it; false when the system
    // refused (it had ended already, for one).
    virtual bool terminar() = 0;
};

// Runs a program with an argument vector, no shell in between, without a
// window, both output streams captured at once, bounded by a time-out.
class Executor {
public:
    virtual ~Executor() = default;
    virtual Execucao executar(const std::vector<std::string>& argv,
                              std::chrono::milliseconds tempo_limite) = 0;

    // Starts a program without a window and without a time-out; standard input
    // and standard error go to the null device. Throws ErroSistema with the
    // system's message when it cannot start.
    virtual std::shared_ptr<ProcessoFluxo> iniciar_fluxo(const std::vector<std::string>& argv) = 0;

    // Starts a program from a whole command line, taken as it is (the program
    // is found as the system finds the first word of a command line), and lets
    // it run on its own: not waited for, nothing redirected. With
    // `console_proprio` it gets a new visible console window. It runs in
    // `pasta` (this process's own working folder when empty). Returns its
    // process id; throws ErroSistema when it cannot start.
    virtual std::uint32_t iniciar_solto(const std::string& linha_comando, bool console_proprio,
                                        const std::string& pasta) = 0;
};

}  // namespace plataforma
