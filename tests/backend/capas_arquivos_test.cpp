/*
 * Checks where a game's cover or icon comes from and how the user's own covers are stored. A
 * chosen picture is copied into the covers folder under a name derived from the game id, and its
 * path goes into a map in the settings; reading a cover goes through that map, and removing one
 * drops the entry but keeps the file. Other tests cover the pictures shipped beside the program,
 * known Steam addresses, image detection by content, icons taken from executables and the
 * protected SteamGridDB key. The Capas fixture gives each test its own fake system and data
 * folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "apoio/apoio.hpp"
#include "backend/capas.hpp"
#include "backend/codificacao.hpp"
#include "backend/config.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using backend::PASTA_CAPAS;

using apoio::PNG;
using apoio::JPEG;

using apoio::ler;

using apoio::escrever;

// Sorted because directory iteration has no fixed order. A folder that does not exist counts as
// empty, so a test may ask before anything was stored.
std::vector<std::string> arquivos(const fs::path& pasta) {
    std::vector<std::string> r;
    if (fs::exists(pasta))
        for (const auto& e : fs::directory_iterator(pasta)) r.push_back(plataforma::utf8(e.path().filename()));
    std::sort(r.begin(), r.end());
    return r;
}

class Capas : public ::testing::Test {
protected:
    // The shipped covers are looked for in a "capas" folder next to the executable, so this path
    // decides where app() must point.
    Capas() { f.fakes.ambiente.programa = f.appdata / "programa" / "korvana.exe"; }
    fs::path app() const { return f.appdata / "programa" / "capas"; }
    apoio::ComFakes f;
};

TEST(Normalizar, ChaveDeNome) {
    // Only ASCII letters and digits survive, in lower case. Accented letters are dropped, not
    // replaced: "Pokémon" gives "pokmon". A name made of symbols alone gives an empty key.
    const std::pair<std::string, std::string> casos[] = {
        {"Tom Clancy's Rainbow Six® Siege", "tomclancysrainbowsixsiege"},
        {"Pokémon", "pokmon"},
        {"®™", ""},
        {"Counter-Strike® 2", "counterstrike2"},
        {"counter strike 2", "counterstrike2"},
        {"ÉLDEN RING", "ldenring"},
    };
    for (const auto& [nome, chave] : casos) EXPECT_EQ(backend::_normalizar(nome), chave) << nome;
}

TEST_F(Capas, CapaEmbutidaPelaPalavraChaveEPelaOrdemDasExtensoes) {
    escrever(app() / "lol.png", PNG);
    escrever(app() / "fortnite.webp", PNG);
    // Both extensions exist for the same key, so the lookup order settles it: .jpg wins over
    // .webp.
    escrever(app() / "fortnite.jpg", JPEG);
    escrever(app() / "minecraft-dungeons.png", PNG);
    escrever(app() / "Minecraft.png", PNG);
    const auto caminho = [&](const char* n) { return plataforma::utf8(app() / n); };

    // The file is named after a keyword, "lol", which does not occur in the game's name.
    EXPECT_EQ(backend::capa_embutida("League of Legends"), caminho("lol.png"));
    EXPECT_EQ(backend::capa_embutida("FORTNITE"), caminho("fortnite.jpg"));
    EXPECT_EQ(backend::capa_embutida("Minecraft Dungeons"), caminho("minecraft-dungeons.png"));
    EXPECT_EQ(backend::capa_embutida("Minecraft"), "");  // a capitalised file name never matches
    EXPECT_EQ(backend::capa_embutida("VALORANT"), "");
    EXPECT_EQ(backend::capa_embutida(""), "");
}

TEST_F(Capas, SemPastaDeCapasEmbutidasNenhumNomeTemCapa) {
    // No test file was written under app(), so the folder itself is missing; that must read as no
    // cover and not as an error.
    EXPECT_EQ(backend::capa_embutida("Fortnite"), "");
}

TEST_F(Capas, CapaSteamConhecida) {
    // A longer title still finds the entry of its series, despite the ® in the middle.
    EXPECT_EQ(backend::capa_steam_conhecida("Call of Duty® Black Ops"),
              "https://cdn.cloudflare.steamstatic.com/steam/apps/1938090/library_600x900_2x.jpg");
    EXPECT_EQ(backend::capa_steam_conhecida("Rocket League"),
              "https://cdn.cloudflare.steamstatic.com/steam/apps/252950/library_600x900_2x.jpg");
    // Spaces count here: with the key of _normalizar both spellings would be "rocketleague" and
    // this one would match too.
    EXPECT_EQ(backend::capa_steam_conhecida("RocketLeague"), "");
    EXPECT_EQ(backend::capa_steam_conhecida(""), "");
}

TEST(ExtensaoImagem, PelosPrimeirosBytes) {
    // The s suffix keeps the zero bytes, which would otherwise end the string. RIFF alone is not
    // enough, as WAVE shows, and the case ending in "WEB" has 11 bytes, one short of the full
    // 12-byte WEBP mark.
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {JPEG, ".jpg"},
        {PNG, ".png"},
        {"RIFF\x10\0\0\0WEBPVP8 "s, ".webp"},
        {"GIF89a...", ".gif"},
        {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt},
        {"RIFF\x10\0\0\0WEB"s, std::nullopt},
        {"<!DOCTYPE html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, ext] : casos) EXPECT_EQ(backend::extensao_imagem(bytes), ext) << bytes;
}

// ---- executable icons ----

TEST_F(Capas, IconeDoExeNomeadoPeloCaminhoEmMinusculas) {
    const fs::path exe = f.appdata / "Jogos" / "X.exe";
    escrever(exe, "MZ");
    const std::string icone = backend::icone_do_exe(plataforma::utf8(exe));
    // The name is "ic-", the first 16 hex digits of the MD5 of the lower-cased path, and ".png",
    // so it can be worked out without any index.
    const std::string esperado =
        "ic-" + backend::md5_hex(backend::minusculas_unicode(plataforma::utf8(exe))).substr(0, 16) + ".png";
    EXPECT_EQ(icone, plataforma::utf8(PASTA_CAPAS() / esperado));
    EXPECT_EQ(ler(icone).substr(0, 4), "\x89PNG");

    // Already there: no second extraction, whatever the letter case.
    std::string outro_caso = plataforma::utf8(exe);
    // Turns the ending "X.exe" into "x.EXE". The file is written again under that spelling because
    // on a case-sensitive file system it is a different file, and a missing one would give no
    // icon.
    outro_caso.replace(outro_caso.size() - 5, 5, "x.EXE");
    escrever(plataforma::caminho(outro_caso), "MZ");
    EXPECT_EQ(backend::icone_do_exe(outro_caso), icone);
    EXPECT_EQ(f.fakes.icones.pedidos().size(), 1u);
}

TEST_F(Capas, IconeDoExeVazioForaDoWindowsSemCaminhoOuSemArquivo) {
    EXPECT_EQ(backend::icone_do_exe(""), "");
    EXPECT_EQ(backend::icone_do_exe(plataforma::utf8(f.appdata / "nao-existe.exe")), "");
    // A refused request must not leave even an empty covers folder behind.
    EXPECT_FALSE(fs::exists(PASTA_CAPAS()));
}

TEST(IconeDoExe, ForaDoWindowsNaoHaIcone) {
    // Made without the Capas fixture, whose fakes stand for Windows.
    apoio::ComFakes linux(false);
    const fs::path exe = linux.appdata / "jogo.exe";
    escrever(exe, "MZ");
    EXPECT_EQ(backend::icone_do_exe(plataforma::utf8(exe)), "");
    EXPECT_TRUE(linux.fakes.icones.pedidos().empty());
}

TEST_F(Capas, IconeQueFalhouETentadoDeNovoNaChamadaSeguinte) {
    const fs::path exe = f.appdata / "jogo.exe";
    escrever(exe, "MZ");
    // A failed extraction must not be remembered: two calls give two requests.
    f.fakes.icones.sem_icone = true;
    EXPECT_EQ(backend::icone_do_exe(plataforma::utf8(exe)), "");
    EXPECT_EQ(backend::icone_do_exe(plataforma::utf8(exe)), "");
    EXPECT_EQ(f.fakes.icones.pedidos().size(), 2u);  // the same, unchanged file is asked again

    f.fakes.icones.sem_icone = false;
    const std::string icone = backend::icone_do_exe(plataforma::utf8(exe));
    EXPECT_NE(icone, "");
    EXPECT_EQ(backend::icone_do_exe(plataforma::utf8(exe)), icone);
    EXPECT_EQ(f.fakes.icones.pedidos().size(), 3u);  // once there, the picture is used as it is
}

// ---- custom covers ----

TEST_F(Capas, DefinirCapaCopiaEGuardaNoMapa) {
    escrever(f.appdata / "a.PNG", PNG);
    escrever(f.appdata / "b.jpg", JPEG);
    ASSERT_TRUE(backend::definir_capa("steam-570", plataforma::utf8(f.appdata / "a.PNG")));
    // The second choice has another extension, so it gets a file of its own beside the first; the
    // map then points to the newer one.
    ASSERT_TRUE(backend::definir_capa("steam-570", plataforma::utf8(f.appdata / "b.jpg")));

    // The id comes first for readability and is followed by 8 hex digits of its MD5, which set
    // similar ids apart.
    const std::string base = "steam-570-" + backend::md5_hex("steam-570").substr(0, 8);
    EXPECT_EQ(arquivos(PASTA_CAPAS()), (std::vector<std::string>{base + ".jpg", base + ".png"}));
    const Json mapa = backend::ler_config()["capas_personalizadas"];
    EXPECT_EQ(mapa, (Json{{"steam-570", plataforma::utf8(PASTA_CAPAS() / (base + ".jpg"))}}));
    EXPECT_EQ(ler(PASTA_CAPAS() / (base + ".jpg")), JPEG);
}

TEST_F(Capas, DefinirCapaNomeiaPelaExtensaoEmMinusculasOuJpg) {
    // All three files hold PNG bytes, so the stored extension follows the file name and not the
    // content. For std::filesystem ".png" is a name without an extension, hence ".jpg".
    const std::pair<const char*, const char*> casos[] = {{"x.JPEG", ".jpeg"}, {"semext", ".jpg"}, {".png", ".jpg"}};
    for (const auto& [arquivo, ext] : casos) {
        escrever(f.appdata / arquivo, PNG);
        backend::definir_capa("epic-jogo", plataforma::utf8(f.appdata / arquivo));
        const std::string gravado = backend::ler_config()["capas_personalizadas"]["epic-jogo"];
        EXPECT_TRUE(gravado.ends_with(ext)) << arquivo << " -> " << gravado;
    }
}

TEST_F(Capas, IdsQueSoDiferemEmSimbolosNaoDividemArquivo) {
    escrever(f.appdata / "a.png", PNG);
    // One extra byte makes the two pictures differ, so an overwritten file would show up in the
    // content checks.
    escrever(f.appdata / "b.png", PNG + "b");
    backend::definir_capa("epic-a.b", plataforma::utf8(f.appdata / "a.png"));
    backend::definir_capa("epic-a_b", plataforma::utf8(f.appdata / "b.png"));
    const Json mapa = backend::ler_config()["capas_personalizadas"];
    // Ids that look the same once symbols are replaced still need separate files, which is what
    // the hash in the name provides.
    EXPECT_NE(mapa["epic-a.b"], mapa["epic-a_b"]);
    EXPECT_EQ(ler(plataforma::caminho(mapa["epic-a.b"].get<std::string>())), PNG);
    EXPECT_EQ(ler(plataforma::caminho(mapa["epic-a_b"].get<std::string>())), PNG + "b");

    backend::definir_capa("manual-ção: x/y", plataforma::utf8(f.appdata / "a.png"));
    const std::string nome = plataforma::utf8(
        plataforma::caminho(backend::ler_config()["capas_personalizadas"]["manual-ção: x/y"].get<std::string>())
            .filename());
    // The colon, the space and the slash each become "_", while accented letters stay: "ção: x/y"
    // turns into "ção__x_y".
    EXPECT_TRUE(nome.starts_with("manual-ção__x_y-")) << nome;
}

TEST_F(Capas, DefinirCapaRecusaOQueNaoEImagemENaoMexeEmNada) {
    // The name says PNG but the content decides, so this is refused just like a missing file or a
    // folder.
    escrever(f.appdata / "falso.png", "<html>não</html>");
    EXPECT_THROW(backend::definir_capa("steam-1", plataforma::utf8(f.appdata / "falso.png")), std::runtime_error);
    EXPECT_THROW(backend::definir_capa("steam-1", plataforma::utf8(f.appdata / "sumiu.png")), std::runtime_error);
    EXPECT_THROW(backend::definir_capa("steam-1", plataforma::utf8(f.appdata.caminho())), std::runtime_error);
    // The checks come before any change, so a refusal leaves neither a map entry nor a copied
    // file.
    EXPECT_FALSE(backend::ler_config().contains("capas_personalizadas"));
    EXPECT_TRUE(arquivos(PASTA_CAPAS()).empty());
}

TEST_F(Capas, EscolherAPropriaCapaGuardadaNaoAApaga) {
    escrever(f.appdata / "a.png", PNG);
    backend::definir_capa("steam-9", plataforma::utf8(f.appdata / "a.png"));
    const std::string guardada = backend::ler_config()["capas_personalizadas"]["steam-9"];
    // Source and destination are the same file here. Emptying or deleting the destination before
    // copying would destroy the user's only copy.
    EXPECT_TRUE(backend::definir_capa("steam-9", guardada));
    EXPECT_EQ(ler(plataforma::caminho(guardada)), PNG);
    EXPECT_EQ(arquivos(PASTA_CAPAS()).size(), 1u);
}

TEST_F(Capas, RemoverCapaEsqueceOMapaEDeixaOArquivo) {
    EXPECT_TRUE(backend::remover_capa("steam-1"));
    // Removing with no map yet still succeeds and leaves an empty object.
    EXPECT_EQ(backend::ler_config()["capas_personalizadas"], Json::object());

    escrever(f.appdata / "a.png", PNG);
    backend::definir_capa("steam-1", plataforma::utf8(f.appdata / "a.png"));
    const std::string guardada = backend::ler_config()["capas_personalizadas"]["steam-1"];
    EXPECT_TRUE(backend::remover_capa("steam-1"));
    EXPECT_EQ(backend::ler_config()["capas_personalizadas"], Json::object());
    EXPECT_TRUE(fs::exists(plataforma::caminho(guardada)));
}

// Whatever the game's entry held, or none: true, and only that entry goes.
TEST_F(Capas, RemoverCapaSoTiraAEntradaDoJogo) {
    const Json outro = {{"outro", "C:\\capas\\outro.png"}};
    const struct {
        const char* caso;
        Json mapa, depois;
    } casos[] = {
        {"sem o jogo", outro, outro},
        {"arquivo sumiu", {{"steam-1", plataforma::utf8(PASTA_CAPAS() / "sumiu.png")}, {"outro", outro["outro"]}}, outro},
        {"não é texto", {{"steam-1", 7}, {"outro", outro["outro"]}}, outro},
        {"mapa que não é objeto", "x", Json::object()},
    };
    for (const auto& c : casos) {
        // Each case writes its own map first, so nothing carries over from the one before. A map
        // that is not an object is replaced by an empty one.
        backend::salvar_config({{"capas_personalizadas", c.mapa}});
        EXPECT_TRUE(backend::remover_capa("steam-1")) << c.caso;
        EXPECT_EQ(backend::ler_config()["capas_personalizadas"], c.depois) << c.caso;
    }
}

TEST_F(Capas, CapaPersonalizadaSoDentroDaPastaDeCapas) {
    escrever(PASTA_CAPAS() / "boa.png", PNG);
    escrever(f.appdata / "segredo.txt", "senha");
    // The settings may hold any value, so a path counts only when it names an existing file inside
    // the covers folder. "escapa" begins with that folder but leaves it through "..", which a
    // plain prefix comparison would let through.
    const Json mapa = {
        {"dentro", plataforma::utf8(PASTA_CAPAS() / "boa.png")},
        {"fora", plataforma::utf8(f.appdata / "segredo.txt")},
        {"escapa", plataforma::utf8(PASTA_CAPAS() / ".." / "config.json")},
        {"sumiu", plataforma::utf8(PASTA_CAPAS() / "sumiu.png")},
        {"pasta", plataforma::utf8(PASTA_CAPAS())},
        {"numero", 3},
    };
    EXPECT_EQ(backend::capa_personalizada(mapa, "dentro"), mapa["dentro"]);
    for (const char* id : {"fora", "escapa", "sumiu", "pasta", "numero", "outro"})
        EXPECT_EQ(backend::capa_personalizada(mapa, id), "") << id;
}

// ---- the SteamGridDB key in the settings ----

TEST_F(Capas, ChaveProtegidaVoltaComoEraENaoFicaEmClaro) {
    EXPECT_EQ(backend::chave_sgdb(), "");
    // The spaces around the key must be trimmed on reading.
    backend::atualizar_config([](Json& cfg) { cfg["steamgriddb_chave"] = "  abc123  "; });
    EXPECT_EQ(backend::chave_sgdb(), "abc123");

    // Moved to the protected form on that first read.
    const Json cfg = backend::ler_config();
    EXPECT_FALSE(cfg.contains("steamgriddb_chave"));
    const std::string protegida = cfg["steamgriddb_chave_protegida"];
    EXPECT_EQ(protegida.find("abc123"), std::string::npos);
    // This time the key is read back from the protected form, since the plain entry is gone.
    EXPECT_EQ(backend::chave_sgdb(), "abc123");
}

TEST_F(Capas, ChaveProtegidaIlegivelLeComoNenhuma) {
    for (const char* protegida : {"não é base64", "AAAA", "Y29mcmUtZmFrZTr/"}) {
        // A stored value that cannot be turned back into a key must read as no key instead of
        // throwing.
        backend::atualizar_config([&](Json& cfg) { cfg["steamgriddb_chave_protegida"] = protegida; });
        EXPECT_EQ(backend::chave_sgdb(), "") << protegida;
    }
}

}  // namespace
