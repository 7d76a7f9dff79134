#pragma once
// Cleanup: the temporary folders, the recycle bins and the DNS cache.
#include <cstdint>
#include <string>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// TEMP, TMP and, on Windows, the Windows Temp folder and Direct3D's shader
// cache: the ones that exist, each folder once whatever its spelling. A drive
// root, the user's profile, the Windows folder, the Program Files folders, or
// a folder holding any of them is never taken for a temporary folder.
std::vector<std::string> pastas_temp();

// Bytes held by every file below the folder; links to folders are not
// followed, unreadable parts are left out, a missing folder holds 0. Here and
// in limpar_pasta the window host's profile folder ("Korvana-WebView2", at any
// depth) is left out: the running page keeps its data there.
std::int64_t tamanho_pasta(const std::string& caminho);

// Deletes what it can of the folder's content (the folder stays) and returns
// the bytes freed. Files in use and subfolders that keep anything are not
// counted; links are removed, never followed, and count their own size.
std::int64_t limpar_pasta(const std::string& caminho);

// Bytes in the recycle bins of all drives; 0 off Windows or when unknown.
std::int64_t lixeira_tamanho();

// {temp: [{pasta, tamanho}], temp_total, lixeira}. Deletes nothing.
Json analisar_limpeza();

// Cleans what the flags select: {temp: bytes freed, lixeira: bytes in the bins
// just before they were emptied (0 when not emptied), dns: flushed}.
Json limpar(bool temp = true, bool lixeira = false, bool dns = false);

// Flushes the DNS client cache; true when ipconfig succeeded. False off Windows.
bool limpar_dns();

}  // namespace backend
