#pragma once
// The page side of the bridge and the checks the host makes on what a page
// sends. Pure text work, so it can be tested without a display.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plataforma::ponte {

// Name of the script message channel the page posts its calls to.
inline constexpr const char* CANAL = "korvana";

// The names a page may reach: those the object lists, less any that begins
// with an underscore.
std::set<std::string> alcancaveis(const std::vector<std::string>& metodos);

// Script run at document start: defines `window.api.<nome>(...args)`, each
// returning a Promise, and the function through which the host settles it.
std::string script(const std::set<std::string>& nomes);

// One call as posted by a page. `recusa` is set when the call must fail
// without reaching the object (unknown name, arguments not a list).
struct Chamada {
    std::int64_t id = 0;
    std::string metodo;
    std::string argumentos;  // JSON array text
    std::optional<std::string> recusa;
};

// Nullopt when the message carries no usable id: nothing can be answered then.
std::optional<Chamada> ler_chamada(const std::string& mensagem, const std::set<std::string>& nomes);

// Script that resolves (`ok`, `texto` being the JSON result) or rejects (with
// `new Error(texto)`) the page's pending call `id`.
std::string entrega(std::int64_t id, bool ok, const std::string& texto);

// Whether `uri` is a file inside `pasta` (an absolute, normalised folder).
bool dentro_da_pasta(const std::string& uri, const std::filesystem::path& pasta);

}  // namespace plataforma::ponte
