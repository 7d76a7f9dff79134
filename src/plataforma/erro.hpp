#pragma once
#include <stdexcept>
#include <string>

namespace plataforma {

// An operating-system error: its number and the system's own message.
// `acesso_negado` lets callers tell a missing right from other failures.
class ErroSistema : public std::runtime_error {
public:
    ErroSistema(int codigo, std::string mensagem, bool acesso_negado = false)
        : std::runtime_error(mensagem), codigo_(codigo), acesso_negado_(acesso_negado) {}

    int codigo() const { return codigo_; }
    bool acesso_negado() const { return acesso_negado_; }

private:
    int codigo_;
    bool acesso_negado_;
};

}  // namespace plataforma
