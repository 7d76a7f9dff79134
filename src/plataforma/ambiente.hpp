#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

// The process's surroundings: environment variables, its own identity and
// files that must be replaced in one step.
class Ambiente {
public:
    virtual ~Ambiente() = default;

    virtual std::optional<std::string> variavel(const std::string& nome) = 0;
    virtual std::filesystem::path pasta_pessoal() = 0;
    virtual std::filesystem::path executavel() = 0;  // full path of this program
    // The folder of the system's own programs (System32 on Windows), as the
    // system itself tells it: never from the environment, which any program
    // of the user can set.
    virtual std::filesystem::path pasta_sistema() = 0;
    virtual std::uint32_t pid() = 0;
    // The session this process runs in: on Windows, that of one signed-in
    // user (Task Manager's "Session"); on Linux, the process session.
    // Throws ErroSistema.
    virtual std::uint32_t sessao() = 0;

    // The whole content of a file; nullopt when it cannot be opened or read.
    // Opened so that a replace of the file by another writer is never blocked.
    virtual std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo) = 0;

    // Writes `conteudo` to `temporario` (created or emptied), flushes it to the
    // disk, then renames it over `destino` in one step. Throws ErroSistema.
    virtual void substituir_arquivo(const std::filesystem::path& destino,
                                    const std::filesystem::path& temporario,
                                    std::string_view conteudo) = 0;

    // Whether the path itself is a link to elsewhere: a symbolic link or, on
    // Windows, any reparse point such as a junction. False when it is missing.
    virtual bool e_ligacao(const std::filesystem::path& caminho) = 0;

    // The size the file system records for the entry itself, a link not
    // followed (so a link's own size); nullopt when it cannot be read.
    virtual std::optional<std::uint64_t> tamanho_proprio(const std::filesystem::path& caminho) = 0;
};

// Wall-clock time and sleeping, so that tests can make time pass at will.
class Relogio {
public:
    virtual ~Relogio() = default;
    virtual double agora() = 0;  // seconds since 1970, fractional
    // Seconds from an arbitrary start that setting the clock never moves:
    // for measuring intervals.
    virtual double monotono() = 0;
    virtual void dormir(std::chrono::duration<double> tempo) = 0;
};

}  // namespace plataforma
