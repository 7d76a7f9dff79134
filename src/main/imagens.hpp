#pragma once
// Pictures for the page: local image files as inline data ("data:image/...;
// base64,..."), so that the page never sees a file path.
#include <optional>
#include <string>

#include "plataforma/json.hpp"

namespace korvana {

// The media subtype by the file name alone: "png", "webp", "gif", else "jpeg".
std::string subtipo_imagem(const std::string& caminho);

// The file's inline image data. Throws plataforma::ErroSistema when the file
// cannot be opened or read.
std::string imagem_inline(const std::string& caminho);

// Game records in page form: `capa_local`, `icone_local` and
// `capa_reserva_local` removed, their readable files put as inline data under
// `capa`, `icone` and `capa_reserva`.
void jogos_para_pagina(Json& jogos);

}  // namespace korvana
