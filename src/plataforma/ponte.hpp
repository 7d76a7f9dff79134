#pragma once
// The page side of the bridge, shared by every window host, and the checks a
// host makes on what a page sends. Pure text work, so it can be tested without
// a display. Only the transport differs between hosts: how the page posts a
// message and how an answer reaches it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plataforma::ponte {

// Name of the script message channel the page posts its calls to (WebKit).
inline constexpr const char* CANAL = "korvana";

enum class Transporte {
    webkit,    // posts to window.webkit.messageHandlers.korvana; answers through entrega()
    webview2,  // posts to window.chrome.webview; answers are resposta() posted as JSON
};

// The names a page may reach: those the object lists, less any that begins
// with an underscore.
std::set<std::string> alcancaveis(const std::vector<std::string>& metodos);

// Script run at document start: defines `window.api.<nome>(...args)`, each
// returning a Promise, and the receiving end through which the host settles
// it. With `arrastar`, pressing the page outside its controls posts the drag
// message, for hosts whose web view keeps the mouse from a frameless window.
std::string script(const std::set<std::string>& nomes, Transporte transporte, bool arrastar = false);

// One call as posted by a page: {"id": n, "metodo": "...", "args": [...]}.
// `recusa` is set when the call must fail without reaching the object
// (unknown name, arguments not a list).
struct Chamada {
    std::int64_t id = 0;
    std::string metodo;
    std::string argumentos;  // JSON array text
    std::optional<std::string> recusa;
};

// Nullopt when the message carries no usable id: nothing can be answered then.
std::optional<Chamada> ler_chamada(const std::string& mensagem, const std::set<std::string>& nomes);

// The message a page posts to be dragged with the mouse, and its test.
inline constexpr const char* MENSAGEM_ARRASTAR = R"({"arrastar":true})";
bool pede_arrasto(const std::string& mensagem);

// The answer to call `id`, as a JSON object text: {"id": n, "ok": bool,
// "texto": "..."}, `texto` being the JSON result when `ok`, else the message
// the page's call fails with.
std::string resposta(std::int64_t id, bool ok, const std::string& texto);

// Script that hands resposta() to the page's receiving end (WebKit).
std::string entrega(std::int64_t id, bool ok, const std::string& texto);

// Whether `uri` is a file inside `pasta` (an absolute, normalised folder).
bool dentro_da_pasta(const std::string& uri, const std::filesystem::path& pasta);

// Whether `uri` is a page of the secure virtual host `anfitriao` (a lower-case
// name) that stays inside the folder it maps: https, that exact host, no user
// or port, and a path that climbs out nowhere, plainly or percent-encoded.
bool dentro_do_anfitriao(const std::string& uri, const std::string& anfitriao);

// "https://<anfitriao>/<arquivo>", the file name percent-encoded.
std::string endereco_no_anfitriao(const std::string& anfitriao, const std::string& arquivo);

}  // namespace plataforma::ponte
