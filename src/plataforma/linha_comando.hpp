#pragma once
// Shared by the process runners of every system.
#include <chrono>
#include <string>
#include <vector>

namespace plataforma {

// Throws std::invalid_argument when an argument holds a NUL character, which
// no command line or argument vector of a new process can carry.
void exigir_sem_nul(const std::vector<std::string>& argv);

// Joins an argument vector into one command line that the Microsoft C runtime
// splits back into the same vector. Throws as exigir_sem_nul does.
std::string juntar_linha_comando(const std::vector<std::string>& argv);

// The message of a child ended at its time-out, such as
// "O comando 'ping' passou do tempo limite de 2.5 s".
std::string mensagem_tempo_limite(const std::string& programa, std::chrono::milliseconds tempo_limite);

}  // namespace plataforma
