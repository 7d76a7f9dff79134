#pragma once
// The PC check-up: one look over the processor, memory, display, graphics
// adapters, a few Windows settings, the disks and the start-up programs, as a
// list of findings with a score. It only reads.
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/json.hpp"

namespace turbo {

// One finding: {grupo, titulo, status, texto, acao, acao_txt}. `status` is
// "ok", "info", "aviso" or "ruim"; `acao` and `acao_txt` are null together.
Json _item(const std::string& grupo, const std::string& titulo, const std::string& status, const std::string& texto,
           const std::optional<std::string>& acao = std::nullopt,
           const std::optional<std::string>& acao_txt = std::nullopt);

// The score of a list of findings: the mean weight of their statuses ("ok" and
// "info" 1, "aviso" 0.5, "ruim" 0) times 100, halves to the even neighbour.
int nota_checkup(const Json& itens);

// The power plan's name in what `powercfg /getactivescheme` prints: on the
// first line that has one, from its first "(" to its last ")" (a plan's own
// name may hold parentheses); empty when there is none.
std::string _nome_entre_parenteses(std::string_view texto);

// {nota, itens, nao_verificado}: the processor first, then memory, display,
// graphics adapters and their temperature, power plan, tweaks, disks, time
// since start and start-up programs. A check that could not run (off Windows,
// a query that failed or said nothing) adds no item but a {grupo, titulo,
// motivo} to `nao_verificado`, so the score weighs only what was checked.
// Fails as a whole when the system facts, the memory figures, the start time
// or the tweak catalogue cannot be read.
Json checkup();

}  // namespace turbo
