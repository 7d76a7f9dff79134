/*
 * Keeps the program's folder in one function-local static, built on first use and empty until
 * `definir_pasta` runs.
 */
#include "main/programa.hpp"

#include <utility>

namespace korvana {

namespace {
std::filesystem::path& pasta() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

const std::filesystem::path& PASTA() { return pasta(); }

void definir_pasta(std::filesystem::path p) { pasta() = std::move(p); }

}  // namespace korvana
