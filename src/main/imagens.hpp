#pragma once
// Pictures for the page: local image files as inline data ("data:image/...;
// base64,..."), so that the page never sees a file path.
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/json.hpp"

namespace korvana {

// The media subtype by the file name alone: "png", "webp", "gif", else "jpeg".
std::string subtipo_imagem(const std::string& caminho);

// "data:image/<subtipo>;base64," and the bytes in Base64.
std::string dados_em_linha(const std::string& subtipo, std::string_view bytes);

// The file's inline image data. Throws plataforma::ErroSistema when the file
// cannot be opened or read.
std::string imagem_inline(const std::string& caminho);

// Game records in page form: `capa_local`, `icone_local` and
// `capa_reserva_local` removed, their readable files put as inline data under
// `capa`, `icone` and `capa_reserva`.
void jogos_para_pagina(Json& jogos);

// ---- pictures at web addresses ----
// The page loads nothing from outside, so a picture at a web address reaches
// it as inline data too. Only https addresses are fetched (a redirect to
// plain http is refused), at most 15 MiB, and only bodies that begin as a
// PNG, JPEG, WebP or GIF picture; the subtype comes from those first bytes.
// What was fetched is kept in the covers folder under a digest of the
// address, so later calls make no request; failures are not kept.

// How long a call waits, in all, for the pictures it fetches.
inline constexpr std::chrono::milliseconds PRAZO_IMAGENS{10'000};

// How many pictures one call fetches at a time, each on a connection of its
// own: a first listing of a large library asks for hundreds.
inline constexpr std::size_t BAIXAS_JUNTAS = 8;

// The picture at `url` as inline data; nullopt when it cannot be had.
std::optional<std::string> imagem_da_web(const std::string& url);

// Many addresses, BAIXAS_JUNTAS at a time, all within `prazo`: inline data by
// address. An address missing from the result could not be
// had in time (it is asked again by a later call). `guardar` false keeps
// nothing new on disk (previews seen once, which would only pile up).
std::map<std::string, std::string> imagens_da_web(const std::vector<std::string>& urls,
                                                  std::chrono::milliseconds prazo = PRAZO_IMAGENS,
                                                  bool guardar = true);

// Records in page form: a `capa` that is not inline data becomes inline data
// of the picture at that address, or empty text when it cannot be had; such a
// record with no spare cover nor icon gets its program's icon when it has one.
void capas_da_web_para_pagina(Json& jogos, std::chrono::milliseconds prazo = PRAZO_IMAGENS);

}  // namespace korvana
