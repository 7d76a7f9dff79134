/*
 * Checks the readers that find installed Steam, Epic and Riot games. Tests write the launchers'
 * own files into a temporary folder, point the fake registry or ProgramData at it, then compare
 * the Json each reader returns. The recurring rule is that a bad or missing entry removes only
 * itself, and a launcher that is absent gives an empty array. The small helpers for values, paths
 * and ids are also tested directly, with no files.
 */
#include "backend/lojas.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using plataforma::Raiz;
using plataforma::ValorRegistro;
using plataforma::utf8;

using apoio::escrever;

// Laid out with tabs and line breaks, unlike the one-line manifests of some tests, so both layouts
// are read. The name is used for installdir too and is not escaped.
std::string manifesto(const std::string& appid, const std::string& nome) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appid + "\"\n\t\"Universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + nome +
           "\"\n\t\"installdir\"\t\t\"" + nome + "\"\n}\n";
}

// Keeps the order of the list; a test that cannot rely on that order sorts the result.
std::vector<std::string> ids(const Json& jogos) {
    std::vector<std::string> r;
    for (const auto& j : jogos) r.push_back(j["id"]);
    return r;
}

class Lojas : public testing::Test {
protected:
    // Only ProgramData is set here. Tests that need Steam record its path in the registry
    // themselves, since several check what happens without it.
    Lojas() { f.fakes.ambiente.variaveis["ProgramData"] = utf8(pd); }

    apoio::ComFakes f;
    apoio::PastaTemporaria t;
    fs::path pd = t / "ProgramData";
    // Built from t, like pd, so both must stay below it.
    fs::path steam = t / "Steam";
};

// ---- Steam ----

TEST(VdfValores, CadaValorDaChaveEmQualquerCaixaEProfundidade) {
    // "Path" and the nested "path" both count, the second with an empty value. "pathx" is another
    // key, and the last value is dropped because its closing quote is missing. Backslashes come
    // back doubled as written; undoing that is left to the caller.
    const std::string texto = "\"A\" { \"Path\"\n\t\t\"C:\\\\x\" \"b\" { \"path\" \"\" } }\n\"pathx\" \"nao\" \"path\" \"y";
    EXPECT_EQ(backend::_vdf_valores(texto, "path"), (std::vector<std::string>{"C:\\\\x", ""}));
    // A value ends at the first quote, even one after a backslash, so the rest of the name is
    // lost.
    EXPECT_EQ(backend::_vdf_valores("\"name\" \"Jogo \\\"Aspas\\\" fim\"", "name"), std::vector<std::string>{"Jogo \\"});
    // Key and value need blank space between them.
    EXPECT_EQ(backend::_vdf_valores("\"name\"\"colado\"", "name"), std::vector<std::string>{});
    EXPECT_EQ(backend::_vdf_valores("", "name"), std::vector<std::string>{});
}

TEST_F(Lojas, BibliotecasNosDoisFormatosDoArquivoCadaPastaUmaVez) {
    const std::string s = utf8(steam);
    // The new format keeps each folder under "path"; the old one has it as the value of a numbered
    // key. Keys that are not numbers, such as TimeNextStatsReport, are skipped in the old format,
    // and a gap in the numbering does not end the search. In the new format the numbered entries
    // under "apps" must not be taken for folders. Paths that differ in case, slash direction or a
    // trailing slash are one folder, kept in its first spelling.
    const struct {
        const char* caso;
        std::string vdf;
        std::vector<std::string> esperado;
    } casos[] = {
        {"novo", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + s + "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
                 "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"E:\\\\Jogos\\\\Steam\"\n\t}\n}\n",
         {s, "D:\\SteamLibrary", "E:\\Jogos\\Steam"}},
        {"antigo", "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"ContentStatsID\"\t\t\"-42\"\n"
                   "\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n\t\"2\"\t\t\"F:\\\\Steam\"\n}\n",
         {s, "D:\\SteamLibrary", "F:\\Steam"}},
        {"antigo com um número faltando",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n"
         "\t\"3\"\t\t\"G:\\\\Jogos\"\n\t\"ContentStatsID\"\t\t\"-42\"\n}\n",
         {s, "D:\\SteamLibrary", "G:\\Jogos"}},
        {"mesma pasta escrita de outro jeito",
         "\"libraryfolders\" { \"0\" { \"path\" \"" + s + "/\" } \"1\" { \"path\" \"d:\\\\steamlibrary\" } \"2\" { \"path\" \"D:/SteamLibrary\" } }",
         {s, "d:\\steamlibrary"}},
        {"sem path", "\"libraryfolders\" { }", {s}},
    };
    // Each case overwrites the same file. The Steam folder comes first in every answer, even where
    // the file does not mention it.
    for (const auto& c : casos) {
        escrever(steam / "steamapps" / "libraryfolders.vdf", c.vdf);
        EXPECT_EQ(backend::_steam_bibliotecas(s), c.esperado) << c.caso;
    }
    // With no file at all, the Steam folder is still a library.
    fs::remove(steam / "steamapps" / "libraryfolders.vdf");
    EXPECT_EQ(backend::_steam_bibliotecas(s), std::vector<std::string>{s});
}

TEST_F(Lojas, SteamListaOsJogosEDeixaDeForaOQueNaoEJogoOuNaoSeLe) {
    // A second library outside the Steam folder, to show that its games are found too and where
    // their covers come from.
    const fs::path lib2 = t / "Lib2";
    f.fakes.registro.gravar(Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath", ValorRegistro::texto(utf8(steam)));
    escrever(steam / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\" { \"0\" { \"path\" \"" + utf8(steam) + "\" } \"1\" { \"path\" \"" + utf8(lib2) + "\" } }");
    const auto apps = steam / "steamapps";
    escrever(apps / "appmanifest_620.acf", manifesto("620", "Portal 2"));
    // This entry and the next two are tools rather than games. The ones with ids 1 and 2 can only
    // be recognised by name, and PROTON in capitals shows that case does not matter.
    escrever(apps / "appmanifest_228980.acf", manifesto("228980", "Steamworks Common Redistributables"));
    escrever(apps / "appmanifest_1.acf", manifesto("1", "Steam Linux Runtime - PROTON"));
    escrever(apps / "appmanifest_2.acf", manifesto("2", "Visual C++ Redistributable"));
    // The id is read from inside the file, not from its name: the digits in appmanifest_3 do not
    // rescue "3a". It ends up in an address, so only digits are accepted.
    escrever(apps / "appmanifest_3.acf", manifesto("3a", "Id que não é número"));
    escrever(apps / "appmanifest_4.acf", manifesto("../../x", "Id de caminho"));
    escrever(apps / "appmanifest_5.acf", manifesto("", "Sem id"));
    // File name and keys match in any case.
    escrever(apps / "APPMANIFEST_70.ACF", "\"AppState\" { \"AppID\" \"70\" \"Name\" \"Half-Life\" }");
    // A missing name does not drop the game; it is listed with an empty one.
    escrever(apps / "appmanifest_80.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"80\"\n");  // no name
    // The value never closes, so no appid is found and the game is left out.
    escrever(apps / "appmanifest_90.acf", "\"AppState\"\n{\n\t\"appid\"\t\t\"9");      // cut off
    // The name has to end in .acf, so a backup copy is not a second game.
    escrever(apps / "appmanifest_91.acf.bak", manifesto("91", "Cópia"));
    fs::create_directories(apps / "appmanifest_92.acf");  // a folder cannot be read
    escrever(lib2 / "steamapps" / "appmanifest_400.acf", manifesto("400", "Portal"));
    const auto cache = steam / "appcache" / "librarycache";
    // Game 620 has its cover in both cache layouts and 400 only in the folder one. The flat file
    // is preferred when both exist.
    escrever(cache / "620_library_600x900.jpg", "jpg");
    escrever(cache / "620" / "library_600x900.jpg", "jpg");
    escrever(cache / "400" / "library_600x900.jpg", "jpg");

    const Json jogos = backend::jogos_steam();
    // Files within a folder come in whatever order the system lists them, so the ids are sorted
    // first. They sort as text, which puts 620 before 70.
    auto achados = ids(jogos);
    std::sort(achados.begin(), achados.end());
    EXPECT_EQ(achados, (std::vector<std::string>{"steam-400", "steam-620", "steam-70", "steam-80"}));
    // Libraries are read in order, so the only game of the second one is last. Its local cover is
    // still looked up in the main Steam folder's cache.
    EXPECT_EQ(jogos.back(), (Json{{"id", "steam-400"}, {"nome", "Portal"}, {"loja", "Steam"},
                                  {"abrir", "steam://rungameid/400"},
                                  {"capa", "https://cdn.cloudflare.steamstatic.com/steam/apps/400/library_600x900_2x.jpg"},
                                  {"capa_local", utf8(cache / "400" / "library_600x900.jpg")}}));
    for (const auto& j : jogos) {
        if (j["id"] == "steam-620") {
            EXPECT_EQ(j["capa_local"], utf8(cache / "620_library_600x900.jpg"));
        }
        if (j["id"] == "steam-70") {
            EXPECT_EQ(j["nome"], "Half-Life");
        }
        if (j["id"] == "steam-80") {
            EXPECT_EQ(j["nome"], "");
            EXPECT_EQ(j["capa_local"], "");
        }
    }
}

TEST_F(Lojas, PastaDoSteamPeloRegistro) {
    auto& reg = f.fakes.registro;
    fs::create_directories(steam / "steamapps");
    escrever(steam / "steamapps" / "appmanifest_620.acf", manifesto("620", "Portal 2"));
    // The manifest is on disk, but without a registry value nothing points to it.
    EXPECT_EQ(backend::jogos_steam(), Json::array());  // no Steam recorded

    reg.gravar(Raiz::maquina, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath", ValorRegistro::texto(utf8(steam)));
    // A key that exists without the value counts as no answer, so the search moves on to the
    // machine's value.
    reg.criar_chave(Raiz::usuario_atual, "Software\\Valve\\Steam");  // the key without SteamPath
    EXPECT_EQ(ids(backend::jogos_steam()), std::vector<std::string>{"steam-620"});

    // An empty SteamPath ends the search: the machine's value is not looked at.
    reg.gravar(Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath", ValorRegistro::texto(""));
    EXPECT_EQ(backend::jogos_steam(), Json::array());
    // The same goes for a recorded folder that no longer exists: the machine's value is valid here
    // and is still not tried.
    reg.gravar(Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath", ValorRegistro::texto(utf8(t / "sumiu")));
    EXPECT_EQ(backend::jogos_steam(), Json::array());

    // These fakes replace the fixture's and provide no registry, as on a system without one; the
    // answer is empty rather than an error.
    apoio::ComFakes sem_registro(false, false);
    EXPECT_EQ(backend::jogos_steam(), Json::array());
}

TEST(NomesSteam, AppidEInstalldirSeguros) {
    for (const char* bom : {"620", "0", "12345678"}) EXPECT_TRUE(backend::_appid_valido(bom)) << bom;
    // The last entry holds full-width digits: only the ASCII ones count.
    for (const char* ruim : {"", "62a", "-1", "6 2", "620/..", "１２"}) EXPECT_FALSE(backend::_appid_valido(ruim)) << ruim;
    for (const char* bom : {"Portal 2", "Half-Life", ".hidden", "Jogo ç"}) EXPECT_TRUE(backend::_installdir_valido(bom)) << bom;
    // An installdir must be a single folder name. Separators, drive letters and the dot names
    // would make the joined path lead somewhere else.
    for (const char* ruim : {"", ".", "..", "a\\b", "../x", "C:", "/abs"}) EXPECT_FALSE(backend::_installdir_valido(ruim)) << ruim;
}

// ---- Epic ----

TEST_F(Lojas, EpicUmManifestoRuimSoTiraAqueleJogo) {
    const auto m = pd / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    // The address joins namespace, item and AppName with colons and percent-encodes the result: "c
    // d&x=1" becomes c%20d%26x%3D1, and a missing namespace leaves a leading %3A. An AppName with
    // & or # is left out. No DisplayName falls back to AppName, but an empty one stays empty.
    // Absent categories are accepted; a null or a number in them is not. A byte order mark or text
    // that is not UTF-8 makes the manifest unreadable.
    const struct {
        const char* arquivo;
        std::string conteudo;
        Json esperado;  // null: left out
    } casos[] = {
        {"a.item",
         R"({"AppCategories": ["public", "Games", "applications"], "CatalogNamespace": "fn", "CatalogItemId": "4fe7",
             "AppName": "Fortnite", "DisplayName": "Fortnite", "InstallLocation": "D:\\Games\\X", "LaunchExecutable": "Bin/Game.exe"})",
         Json{{"id", "epic-Fortnite"}, {"nome", "Fortnite"}, {"loja", "Epic"},
              {"abrir", "com.epicgames.launcher://apps/fn%3A4fe7%3AFortnite?action=launch&silent=true"},
              {"capa", ""}, {"capa_local", ""}, {"icone_exe", "D:\\Games\\X\\Bin/Game.exe"}}},
        {"b.ITEM", R"({"AppName": "Sugar", "CatalogItemId": "c d&x=1"})",
         Json{{"id", "epic-Sugar"}, {"nome", "Sugar"}, {"loja", "Epic"},
              {"abrir", "com.epicgames.launcher://apps/%3Ac%20d%26x%3D1%3ASugar?action=launch&silent=true"},
              {"capa", ""}, {"capa_local", ""}, {"icone_exe", ""}}},
        {"c.item", R"({"AppName": "Plug", "AppCategories": ["plugins", "engines", "games_dlc"]})", nullptr},
        {"d.item", R"({"AppName": "", "DisplayName": "Sem id"})", nullptr},
        {"e.item", R"({"AppName": "x&action=uninstall#", "DisplayName": "Id forjado"})", nullptr},
        {"f.item", "\xEF\xBB\xBF{\"AppName\": \"ComBOM\"}", nullptr},
        {"g.item", R"({"AppName": "Cortado", "Display)", nullptr},
        {"h.item", R"({"AppName": "CategoriaNula", "AppCategories": null})", nullptr},
        {"i.item", R"({"AppName": "CategoriaNumero", "AppCategories": [1]})", nullptr},
        {"j.item", R"(["não", "é", "objeto"])", nullptr},
        {"k.item", "{\"AppName\": \"Latin1\", \"DisplayName\": \"Jo\xE3o\"}", nullptr},
        {"l.item", R"({"AppName": "NomeVazio", "DisplayName": ""})",
         Json{{"id", "epic-NomeVazio"}, {"nome", ""}, {"loja", "Epic"},
              {"abrir", "com.epicgames.launcher://apps/%3A%3ANomeVazio?action=launch&silent=true"},
              {"capa", ""}, {"capa_local", ""}, {"icone_exe", ""}}},
        {"m.txt", R"({"AppName": "NaoEManifesto"})", nullptr},
    };
    EXPECT_EQ(backend::jogos_epic(), Json::array());  // no Manifests folder
    // Everything is written before the single read, so bad manifests lie beside good ones and
    // would spoil them if one failure stopped the reader.
    for (const auto& c : casos) escrever(m / c.arquivo, c.conteudo);
    const Json jogos = backend::jogos_epic();
    for (const auto& c : casos) {
        const auto it = std::find_if(jogos.begin(), jogos.end(), [&](const Json& j) {
            return c.esperado.is_null() ? false : j["id"] == c.esperado["id"];
        });
        // Entries expected to be left out have no id to look for; the size check at the end covers
        // them.
        if (c.esperado.is_null()) continue;
        ASSERT_NE(it, jogos.end()) << c.arquivo;
        EXPECT_EQ(*it, c.esperado) << c.arquivo;
    }
    // Three of the thirteen files give a game, so any extra one means a bad manifest got through.
    EXPECT_EQ(jogos.size(), 3u) << jogos.dump();
}

TEST(JuntarWindows, ComoOSistemaJunta) {
    // A backslash is added only when the first part does not already end in a separator of either
    // kind, and an empty second part leaves one at the end. A second part that starts with a drive
    // or a backslash replaces the first. The helper works on text, so the results are the same on
    // a host whose own separator is the slash.
    const struct {
        const char *a, *b, *r;
    } casos[] = {{"D:\\Games\\X", "Bin/Game.exe", "D:\\Games\\X\\Bin/Game.exe"}, {"D:\\X\\", "a.exe", "D:\\X\\a.exe"},
                 {"D:/X/", "a.exe", "D:/X/a.exe"}, {"D:\\X", "", "D:\\X\\"}, {"", "", ""}, {"", "a.exe", "a.exe"},
                 {"D:\\X", "E:\\Y\\a.exe", "E:\\Y\\a.exe"}, {"D:\\X", "\\a.exe", "\\a.exe"}};
    for (const auto& c : casos) EXPECT_EQ(backend::_juntar_windows(c.a, c.b), c.r) << c.a << " + " << c.b;
}

// ---- Riot ----

TEST_F(Lojas, RiotSoComOClienteDeVerdade) {
    const auto base = pd / "Riot Games";
    const auto cliente = t / "Riot Games" / "Riot Client" / "RiotClientServices.exe";
    // Exists on disk like the real client, so refusing it can only be due to its name.
    const auto outro = t / "Windows" / "calc.exe";
    escrever(cliente, "exe");
    escrever(outro, "exe");
    // The two settings files cover both ways of writing the path: quoted on the key's line, and
    // bare on the next line with blanks around it.
    escrever(base / "Metadata" / "valorant.live" / "valorant.live.product_settings.yaml",
             "product_install_full_path: \"D:/Jogos/VALORANT/live\"\nproduct_install_root: \"D:/Jogos\"\n");
    escrever(base / "Metadata" / "league_of_legends.live" / "league_of_legends.live.product_settings.yaml",
             "outro: 1\nproduct_install_full_path:\n   C:/Riot Games/League of Legends   \n");
    const std::string c = utf8(cliente);
    // The client path is quoted in abrir because it contains a space, while exe and args keep the
    // pieces separate for starting it directly. The icon comes from the game's install folder, not
    // from the client.
    const Json valorant = {{"id", "riot-valorant"}, {"nome", "VALORANT"}, {"loja", "Riot"},
                           {"abrir", "\"" + c + "\" --launch-product=valorant --launch-patchline=live"},
                           {"exe", c}, {"args", {"--launch-product=valorant", "--launch-patchline=live"}},
                           {"capa", ""}, {"capa_local", ""}, {"icone_exe", "D:/Jogos/VALORANT/live\\VALORANT.exe"}};
    // rc_live is used only when rc_default is empty. When rc_default names a file that is gone,
    // the valid rc_live beside it is not tried and no game is listed. A relative path is refused
    // even with the right file name.
    const struct {
        const char* caso;
        std::string instalacoes;
        std::vector<std::string> esperado;
    } casos[] = {
        {"rc_default", Json{{"rc_default", c}, {"rc_live", "x"}}.dump(), {"riot-valorant", "riot-league_of_legends"}},
        {"rc_live quando rc_default vazio", Json{{"rc_default", ""}, {"rc_live", c}}.dump(), {"riot-valorant", "riot-league_of_legends"}},
        {"rc_default que sumiu", Json{{"rc_default", utf8(t / "sumiu" / "RiotClientServices.exe")}, {"rc_live", c}}.dump(), {}},
        {"outro programa", Json{{"rc_default", utf8(outro)}}.dump(), {}},
        {"caminho relativo", Json{{"rc_default", "RiotClientServices.exe"}}.dump(), {}},
        {"não é objeto", "[1, 2]", {}},
        {"JSON inválido", "{\"rc_default\": ", {}},
    };
    EXPECT_EQ(backend::jogos_riot(), Json::array());  // no install file
    for (const auto& caso : casos) {
        // Only the install file changes between cases; the metadata folders stay, so an empty list
        // comes from the client check.
        escrever(base / "RiotClientInstalls.json", caso.instalacoes);
        const Json jogos = backend::jogos_riot();
        EXPECT_EQ(ids(jogos), caso.esperado) << caso.caso;
        if (!jogos.empty()) {
            EXPECT_EQ(jogos[0], valorant);
            // The path was written with three blanks on each side; they must be gone before the
            // executable is joined to it.
            EXPECT_EQ(jogos[1]["icone_exe"], "C:/Riot Games/League of Legends\\LeagueClient.exe");
        }
    }

    // Without its metadata folder a product is left out; without its settings
    // file it is listed with no executable.
    escrever(base / "RiotClientInstalls.json", Json{{"rc_default", c}}.dump());
    // From here on the client is valid, so the differences come from the metadata alone.
    fs::remove_all(base / "Metadata" / "valorant.live");
    fs::remove(base / "Metadata" / "league_of_legends.live" / "league_of_legends.live.product_settings.yaml");
    const Json so_lol = backend::jogos_riot();
    EXPECT_EQ(ids(so_lol), std::vector<std::string>{"riot-league_of_legends"});
    // With no install folder known the icon is empty, not a bare executable name.
    EXPECT_EQ(so_lol[0]["icone_exe"], "");
}

}  // namespace
