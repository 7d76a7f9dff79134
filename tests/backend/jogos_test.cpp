/*
 * Drives the game library through its four calls: list, add, remove and open. Store files are
 * written into a temporary folder and the Steam path into a fake registry, so listing merges
 * detected games with the ones saved in the config. Adding and removing are checked by reading the
 * config back, and opening by what the fake shell recorded. Since the fixture owns the fakes and
 * the folder, a test sets up its games first and calls the backend afterwards.
 */
#include "backend/jogos.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using backend::abrir_jogo;
using backend::adicionar_jogo;
using backend::atualizar_config;
using backend::ler_config;
using backend::listar_jogos;
using backend::remover_jogo;
using plataforma::utf8;

using apoio::escrever;

// Has the nine keys that adicionar_jogo stores, so a test can put records straight into the
// config. The name is Json rather than text so that a number can be passed to spoil a record.
Json salvo(const std::string& id, const Json& nome) {
    return {{"id", id}, {"nome", nome}, {"loja", "Meus jogos"}, {"exe", "D:\\" + id + ".exe"}, {"args", Json::array()},
            {"abrir", "D:\\" + id + ".exe"}, {"capa", ""}, {"capa_local", ""}, {"icone_exe", "D:\\" + id + ".exe"}};
}

// Keeps the order of the list, which lets one comparison check both content and sorting. A field
// that is not text throws on the conversion to string.
std::vector<std::string> campo(const Json& jogos, const char* nome) {
    std::vector<std::string> r;
    for (const auto& j : jogos) r.push_back(j[nome]);
    return r;
}

// A library with one Steam game (620, Portal 2... named as each test wants),
// one Epic game and the Riot client with VALORANT.
class Jogos : public testing::Test {
protected:
    // The members are initialised before this body runs, so pd and steam already hold their paths
    // here.
    Jogos() {
        f.fakes.ambiente.variaveis["ProgramData"] = utf8(pd);
        // Only the registry value exists at this point; the Steam folder appears when steam_app
        // first writes into it.
        f.fakes.registro.gravar(plataforma::Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath",
                                plataforma::ValorRegistro::texto(utf8(steam)));
    }

    // The name goes between quotes unescaped, so it must hold no quote. An appid of 620 gives
    // appmanifest_620.acf, listed later as steam-620.
    void steam_app(const std::string& appid, const std::string& nome) {
        escrever(steam / "steamapps" / ("appmanifest_" + appid + ".acf"),
                 "\"AppState\" { \"appid\" \"" + appid + "\" \"name\" \"" + nome + "\" }");
    }
    void epic_app(const std::string& app, const std::string& nome) {
        escrever(pd / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests" / (app + ".item"),
                 Json{{"AppName", app}, {"DisplayName", nome}}.dump());
    }
    // Writes the three things a Riot game needs to be listed: the client on disk, the install file
    // pointing at it, and the product's metadata folder. Returns the client path as text, to
    // compare with what gets started.
    std::string riot() {
        const auto cliente = t / "Riot Client" / "RiotClientServices.exe";
        escrever(cliente, "exe");
        escrever(pd / "Riot Games" / "RiotClientInstalls.json", Json{{"rc_default", utf8(cliente)}}.dump());
        fs::create_directories(pd / "Riot Games" / "Metadata" / "valorant.live");
        return utf8(cliente);
    }

    // Declaration order matters: pd and steam are built from t, so t has to come before them.
    apoio::ComFakes f;
    apoio::PastaTemporaria t;
    fs::path pd = t / "ProgramData";
    fs::path steam = t / "Steam";
};

// The registry names a Steam folder that was never created, and the answer is still an empty
// array, not null or an error.
TEST_F(Jogos, NadaInstaladoNadaSalvo) { EXPECT_EQ(listar_jogos(), Json::array()); }

TEST_F(Jogos, JuntaAsLojasEOsSalvosOrdenandoPorNomeEmMinusculas) {
    steam_app("620", "Portal");
    steam_app("10", "zelda");
    epic_app("Celeste", "Celeste");
    epic_app("Agua", "\xC3\x81gua");  // Água: the accented letter sorts after every plain one
    riot();
    // Writes the records directly, because adicionar_jogo would not produce the malformed ones.
    atualizar_config([](Json& c) {
        c["jogos"] = Json::array({salvo("manual-00000001", "portal"), salvo("steam-620", "Outro Portal"),
                                  salvo("manual-00000002", 42),  // unreadable: passed over
                                  Json("nem objeto"), salvo("manual-00000003", "Bravo")});
    });
    const Json jogos = listar_jogos();
    // The keys compared are bravo, celeste, portal, portal, valorant, zelda and the accented name.
    // Without lowering the case, VALORANT would come before portal, as capital letters have
    // smaller codes.
    EXPECT_EQ(campo(jogos, "nome"), (std::vector<std::string>{"Bravo", "Celeste", "Portal", "portal", "VALORANT", "zelda", "\xC3\x81gua"}));
    EXPECT_EQ(jogos[2]["id"], "steam-620");  // the detected game wins over a saved one with its id, and sorts first
    EXPECT_EQ(jogos[3]["id"], "manual-00000001");
}

TEST_F(Jogos, LojaQueNaoSeLeSoPerdeOsProprios) {
    // This manifest stays on disk, so the game's absence below comes from the registry value
    // alone.
    steam_app("620", "Portal 2");
    riot();
    // A Steam value that is not text: Steam is left out, Riot still listed.
    f.fakes.registro.gravar(plataforma::Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath",
                            plataforma::ValorRegistro::dword(1));
    EXPECT_EQ(campo(listar_jogos(), "id"), std::vector<std::string>{"riot-valorant"});
}

TEST_F(Jogos, RemoverApagaOManualOuEscondeODetectado) {
    steam_app("620", "Portal 2");
    // Sorts before the Steam game: "meu.jogo" is less than "portal 2".
    const Json meu = adicionar_jogo("D:\\Jogos\\Meu.Jogo.exe");
    EXPECT_EQ(campo(listar_jogos(), "id"), (std::vector<std::string>{meu["id"], "steam-620"}));

    EXPECT_TRUE(remover_jogo(meu["id"]));
    // Removing the last manual game leaves an empty array under the key, and nothing is added to
    // the hidden list.
    EXPECT_EQ(ler_config()["jogos"], Json::array());
    EXPECT_FALSE(ler_config().contains("jogos_ocultos"));

    // Ids that do not belong to a manual game are appended to the hidden list with no check for
    // repeats or for existence, and the answer is still true.
    EXPECT_TRUE(remover_jogo("steam-620"));
    EXPECT_TRUE(remover_jogo("steam-620"));
    EXPECT_TRUE(remover_jogo("ninguem-conhece"));
    EXPECT_EQ(ler_config()["jogos_ocultos"], Json::parse(R"(["steam-620", "steam-620", "ninguem-conhece"])"));
    EXPECT_EQ(listar_jogos(), Json::array());
}

TEST_F(Jogos, AdicionarGuardaORegistroInteiro) {
    // An absent name and an empty one both fall back to the file name without its last extension:
    // Meu.Jogo.exe gives Meu.Jogo. The leading dot of .bashrc does not start an extension, so that
    // name stays whole. Shortcut extensions match in any case.
    const struct {
        std::string caminho;
        std::optional<std::string> nome;
        std::string nome_esperado, exe;
    } casos[] = {
        {"D:\\Jogos\\Meu.Jogo.exe", std::nullopt, "Meu.Jogo", "D:\\Jogos\\Meu.Jogo.exe"},
        {"D:\\Jogos\\Meu.Jogo.exe", "", "Meu.Jogo", "D:\\Jogos\\Meu.Jogo.exe"},
        {"D:/Jogos/jogo.exe", "Nome Meu", "Nome Meu", "D:/Jogos/jogo.exe"},
        {"C:.bashrc", std::nullopt, ".bashrc", "C:.bashrc"},
        // Shortcuts are opened by the shell, not started as programs.
        {"C:\\Users\\Eu\\Desktop\\Jogo.lnk", std::nullopt, "Jogo", ""},
        {"C:\\Users\\Eu\\Desktop\\Loja.URL", std::nullopt, "Loja", ""},
    };
    // The first two cases share a path, so distinct ids show that adding the same program twice
    // makes two records.
    std::set<std::string> ids;
    for (const auto& c : casos) {
        const Json r = adicionar_jogo(c.caminho, c.nome);
        EXPECT_TRUE(std::regex_match(r["id"].get<std::string>(), std::regex("manual-[0-9a-f]{8}"))) << r["id"];
        ids.insert(r["id"]);
        EXPECT_EQ(r, (Json{{"id", r["id"]}, {"nome", c.nome_esperado}, {"loja", "Meus jogos"}, {"exe", c.exe},
                           {"args", Json::array()}, {"abrir", c.caminho}, {"capa", ""}, {"capa_local", ""},
                           {"icone_exe", c.caminho}}));
        // The config is not reset between cases, so the new record must be the last one.
        EXPECT_EQ(ler_config()["jogos"].back(), r);
    }
    EXPECT_EQ(ids.size(), std::size(casos));
}

TEST_F(Jogos, AbrirUsaORegistroDaBibliotecaNuncaODaPagina) {
    steam_app("620", "Portal 2");
    const std::string cliente = riot();
    const Json meu = adicionar_jogo("D:\\Jogos\\Meu Jogo\\jogo.exe");
    const Json atalho = adicionar_jogo("C:\\Desktop\\Jogo.lnk");
    // A reference, so calls made later in the test show up in it.
    auto& shell = f.fakes.shell;
    using Iniciado = std::pair<std::vector<std::string>, std::string>;

    // Unknown ids start nothing, whatever the record says to run.
    for (const Json& forjado : {Json{{"id", "manual-ffffffff"}, {"exe", "C:\\Windows\\System32\\cmd.exe"}, {"args", {"/c", "calc"}}},
                                Json{{"abrir", "C:\\virus.exe"}}, Json{{"id", 620}}, Json("steam-620")})
        EXPECT_FALSE(abrir_jogo(forjado)) << forjado;
    EXPECT_TRUE(shell.iniciados().empty());
    EXPECT_TRUE(shell.abertos().empty());

    // A known id with another exe, args or abrir: the stored game starts.
    EXPECT_TRUE(abrir_jogo({{"id", meu["id"]}, {"exe", "C:\\Windows\\System32\\cmd.exe"}, {"args", {"/c", "calc"}}}));
    EXPECT_TRUE(abrir_jogo({{"id", "riot-valorant"}, {"exe", "C:\\x.exe"}, {"args", Json::array()}}));
    EXPECT_TRUE(abrir_jogo({{"id", "steam-620"}, {"exe", "C:\\x.exe"}, {"abrir", "C:\\virus.exe"}}));
    EXPECT_TRUE(abrir_jogo({{"id", atalho["id"]}}));
    // The expected working folder is the client's path up to its last separator, of either kind,
    // because the host decides which one utf8 yields.
    const auto pasta_cliente = cliente.substr(0, cliente.find_last_of("\\/"));
    EXPECT_EQ(shell.iniciados(), (std::vector<Iniciado>{
                                     {{"D:\\Jogos\\Meu Jogo\\jogo.exe"}, "D:\\Jogos\\Meu Jogo"},
                                     {{cliente, "--launch-product=valorant", "--launch-patchline=live"}, pasta_cliente}}));
    // Steam games and shortcuts have no program to start, so they go through the stored abrir, in
    // the order they were opened.
    EXPECT_EQ(shell.abertos(), (std::vector<std::string>{"steam://rungameid/620", "C:\\Desktop\\Jogo.lnk"}));
}

TEST_F(Jogos, AbrirProgramaQueNaoIniciaTrazOErro) {
    const Json meu = adicionar_jogo("D:\\sumiu.exe");
    // A known game that fails to start throws, while an unknown id only returns false; callers can
    // tell the two apart.
    f.fakes.shell.recusar = "D:\\sumiu.exe";
    EXPECT_THROW(abrir_jogo(meu), plataforma::ErroSistema);
    const Json raiz = adicionar_jogo("C:\\jogo.exe");
    abrir_jogo(raiz);
    // A program at the root of a drive keeps the separator, since "C:" alone means the current
    // folder of that drive.
    EXPECT_EQ(f.fakes.shell.iniciados().back().second, "C:\\");
}

}  // namespace
