#pragma once
// The backend's constants and module state, set up once when the program loads.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// The platform switch: true on Windows. Tests that install the fake platform
// with the switch on reach the Windows path of every service.
bool WINDOWS();

// Creation flag of every hidden child (CREATE_NO_WINDOW).
inline constexpr unsigned NO_WINDOW = 0x08000000;

// The per-user data folder and the settings file in it, worked out once at
// set-up from APPDATA (or the home folder); nothing is created then. Safe to
// ask for before `preparar`, from any thread: the first use works them out.
std::filesystem::path PASTA_DADOS();
std::filesystem::path ARQ_CONFIG();

// Processes that are never ended, never closed by game mode, never offered for
// high priority. Names are lower case.
extern const std::set<std::string> PROTEGIDOS;

// Whether a lower-case process name is one of PROTEGIDOS. The program runs as
// a native executable of its own, so no name of it is there: its other copies
// may be ended by name, and the calling process is spared by its id.
inline bool protegido(const std::string& minusculo) { return PROTEGIDOS.count(minusculo) > 0; }

extern const std::vector<std::string> FECHAR_NO_JOGO_PADRAO;

inline constexpr const char* PLANO_ALTO = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
inline constexpr const char* PLANO_MAXIMO = "e9a42b02-d5df-448d-aa00-03f14749eb61";

// Sets up the module: the data folder from the environment of the platform in
// force. Runs at start-up, and again in tests after they install a platform.
void preparar();

}  // namespace backend
