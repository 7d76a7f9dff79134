/*
 * Asks the platform's shell about elevation and hands it targets to open; is_admin swallows
 * exceptions, while abrir lets them reach the caller.
 */
#include "backend/shell.hpp"

#include "backend/modulo.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

namespace backend {

bool is_admin() {
    try {
        return plataforma::atual().shell->is_admin();
    } catch (...) {
        return false;
    }
}

bool abrir(const std::string& alvo) {
    if (!WINDOWS()) return false;
    plataforma::atual().shell->abrir(alvo);
    return true;
}

}  // namespace backend
