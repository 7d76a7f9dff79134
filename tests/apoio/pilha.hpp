#pragma once
// Work run on a thread with a stack of a chosen size, as small as the
// threads that Windows gives by default (1 MiB): a reader whose recursion
// grows with its input overflows it and ends the test program.
#include <cstddef>
#include <functional>

namespace apoio {

inline constexpr std::size_t PILHA_WINDOWS = 1024 * 1024;

// Runs `trabalho` on a new thread with a stack of `bytes` and waits for it;
// what it throws is thrown again here.
void numa_pilha_de(std::size_t bytes, const std::function<void()>& trabalho);

}  // namespace apoio
