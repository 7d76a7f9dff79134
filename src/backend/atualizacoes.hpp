#pragma once
// Program updates through the Windows Package Manager (winget).
#include <optional>
#include <string>

#include "plataforma/json.hpp"

namespace backend {

// Whether a program named winget is found as the command interpreter finds one.
bool winget_disponivel();

// The items of winget's upgrade table, [{nome, id, atual, nova}] in table
// order, read at the header's column starts (names may hold blanks). None
// when the output holds no table this reader understands; an empty list when
// winget said that nothing needs an update.
std::optional<Json> ler_tabela_winget(const std::string& saida);

// {ok true, itens} or {ok false, erro "winget"} (winget missing, failing,
// or printing something other than its table or its "nothing to update").
Json programas_desatualizados();

// Opens a console that updates the package `pid`, or every package when
// `pid` is null or empty. A `pid` that is not a plain package id gives false
// and starts nothing.
bool atualizar_programa(const Json& pid = nullptr);

}  // namespace backend
