#pragma once
// Files replaced whole: the new content goes to a temporary file of its own
// beside the destination and is renamed over it in one step.
#include <filesystem>
#include <string_view>

namespace backend {

// Writes `bytes` to `destino`: a reader finds the old content or the new one,
// never a part. Each call has a temporary file that no other call shares, in
// this process or another one, so that savers running at once never take each
// other's file. Throws on failure, leaving `destino` as it was and removing
// the temporary file. After a save, temporary files of `destino` over an hour
// old (left by a process ended in the middle of a save) are removed.
void gravar_arquivo(const std::filesystem::path& destino, std::string_view bytes);

}  // namespace backend
