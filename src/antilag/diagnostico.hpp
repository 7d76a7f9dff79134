#pragma once
// Where the lag comes from, in words, from the statistics of the target and
// of the router.
#include "plataforma/json.hpp"

namespace antilag {

// {nivel, texto}: nivel is "info", "ruim", "medio" or "bom". `s` and `r` are
// statistics objects of MonitorLag (keys n, media, perda, jitter).
Json diagnosticar(const Json& s, const Json& r, bool tem_roteador);

}  // namespace antilag
