#pragma once
// The one-click boost: game mode on, temporary files and the DNS cache
// cleaned, memory released, and a report of what was done.
#include "plataforma/json.hpp"

namespace turbo {

// {feito: lines in the order the steps ran, ram_livre_ganha: bytes of memory
// that came free (never below 0), ram_pct: memory in use at the end, in
// percent with one decimal}. Errors of the services it calls are not caught.
Json boost();

}  // namespace turbo
