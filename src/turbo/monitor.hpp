#pragma once
// The main display's refresh rate.
#include "plataforma/json.hpp"

namespace turbo {

// {atual, maxima, resolucao}: the current rate, the highest the display offers
// at its current width and height (never below the current one) and "WxH".
// Null off Windows or when the current mode cannot be read.
Json monitor_hz();

}  // namespace turbo
