#pragma once
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

// One JSON type end to end: objects keep the order in which their keys were set.
using Json = nlohmann::ordered_json;

namespace plataforma {

// The deepest nesting of arrays and objects taken from outside text. Copying,
// comparing or printing a value recurses once per level, at some 150 bytes of
// stack a level in the optimised program and up to 3 KiB under the
// sanitizers, so a much deeper value overflows the stack of a thread (1 MiB on
// Windows). The files, tool outputs and replies that this program reads
// nest a few levels.
inline constexpr std::size_t PROFUNDIDADE_JSON = 128;

// Text from outside (files, tool outputs, service replies, page messages) as
// one JSON value: a discarded value when it is not JSON, or when it nests
// deeper than PROFUNDIDADE_JSON.
Json ler_json_externo(std::string_view texto);

}  // namespace plataforma
