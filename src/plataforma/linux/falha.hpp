#pragma once
// A failed system call, told as the Windows build tells its own: the error
// number and the system's text in Portuguese, naming what failed.
#include <cerrno>
#include <string>

#include "plataforma/erro.hpp"

namespace plataforma {

// "[Errno N] <text>", then ": '<alvo>'" when a target is given.
std::string mensagem_errno(int e, const std::string& alvo = {});

[[noreturn]] inline void falhar(int e, const std::string& alvo = {}) {
    throw ErroSistema(e, mensagem_errno(e, alvo), e == EACCES || e == EPERM);
}

}  // namespace plataforma
