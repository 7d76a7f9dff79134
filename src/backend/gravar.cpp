#include "backend/gravar.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace {

// A name part that no other running process has: a number drawn once from
// the system's randomness, the process id and the clock (ids alone repeat
// across namespaces), then a count.
std::string marca_unica() {
    static const std::string processo = [] {
        std::random_device rd;
        const auto agora = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        const std::uint64_t n = ((std::uint64_t{rd()} << 32) ^ rd()) ^ static_cast<std::uint64_t>(agora) ^
                                (std::uint64_t{plataforma::atual().ambiente->pid()} << 40);
        std::string hex;
        for (int i = 15; i >= 0; --i) hex += "0123456789abcdef"[(n >> (4 * i)) & 15];
        return hex;
    }();
    static std::atomic<std::uint64_t> contador{0};
    return processo + "-" + std::to_string(contador++);
}

// A temporary file that a save left when its process was ended in the middle
// is this much older than any save takes.
constexpr auto SOBRA_ANTIGA = std::chrono::hours(1);

// Whether `nome` is a temporary file of `destino` as this module names them:
// "<destino>.<16 hex digits>-<count>.tmp".
bool temporario_de(std::string_view nome, std::string_view destino) {
    if (!nome.starts_with(destino) || !nome.ends_with(".tmp")) return false;
    nome = nome.substr(destino.size(), nome.size() - destino.size() - 4);
    if (nome.size() < 19 || nome[0] != '.' || nome[17] != '-') return false;
    const auto hex = nome.substr(1, 16), conta = nome.substr(18);
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos &&
           conta.find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes the temporary files of `destino` that saves ended in the middle
// left behind; those of saves that may still run stay.
void varrer_sobras(const std::filesystem::path& destino) {
    const std::string nome = plataforma::utf8(destino.filename());
    const auto antes = std::filesystem::file_time_type::clock::now() - SOBRA_ANTIGA;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(destino.parent_path(), ec), fim; !ec && it != fim; it.increment(ec)) {
        if (!temporario_de(plataforma::utf8(it->path().filename()), nome)) continue;
        std::error_code ignorado;
        if (const auto quando = it->last_write_time(ignorado); !ignorado && quando < antes)
            std::filesystem::remove(it->path(), ignorado);
    }
}

}  // namespace

void gravar_arquivo(const std::filesystem::path& destino, std::string_view bytes) {
    std::filesystem::path temporario = destino;
    temporario += "." + marca_unica() + ".tmp";
    try {
        plataforma::atual().ambiente->substituir_arquivo(destino, temporario, bytes);
    } catch (...) {
        std::error_code ignorado;
        std::filesystem::remove(temporario, ignorado);
        throw;
    }
    varrer_sobras(destino);
}

}  // namespace backend
