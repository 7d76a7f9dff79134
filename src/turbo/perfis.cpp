/*
 * Builds, guesses and stores the launch profile of a game. Reading takes the stored profile, fills
 * in what is missing and, when it has no executable, looks for one: first the record's icon path,
 * then the Steam install folder for a Steam game or the record's own path for another. Saving
 * checks the executable path first, then changes the registry values and the stored profile within
 * one settings update. Both directions use exe_aceitavel as their gate for paths.
 */
#include "turbo/perfis.hpp"

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "backend/config.hpp"
#include "backend/lojas.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "backend/verdade.hpp"
#include "plataforma/registro.hpp"
#include "plataforma/texto.hpp"
#include "turbo/acesso.hpp"

namespace turbo {

namespace fs = std::filesystem;

namespace {

using plataforma::Raiz;

constexpr const char* GPU_ALTA = "GpuPreference=2;";
constexpr const char* SEM_OTIMIZACAO = "~ DISABLEDXMAXIMIZEDWINDOWEDMODE";
// The members perfil_salvar copies into the settings. A new one also needs its default in
// perfil_ler.
constexpr std::array<const char*, 5> MEMBROS = {"modo_jogo", "prioridade", "gpu_alta", "sem_otimizacao_tela_cheia", "exe"};
// Parts of program names that are never the game itself.
constexpr std::array<const char*, 11> RUINS = {"unins", "crash", "report", "setup", "redist", "vc_",
                                               "dxsetup", "launcher", "helper", "easyanticheat", "be_service"};

// Missing, not text and empty all come back as "", so callers need a single test for "no value".
std::string texto(const Json& j, const char* chave) {
    if (!j.is_object() || !j.contains(chave) || !j[chave].is_string()) return "";
    return j[chave].get<std::string>();
}

bool termina_em_exe(const std::string& s) { return backend::minusculas_unicode(s).ends_with(".exe"); }

// A path that can name an executable in the registry: a whole path from a
// drive, a network share or this system's root, ending in ".exe".
bool exe_aceitavel(const std::string& exe) {
    if (!termina_em_exe(exe) || !backend::codigos_utf8(exe)) return false;
    for (unsigned char c : exe)
        if (c < 0x20) return false;
    // The separator after the colon is required: "C:\game.exe" passes, while "C:game.exe", which
    // depends on the drive's current folder, does not. Testing the letters by hand accepts drive
    // paths even where the system's own path rules would not call them absolute.
    const bool unidade = exe.size() > 3 && std::isalpha(static_cast<unsigned char>(exe[0])) && exe[1] == ':' &&
                         (exe[2] == '\\' || exe[2] == '/');
    const bool rede = exe.starts_with("\\\\");
    return unidade || rede || plataforma::caminho(exe).is_absolute();
}

// One per-user executable setting: written when on, deleted when off. A
// failure is not reported: the profile is stored all the same.
void definir(const char* chave, const std::string& exe, bool ligar, const char* dados) {
    _gravar(Raiz::usuario_atual, chave, exe, ligar ? Json(dados) : Json(), "sz");
}

bool existe(const fs::path& p, bool pasta) {
    // The error_code overloads do not throw, so a path that cannot be examined counts as absent.
    std::error_code e;
    return pasta ? fs::is_directory(p, e) : fs::exists(p, e);
}

// The folders `nivel` levels below `base` (0: the folder itself).
std::vector<fs::path> pastas_abaixo(const fs::path& base, int nivel) {
    std::vector<fs::path> atuais = {base};
    // Each pass replaces the list with the subfolders of its folders, so the result holds one
    // depth only, without the levels above it. A folder that cannot be opened adds nothing and the
    // others still count.
    for (int n = 0; n < nivel; ++n) {
        std::vector<fs::path> proximas;
        for (const auto& pasta : atuais) {
            std::error_code e;
            for (fs::directory_iterator it(pasta, e), fim; !e && it != fim; it.increment(e))
                if (it->is_directory(e)) proximas.push_back(it->path());
        }
        atuais = std::move(proximas);
    }
    return atuais;
}

}  // namespace

std::string pasta_steam(const std::string& appid) {
    // The id becomes part of a file name below, so it is checked before any path is built from it.
    if (!backend::_appid_valido(appid)) return "";
    std::string steam;
    // The per-user entry comes first; the machine-wide one is read only when that is missing, not
    // text or empty.
    for (const auto& [raiz, chave, nome] : {std::array<const char*, 3>{"HKCU", "Software\\Valve\\Steam", "SteamPath"},
                                            std::array<const char*, 3>{"HKLM", "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"}}) {
        const Json v = _ler(_raiz(raiz), chave, nome);
        if (v.is_string() && !v.get_ref<const std::string&>().empty()) {
            steam = v.get<std::string>();
            break;
        }
    }
    if (steam.empty()) return "";
    for (const auto& lib : backend::_steam_bibliotecas(steam)) {
        const fs::path apps = plataforma::caminho(lib) / "steamapps";
        const fs::path manifesto = apps / ("appmanifest_" + appid + ".acf");
        if (!existe(manifesto, false)) continue;
        // A manifest that cannot be read only costs the guess, never the launch.
        const auto m = backend::_ler_manifesto_steam(manifesto);
        if (!m) return "";
        // An unfit folder name moves on to the next library, unlike an unreadable manifest, which
        // ends the search. The path returned is not checked for existence; sugerir_exe does that.
        if (m->installdir.empty() || !backend::_installdir_valido(m->installdir)) continue;
        return plataforma::utf8(apps / "common" / plataforma::caminho(m->installdir));
    }
    return "";
}

// Only what perfil_salvar would store is ever suggested: a record's icon may
// name the game's folder (an Epic manifest without a launch executable), and
// its `exe` a bare file name.
std::string sugerir_exe(const Json& jogo) {
    const std::string icone = texto(jogo, "icone_exe");
    std::error_code e;
    if (exe_aceitavel(icone) && fs::is_regular_file(plataforma::caminho(icone), e) &&
        backend::minusculas_unicode(icone).find("riotclient") == std::string::npos)
        return icone;

    std::string pasta;
    const std::string id = texto(jogo, "id");
    const std::string exe = texto(jogo, "exe");
    // The prefix is six characters long, so "steam-570" looks up app "570". For such ids the
    // record's `exe` is not consulted, even when the folder is not found.
    if (id.starts_with("steam-"))
        pasta = pasta_steam(id.substr(6));
    else if (exe_aceitavel(exe))
        return exe;
    if (pasta.empty() || !existe(plataforma::caminho(pasta), true)) return "";

    std::optional<std::pair<std::uintmax_t, std::string>> melhor;
    // Level 0 is the install folder, 1 its direct subfolders, and 3 reaches programs such as
    // Game\Binaries\Win64\x.exe. Programs exactly two levels down are not considered.
    for (int nivel : {0, 1, 3})
        for (const auto& dir : pastas_abaixo(plataforma::caminho(pasta), nivel)) {
            std::error_code e;
            for (fs::directory_iterator it(dir, e), fim; !e && it != fim; it.increment(e)) {
                const std::string nome = backend::minusculas_unicode(plataforma::utf8(it->path().filename()));
                if (!nome.ends_with(".exe")) continue;
                // A match anywhere in the lower-case name is enough: "unins000.exe" is dropped
                // because of "unins".
                if (std::any_of(RUINS.begin(), RUINS.end(), [&](const char* r) { return nome.find(r) != std::string::npos; }))
                    continue;
                std::error_code sem_tamanho;
                const auto tamanho = fs::file_size(it->path(), sem_tamanho);
                if (sem_tamanho || !exe_aceitavel(plataforma::utf8(it->path()))) continue;
                std::pair<std::uintmax_t, std::string> candidato{tamanho, plataforma::utf8(it->path())};
                // Pairs compare by size first, then by path, so between two files of equal size
                // the greater path wins, whatever order the folders are listed in.
                if (!melhor || candidato > *melhor) melhor = std::move(candidato);
            }
        }
    return melhor ? melhor->second : "";
}

Json perfil_ler(const Json& jogo) {
    if (!jogo.is_object() || !jogo.contains("id") || !jogo["id"].is_string())
        throw std::invalid_argument("O jogo não tem um id.");
    const std::string id = jogo["id"].get<std::string>();
    const Json cfg = backend::ler_config();

    Json perfil = Json::object();
    if (const Json& perfis = backend::objeto_config(cfg, "perfis"); perfis.contains(id) && perfis[id].is_object())
        perfil = perfis[id];
    // Defaults fill absent members only: one that is stored as null counts as present and stays
    // null.
    if (!perfil.contains("modo_jogo")) perfil["modo_jogo"] = backend::jogo_com_modo(cfg);
    if (!perfil.contains("prioridade")) perfil["prioridade"] = true;
    if (!perfil.contains("gpu_alta")) perfil["gpu_alta"] = true;
    if (!perfil.contains("sem_otimizacao_tela_cheia")) perfil["sem_otimizacao_tela_cheia"] = false;
    const Json exe = perfil.value("exe", Json());
    // `exe_sugerido` is added only in this branch, so its absence means the profile already had an
    // `exe` of its own.
    if (exe.is_null() || (exe.is_string() && exe.get_ref<const std::string&>().empty())) {
        const std::string sugestao = sugerir_exe(jogo);
        perfil["exe"] = sugestao;
        perfil["exe_sugerido"] = !sugestao.empty();
    }
    return perfil;
}

Json perfil_salvar(const std::string& jogo_id, const Json& perfil) {
    const Json enviado = perfil.is_object() ? perfil.value("exe", Json()) : Json();
    const std::string exe = enviado.is_string() ? enviado.get<std::string>() : "";
    // This check comes before the update, so a refused path leaves both settings and registry
    // untouched. A null or empty `exe` passes and means that no executable is chosen.
    if ((!enviado.is_null() && !enviado.is_string()) || (!exe.empty() && !exe_aceitavel(exe)))
        return {{"ok", false}, {"erro", "O executável do jogo precisa ser um caminho completo terminando em .exe."}};

    backend::atualizar_config([&](Json& cfg) {
        Json& perfis = cfg["perfis"];
        if (!perfis.is_object()) perfis = Json::object();
        // The old executable must be read before the new profile overwrites it below, or its
        // registry values could no longer be found and cleared.
        const std::string antigo = perfis.contains(jogo_id) ? texto(perfis[jogo_id], "exe") : "";
        if (backend::WINDOWS()) {
            if (!exe.empty()) {
                // A non-empty `exe` can only have come from an object, so calling value() on
                // `perfil` cannot throw for its type here.
                definir(GPU_PREF, exe, backend::verdade(perfil.value("gpu_alta", Json())), GPU_ALTA);
                definir(COMPAT, exe, backend::verdade(perfil.value("sem_otimizacao_tela_cheia", Json())), SEM_OTIMIZACAO);
            }
            // An executable that is no longer the game's keeps no settings of ours.
            if (!antigo.empty() && antigo != exe) {
                definir(GPU_PREF, antigo, false, GPU_ALTA);
                definir(COMPAT, antigo, false, SEM_OTIMIZACAO);
            }
        }
        // Starting from an empty object drops whatever is not in MEMBROS, such as the
        // `exe_sugerido` that perfil_ler adds.
        Json novo = Json::object();
        for (const char* m : MEMBROS) novo[m] = perfil.is_object() ? perfil.value(m, Json()) : Json();
        perfis[jogo_id] = std::move(novo);
    });
    return true;
}

}  // namespace turbo
