#pragma once
// Helpers shared by the cover files of this module.
#include <filesystem>
#include <string>
#include <string_view>

namespace backend::capas {

// Largest picture accepted as a cover: 15 MiB.
inline constexpr std::size_t LIMITE_IMAGEM = 15u * 1024 * 1024;

// The covers folder path of a game's custom cover, without its extension:
// the id with every character other than a letter, digit, "_" or "-" made
// "_", and a short digest of the exact id, so that ids that differ only in
// such characters keep files of their own.
std::filesystem::path base_capa(const std::string& jogo_id);

// Writes `bytes` to a temporary file beside `destino` and renames it into
// place, so a failed write leaves the earlier file as it was.
void gravar_arquivo(const std::filesystem::path& destino, std::string_view bytes);

// The key's protected form as stored in the settings (Base64). Throws when
// the system refuses to protect it.
std::string proteger_chave(const std::string& chave);

// Whether a key may go into a request header.
bool chave_aceitavel(std::string_view chave);

}  // namespace backend::capas
