#pragma once
// The native facilities, one definition per system (linux/ or win32/).
#include "plataforma/plataforma.hpp"

namespace plataforma::nativo {

Executor& executor();
Registro* registro();  // null where the system has no registry
Shell& shell();
Ambiente& ambiente();
Relogio& relogio();
Sistema& sistema();
HospedeJanelas& janelas();
Http& http();
Rede& rede();
Cofre& cofre();
Icones& icones();
constexpr bool windows =
#ifdef _WIN32
    true;
#else
    false;
#endif

}  // namespace plataforma::nativo
