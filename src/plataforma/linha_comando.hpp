#pragma once
// Shared by the process runners of every system.
#include <chrono>
#include <optional>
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

// Takes the next complete line out of `buffer` (without its LF or CR LF);
// once the stream has ended (`fim`), what is left is a last line. Nullopt
// when more bytes are needed, or at the end with nothing left.
std::optional<std::string> tirar_linha(std::string& buffer, bool fim);

}  // namespace plataforma
