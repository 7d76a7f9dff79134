#pragma once
// The game launchers' own files, read and never written: Steam's library list
// and app manifests, Epic's installation manifests, Riot's client install file
// and product settings. Each scanner turns what it finds into game records.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/json.hpp"

namespace backend {

// Host of Steam's image service, which serves each app's library images.
inline constexpr const char* STEAM_IMAGENS = "cdn.cloudflare.steamstatic.com";
// The URI scheme that the Epic Games launcher registers for its links.
inline constexpr const char* EPIC_ESQUEMA = "com.epicgames.launcher";

// ---- Steam ----

// Every value of `chave` (any letter case, at any depth) in a Steam key-value
// text, in text order, as written between its quotes (escapes not decoded).
std::vector<std::string> _vdf_valores(const std::string& texto, const std::string& chave);

// The Steam folder from the first registry location that can be read
// (current user's SteamPath, then the machine's InstallPath); nullopt where
// neither can, or where there is no registry.
std::optional<std::string> _steam_pasta();

// The Steam folder first, then each library folder of its libraryfolders.vdf
// (doubled backslashes made single), each folder once: folders are compared
// with slashes unified and letter case ignored.
std::vector<std::string> _steam_bibliotecas(const std::string& steam);

// The app manifests (appmanifest_*.acf, any letter case) of one library
// folder, in the order the folder lists them; none when it cannot be listed.
std::vector<std::filesystem::path> _steam_manifestos(const std::string& biblioteca);

// What one app manifest says. `appid` and `nome` are the first values of their
// keys, or empty; `installdir` likewise.
struct ManifestoSteam {
    std::string appid;
    std::string nome;
    std::string installdir;
};

// The manifest's text read and its values taken; nullopt when it cannot be read.
std::optional<ManifestoSteam> _ler_manifesto_steam(const std::filesystem::path& arquivo);

// A Steam app id fit to go into a URI, URL or path: digits only.
bool _appid_valido(const std::string& appid);

// An install folder name fit to be joined to a path: one name, no separators,
// not "." or "..", no drive.
bool _installdir_valido(const std::string& installdir);

// Installed Steam games, libraries in list order; redistributables, Proton
// and apps whose id is not digits are left out. Empty when Steam is not found.
Json jogos_steam();

// ---- Epic ----

// Installed Epic games, from the launcher's manifests under ProgramData. A
// manifest that cannot be read, is not the expected shape or names an app id
// unfit for a URI is passed over.
Json jogos_epic();

// ---- Riot ----

// VALORANT and League of Legends when the Riot client and the product are
// installed; started through the client.
Json jogos_riot();

// The install folder that a product settings file names on its first
// "product_install_full_path:" line (quotes and blanks around it dropped), or
// empty. Read by plain scanning: any text, of any length.
std::string _riot_pasta_instalacao(std::string_view texto);

// ---- shared ----

// Two parts of a Windows path joined as the system joins them: an absolute
// second part replaces the first; one backslash goes between, unless the first
// already ends with a separator or is empty.
std::string _juntar_windows(const std::string& a, const std::string& b);

// The folder of ProgramData (C:\ProgramData where the variable is not set).
std::string _programdata();

}  // namespace backend
