#pragma once
// A failed system call, told with its error number and the system's text.
#include <cerrno>
#include <cstring>
#include <string>

#include "plataforma/erro.hpp"

namespace plataforma {

[[noreturn]] inline void falhar(int e, const std::string& alvo) {
    throw ErroSistema(e, "[Errno " + std::to_string(e) + "] " + std::strerror(e) + ": '" + alvo + "'",
                      e == EACCES || e == EPERM);
}

}  // namespace plataforma
