#pragma once
#include <chrono>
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
};

}  // namespace plataforma
