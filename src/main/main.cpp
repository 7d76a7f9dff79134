// The program's entry.
#include <iostream>

#include "main/inicio.hpp"

int main() { return korvana::iniciar_programa(std::cout, std::cerr); }
