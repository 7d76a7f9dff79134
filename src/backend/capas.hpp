#pragma once
// Cover art for the game library: the user's own covers, covers supplied
// beside the program, the Steam store, SteamGridDB and Wikipedia, and the
// icons of game executables, with a cache of name searches in the settings.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// ---- where things are ----

// The outside services, by base address. Tests point them at loopback servers.
struct ServicosCapas {
    std::string loja = "https://store.steampowered.com";           // store search
    std::string imagens = "https://cdn.cloudflare.steamstatic.com";  // Steam library images
    std::string sgdb = "https://www.steamgriddb.com/api/v2";
    std::string wiki_pt = "https://pt.wikipedia.org";
    std::string wiki_en = "https://en.wikipedia.org";
    std::string ca_pem;  // certificates trusted in place of the system's (tests)
};
void definir_servicos_capas(ServicosCapas servicos);
ServicosCapas servicos_capas();

// The per-user covers folder: custom covers and executable icons.
std::filesystem::path PASTA_CAPAS();
// The read-only folder of covers supplied beside the program.
std::filesystem::path PASTA_CAPAS_APP();

// ---- names, supplied covers, known Steam covers ----

// Comparison key of a game name: lower case, then only a-z and 0-9 kept.
std::string _normalizar(std::string_view nome);

// Path of the cover supplied beside the program for this name, or "".
std::string capa_embutida(std::string_view nome);

// The Steam cover of a few well-known games by keyword, or "".
std::string capa_steam_conhecida(std::string_view nome);

// The Steam library cover of an app: 1200 x 1800 (`dupla`) or 600 x 900.
std::string url_capa_steam(unsigned long long app_id, bool dupla = true);

// ---- files ----

// The extension of a picture by its first bytes (".jpg", ".png", ".webp",
// ".gif"); nullopt for anything else.
std::optional<std::string> extensao_imagem(std::string_view bytes);

// The PNG with the icon of an executable, kept in the covers folder; "" when
// there is none (always "" off Windows).
std::string icone_do_exe(const std::string& caminho);

// Copies a picture into the covers folder as the game's custom cover.
// Throws when the file is not a picture or cannot be copied.
bool definir_capa(const std::string& jogo_id, const std::string& caminho_imagem);

// Forgets the game's custom cover (its file stays). True also when the game
// had none: only a failure to write the settings fails, and that throws.
bool remover_capa(const std::string& jogo_id);

// The game's custom cover from the settings' map, only when it lies in the
// covers folder and exists; "" otherwise.
std::string capa_personalizada(const Json& capas_personalizadas, const std::string& jogo_id);

// ---- SteamGridDB key ----

// The stored key, or "".
std::string chave_sgdb();

// Tests a key with the service and stores it protected; empty forgets it.
// {ok} or {ok: false, erro}.
Json salvar_chave_sgdb(const Json& chave);

// ---- network ----

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

// An answer whose status is not 2xx.
class ErroStatus : public std::runtime_error {
public:
    explicit ErroStatus(int status);
    int status() const { return status_; }

private:
    int status_;
};

// GET over HTTPS with the cover services' User-Agent (and `cabecalhos` over
// it), the body parsed as JSON. Throws ErroStatus, plataforma::ErroHttp, or
// std::runtime_error for a body that is not JSON.
Json _json_url(const std::string& url, const Cabecalhos& cabecalhos = {}, double timeout = 8);

// The cover of the Steam store game that matches the name; "" when the store
// has none; nullopt when asking the store failed.
std::optional<std::string> capa_na_steam(const std::string& nome);

// Cover options of the three sources.
Json _capas_steam(const std::string& termo, std::size_t limite = 4);
Json _capas_wikipedia(const std::string& termo, std::size_t limite = 2);
Json _capas_sgdb(const std::string& termo, const std::string& chave, std::size_t limite = 8);

// The first SteamGridDB cover for the name; "" when none; nullopt without a key.
std::optional<std::string> capa_automatica_sgdb(const std::string& nome);

// {opcoes, tem_chave} for a search term (text or null).
Json buscar_capas(const Json& termo);

// Downloads a chosen option as the game's custom cover. {ok} or {ok: false, erro}.
Json baixar_capa(const std::string& jogo_id, const std::string& url, const std::string& reserva = "");

// Gives every game record a picture (in place) and returns the same list.
Json& completar_capas(Json& jogos);

}  // namespace backend
