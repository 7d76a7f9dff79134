#include "backend/gravar.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"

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
}

}  // namespace backend
