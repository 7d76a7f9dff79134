// The program's entry.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "backend/fundo.hpp"
#include "main/inicio.hpp"

int main() {
    const int codigo = korvana::iniciar_programa(std::cout, std::cerr);
    // A background thread that did not stop in time (stuck in a system call)
    // must not run while the program's objects are destroyed: end without that.
    if (backend::threads_em_fundo() > 0) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(codigo);
    }
    return codigo;
}
