#pragma once
// Network probes: one ping through the system's own tool, and the default
// IPv4 route. Stateless, safe from any number of threads; failures come back
// as data (null, the empty route record), never as errors.
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/json.hpp"

namespace antilag {

// A host that may be handed to a tool: a dotted IPv4 address or a name of
// letters, digits, "." and "-", at most 253 characters, not starting with "-".
bool host_valido(std::string_view host);

// Round-trip time in ms of one echo request (0.5 for "<1ms"), or nullopt when
// no reply came. A host that is not `host_valido` runs nothing and gives
// nullopt. Returns within timeout_ms/1000 + 3 seconds.
std::optional<double> ping_uma_vez(const std::string& host, int timeout_ms = 1000);

// The reply time that a ping tool's output shows (Windows in Portuguese or
// English, iputils), or nullopt.
std::optional<double> ler_tempo_ping(const std::string& saida);

// {gateway, indice, nome} of the default IPv4 route with the smallest route
// plus interface metric; the empty record {"", null, ""} when none is known
// (always, off Windows). A next hop of "0.0.0.0" (an on-link route) is no
// router and reads as "".
Json gateway_e_interface();

}  // namespace antilag
