/*
 * Exercises how a game's profile is suggested, completed, checked and stored, against a fake
 * registry and a temporary folder tree. The fixture records a Steam folder and its library list,
 * each test adds manifests and programs of chosen sizes, and the suggestion functions must find
 * their answer from that state, so all setup comes before the call under test. A suggestion flows
 * into perfil_ler, which fills gaps in the stored profile, and its result can go straight to
 * perfil_salvar, which either refuses the executable or updates both the configuration and the
 * registry values named after it.
 */
#include "turbo/perfis.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using plataforma::Raiz;
using plataforma::ValorRegistro;

// Only the size matters to the guess, so the content is filler. The parent folders come first
// because ofstream does not create them, and the temporary stream closes at the end of its
// statement, so the full size is on disk on return.
void arquivo(const fs::path& p, std::uintmax_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

void texto(const fs::path& p, const std::string& conteudo) {
    fs::create_directories(p.parent_path());
    // Binary mode keeps each \n as one byte on Windows too.
    std::ofstream(p, std::ios::binary) << conteudo;
}

// The appid stays 570 whatever file name a test saves this under, and installdir goes in
// unescaped, so a caller that wants a backslash must pass it already doubled.
std::string manifesto(const std::string& installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"570\"\n\t\"name\"\t\t\"Jogo\"\n\t\"installdir\"\t\t\"" + installdir + "\"\n}\n";
}

class Perfis : public ::testing::Test {
protected:
    std::string caminho(const fs::path& p) const { return plataforma::utf8(p); }
    // Steam in `steam`, with `libs` listed in its libraryfolders.vdf.
    void steam(const fs::path& pasta, const std::vector<std::string>& libs, bool maquina = false) {
        // The two hives use different value names. Writing the machine one leaves the user's
        // SteamPath as it was, which lets a test combine an empty SteamPath with a valid
        // InstallPath.
        if (maquina)
            f.fakes.registro.gravar(Raiz::maquina, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath",
                                    ValorRegistro::texto(caminho(pasta)));
        else
            f.fakes.registro.gravar(Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath",
                                    ValorRegistro::texto(caminho(pasta)));
        std::string vdf = "\"libraryfolders\"\n{\n";
        for (size_t k = 0; k < libs.size(); ++k) {
            std::string dobrado;  // the file writes every backslash twice
            // For example, D:\Lib2 is written as D:\\Lib2.
            for (char c : libs[k]) dobrado += c == '\\' ? std::string(2, c) : std::string(1, c);
            vdf += "\t\"" + std::to_string(k) + "\"\n\t{\n\t\t\"path\"\t\t\"" + dobrado + "\"\n\t}\n";
        }
        // The closing brace is added outside the loop, so an empty list still gives a well-formed
        // file with no libraries.
        texto(pasta / "steamapps" / "libraryfolders.vdf", vdf + "}\n");
    }
    // The value's name is the full path of the executable; nullopt means that no such value exists
    // under the key.
    std::optional<ValorRegistro> valor(const char* chave, const std::string& exe) {
        return f.fakes.registro.ler(Raiz::usuario_atual, chave, exe);
    }

    apoio::ComFakes f;
    apoio::PastaTemporaria pasta;
};

TEST_F(Perfis, PalpitePelaPastaDaSteamIgnoraInstaladoresEEscolheOMaior) {
    const fs::path lib2 = pasta / "Lib2";
    // The manifest goes only into the second library, so the lookup has to go past Steam's own
    // folder to find it.
    steam(pasta / "Steam", {caminho(pasta / "Steam"), caminho(lib2)});
    texto(lib2 / "steamapps" / "appmanifest_570.acf", manifesto("Jogo"));
    const fs::path jogo = lib2 / "steamapps" / "common" / "Jogo";
    arquivo(jogo / "Game.exe", 5000);
    // These installers and helpers have 9000 bytes against 5000 for Game.exe, so size alone would
    // pick one of them; they must be left out before sizes are compared.
    arquivo(jogo / "UnityCrashHandler64.exe", 9000);
    arquivo(jogo / "Setup.exe", 9000);
    arquivo(jogo / "_CommonRedist" / "vcredist.exe", 9000);
    // The biggest file at the top level, but not a program.
    arquivo(jogo / "leia.txt", 90000);
    arquivo(jogo / "a" / "b" / "Maior.exe", 90000);  // two levels down: never searched
    const Json j = {{"id", "steam-570"}};
    EXPECT_EQ(turbo::pasta_steam("570"), caminho(lib2 / "steamapps" / "common" / "Jogo"));
    EXPECT_EQ(turbo::sugerir_exe(j), caminho(jogo / "Game.exe"));

    arquivo(jogo / "Binaries" / "Win64" / "Shipping" / "Jogo-Win64.exe", 6000);  // three levels down
    // 6000 bytes beat 5000. This deep path is found while the 90000 bytes of a/b/Maior.exe still
    // do not count, so the rule is not a plain depth limit.
    EXPECT_EQ(turbo::sugerir_exe(j), caminho(jogo / "Binaries" / "Win64" / "Shipping" / "Jogo-Win64.exe"));
    arquivo(jogo / "Zeta.exe", 6000);  // same size: the greater path wins
    EXPECT_EQ(turbo::sugerir_exe(j), caminho(jogo / "Zeta.exe"));
}

TEST_F(Perfis, PalpiteSemSteamOuComDadosRuinsNaoDaNada) {
    EXPECT_EQ(turbo::sugerir_exe({{"id", "steam-570"}}), "");  // no Steam recorded
    // An empty SteamPath gives way to InstallPath.
    f.fakes.registro.gravar(Raiz::usuario_atual, "Software\\Valve\\Steam", "SteamPath", ValorRegistro::texto(""));
    // The library list is empty here, so Steam's own folder has to count as a library without
    // being listed.
    steam(pasta / "Steam", {}, true);
    texto(pasta / "Steam" / "steamapps" / "appmanifest_570.acf", manifesto("Jogo"));
    EXPECT_EQ(turbo::pasta_steam("570"), caminho(pasta / "Steam" / "steamapps" / "common" / "Jogo"));
    // Ids that are not digits and folder names that climb out are never used.
    EXPECT_EQ(turbo::pasta_steam("570/../1"), "");
    // Four backslashes in the source become two in the manifest, which stand for one: the folder
    // name reads ..\..\Windows.
    texto(pasta / "Steam" / "steamapps" / "appmanifest_571.acf", manifesto("..\\\\..\\\\Windows"));
    EXPECT_EQ(turbo::pasta_steam("571"), "");
    // A manifest that cannot be read only costs the guess.
    fs::create_directories(pasta / "Steam" / "steamapps" / "appmanifest_572.acf");
    // A folder sits where the manifest should be, so the path exists but cannot be read as a file.
    // The result is an empty guess, not an exception.
    EXPECT_EQ(turbo::sugerir_exe({{"id", "steam-572"}}), "");
}

TEST_F(Perfis, PalpitePeloIconeOuPeloExeDoRegistro) {
    arquivo(pasta / "Epic" / "Jogo.exe", 10);
    EXPECT_EQ(turbo::sugerir_exe({{"id", "epic-x"}, {"icone_exe", caminho(pasta / "Epic" / "Jogo.exe")}}),
              caminho(pasta / "Epic" / "Jogo.exe"));
    arquivo(pasta / "Riot Games" / "Riot Client" / "RiotClientServices.exe", 10);
    const Json riot = {{"id", "riot-valorant"},
                       {"icone_exe", caminho(pasta / "Riot Games" / "Riot Client" / "RiotClientServices.exe")},
                       {"exe", "C:\\Riot Games\\VALORANT\\VALORANT.EXE"}};
    // The icon's program exists on disk, yet the registered executable wins. The test never
    // creates that executable, and its upper-case extension comes back unchanged.
    EXPECT_EQ(turbo::sugerir_exe(riot), "C:\\Riot Games\\VALORANT\\VALORANT.EXE");
    EXPECT_EQ(turbo::sugerir_exe({{"id", "manual-1"}, {"exe", "C:\\Jogos\\atalho.lnk"}}), "");
    // A game without an id gives an empty guess here, whereas perfil_ler throws for it.
    EXPECT_EQ(turbo::sugerir_exe({{"nome", "sem id"}}), "");
}

TEST_F(Perfis, SoSugereOQueSalvarAceita) {
    fs::create_directories(pasta / "Epic" / "Fortnite");
    // A folder whose name ends in .exe passes a check of the extension alone, so the guess must
    // also ask whether it is a file.
    fs::create_directories(pasta / "Epic" / "Pasta.exe");
    arquivo(pasta / "Epic" / "Jogo.exe", 10);
    struct Caso {
        const char* nome;
        Json jogo;
        std::string sugestao;
    };
    // The ids must all differ: each pass saves a profile, and a stored executable would hide the
    // suggestion of a later case with the same id.
    const std::vector<Caso> casos = {
        // An Epic manifest with an empty launch executable names the install folder.
        {"pasta da Epic", {{"id", "epic-a"}, {"icone_exe", caminho(pasta / "Epic" / "Fortnite")}}, ""},
        {"pasta da Epic com exe do registro", {{"id", "epic-b"}, {"icone_exe", caminho(pasta / "Epic" / "Fortnite")},
                                               {"exe", "C:\\Jogos\\Jogo.exe"}},
         "C:\\Jogos\\Jogo.exe"},
        {"pasta terminada em .exe", {{"id", "epic-c"}, {"icone_exe", caminho(pasta / "Epic" / "Pasta.exe")}}, ""},
        {"exe sem pasta", {{"id", "manual-1"}, {"exe", "Jogo.exe"}}, ""},
        {"exe relativo", {{"id", "manual-2"}, {"exe", "..\\Jogo.exe"}}, ""},
        {"arquivo do ícone", {{"id", "epic-d"}, {"icone_exe", caminho(pasta / "Epic" / "Jogo.exe")}},
         caminho(pasta / "Epic" / "Jogo.exe")},
    };
    for (const auto& c : casos) {
        const Json perfil = turbo::perfil_ler(c.jogo);
        EXPECT_EQ(perfil["exe"], c.sugestao) << c.nome;
        EXPECT_EQ(perfil["exe_sugerido"], !c.sugestao.empty()) << c.nome;
        // What the dialog shows is what it can save.
        EXPECT_EQ(turbo::perfil_salvar(c.jogo["id"], perfil), true) << c.nome;
    }
}

TEST_F(Perfis, LerCompletaComPadroesSemGravarNada) {
    backend::atualizar_config([](Json& cfg) { cfg["jogo_com_modo"] = false; });
    const Json jogo = {{"id", "manual-1"}, {"exe", "C:\\Jogos\\Jogo.exe"}};
    EXPECT_EQ(turbo::perfil_ler(jogo), (Json{{"modo_jogo", false}, {"prioridade", true}, {"gpu_alta", true},
                                             {"sem_otimizacao_tela_cheia", false}, {"exe", "C:\\Jogos\\Jogo.exe"},
                                             {"exe_sugerido", true}}));
    EXPECT_EQ(turbo::perfil_ler({{"id", "manual-2"}})["exe_sugerido"], false);
    // Completing a profile happens in memory only; the configuration still has no profiles after
    // two reads.
    EXPECT_FALSE(backend::ler_config().contains("perfis"));
    EXPECT_THROW(turbo::perfil_ler({{"nome", "x"}}), std::invalid_argument);

    backend::atualizar_config([](Json& cfg) {
        cfg["perfis"] = {{"manual-1", {{"gpu_alta", nullptr}, {"exe", "D:\\Outro.exe"}, {"prioridade", 0}}}};
    });
    // Defaults fill only keys that are missing: the stored null and 0 stay as they are. With an
    // executable already stored nothing is suggested, so exe_sugerido is absent, not false.
    EXPECT_EQ(turbo::perfil_ler(jogo), (Json{{"gpu_alta", nullptr}, {"exe", "D:\\Outro.exe"}, {"prioridade", 0},
                                             {"modo_jogo", false}, {"sem_otimizacao_tela_cheia", false}}));
}

TEST_F(Perfis, SalvarGuardaCincoMembrosEAjustaOsValoresDoExecutavel) {
    const std::string exe = "C:\\Jogos\\Jogo.exe";
    Json perfil = {{"modo_jogo", true}, {"prioridade", true}, {"gpu_alta", true},
                   {"sem_otimizacao_tela_cheia", true}, {"exe", exe}, {"exe_sugerido", true}, {"extra", 1}};
    EXPECT_EQ(turbo::perfil_salvar("manual-1", perfil), true);
    EXPECT_EQ(valor(turbo::GPU_PREF, exe), ValorRegistro::texto("GpuPreference=2;"));
    EXPECT_EQ(valor(turbo::COMPAT, exe), ValorRegistro::texto("~ DISABLEDXMAXIMIZEDWINDOWEDMODE"));
    // Of the seven members sent, exe_sugerido and extra are dropped.
    EXPECT_EQ(backend::ler_config()["perfis"]["manual-1"],
              (Json{{"modo_jogo", true}, {"prioridade", true}, {"gpu_alta", true}, {"sem_otimizacao_tela_cheia", true},
                    {"exe", exe}}));

    // Another executable: the new one's values follow the flags, the old one's go.
    const std::string novo = "C:\\Jogos\\bin\\Novo.exe";
    EXPECT_EQ(turbo::perfil_salvar("manual-1", {{"gpu_alta", true}, {"exe", novo}}), true);
    EXPECT_EQ(valor(turbo::GPU_PREF, novo), ValorRegistro::texto("GpuPreference=2;"));
    // A flag that was not sent counts as off, so the new executable gets no compatibility value.
    EXPECT_EQ(valor(turbo::COMPAT, novo), std::nullopt);
    EXPECT_EQ(valor(turbo::GPU_PREF, exe), std::nullopt);
    EXPECT_EQ(valor(turbo::COMPAT, exe), std::nullopt);
    // Saving replaces the whole profile: the true from the first save must not survive a second
    // one that left it out.
    EXPECT_EQ(backend::ler_config()["perfis"]["manual-1"]["modo_jogo"], nullptr);

    // No executable: nothing written, the previous one's values cleared, exe kept as sent.
    EXPECT_EQ(turbo::perfil_salvar("manual-1", {{"exe", ""}}), true);
    EXPECT_EQ(valor(turbo::GPU_PREF, novo), std::nullopt);
    EXPECT_EQ(backend::ler_config()["perfis"]["manual-1"]["exe"], "");
    // A stored empty exe counts as no choice, so reading tries a suggestion again.
    EXPECT_TRUE(turbo::perfil_ler({{"id", "manual-1"}}).contains("exe_sugerido"));
}

TEST_F(Perfis, ExecutavelQueNaoEUmCaminhoDeProgramaNaoEGuardado) {
    for (const Json& exe : {Json("Jogo.exe"), Json("C:\\Jogos\\Jogo.bat"), Json("..\\Jogo.exe"), Json(7),
                            Json("C:\\Jogos\\a\nb.exe")}) {
        // The result has two shapes: plain true, or an object with ok false and a message.
        const Json r = turbo::perfil_salvar("manual-1", {{"gpu_alta", true}, {"exe", exe}});
        EXPECT_EQ(r["ok"], false) << exe;
        EXPECT_TRUE(r["erro"].is_string());
    }
    EXPECT_FALSE(backend::ler_config().contains("perfis"));
    // The path is checked before anything is written, so five refusals leave no trace, even with
    // gpu_alta on.
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
    // A network path counts as absolute and the extension may be in any case; a null executable
    // means none chosen.
    EXPECT_EQ(turbo::perfil_salvar("manual-1", {{"exe", "\\\\servidor\\jogos\\Jogo.EXE"}}), true);
    EXPECT_EQ(turbo::perfil_salvar("manual-1", {{"exe", nullptr}}), true);
}

TEST_F(Perfis, ForaDoWindowsSoGuardaOPerfil) {
    // This second set must be the one in force during the call, so the writes are counted on fora,
    // not on the fixture's f.
    apoio::ComFakes fora(false);
    EXPECT_EQ(turbo::perfil_salvar("manual-1", {{"gpu_alta", true}, {"exe", "C:\\Jogos\\Jogo.exe"}}), true);
    EXPECT_EQ(fora.fakes.registro.escritas(), 0);
    EXPECT_EQ(backend::ler_config()["perfis"]["manual-1"]["exe"], "C:\\Jogos\\Jogo.exe");
}

}  // namespace
