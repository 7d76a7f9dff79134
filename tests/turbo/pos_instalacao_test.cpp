// Post-install program lists: what winget's listing marks as installed, and
// the one console that installs the chosen catalogue programs.
#include "turbo/pos_instalacao.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "apoio/apoio.hpp"
#include "apoio/dados.hpp"
#include "backend/console.hpp"
#include "plataforma/texto.hpp"

namespace {

using plataforma::Execucao;

// The fake executor's answers are registered under this exact command, so it has to match what
// pos_lista runs, argument by argument.
const std::vector<std::string> LISTAR = {"winget", "list", "--accept-source-agreements", "--disable-interactivity"};

TEST(PosCatalogo, SeisGruposEVinteEUmProgramasSemRepetir) {
    std::vector<std::string> grupos;
    // A set drops duplicates, so it ends up as large as the program count only if no id appears
    // twice, even across groups.
    std::set<std::string> ids;
    std::size_t programas = 0;
    for (const auto& g : turbo::APPS_POS) {
        grupos.push_back(g.grupo);
        programas += g.apps.size();
        for (const auto& a : g.apps) {
            ids.insert(a.id);
            EXPECT_FALSE(a.nome.empty()) << a.id;
            // Every id is safe to put between double quotes on a cmd line.
            EXPECT_EQ(a.id.find_first_of("\"&|<>^%! "), std::string::npos) << a.id;
        }
    }
    EXPECT_EQ(grupos, (std::vector<std::string>{"Navegadores", "Jogos", "Comunicação", "Essenciais para jogos",
                                                "Utilitários", "Criação"}));
    EXPECT_EQ(programas, 21u);
    EXPECT_EQ(ids.size(), 21u);
}

// An id counts only as a whole word of the listing: a longer id that contains it must not mark the
// program as installed.
TEST(PosIdNaLista, SoOIdInteiroSemDiferencaDeCaixa) {
    struct Caso {
        const char* listagem;
        const char* id;
        bool achou;
    };
    // The fifth case holds the id twice, first inside Microsoft.DirectX.Extras and then alone at
    // the end, so the search must go on after a rejected hit. A backslash may come before the id,
    // as in the ARP entry. After it, a language suffix such as .pt-BR is accepted, but .ESR and
    // .pt-BRX are not.
    const std::vector<Caso> casos = {
        {"Steam  Valve.Steam  2.10  winget\n", "Valve.Steam", true},
        {"Steam  VALVE.STEAM  2.10\n", "Valve.Steam", true},
        {"Extras Microsoft.DirectX.Extras 1.0\n", "Microsoft.DirectX", false},
        {"Runtime Microsoft.DotNet.DesktopRuntime.80 80.0\n", "Microsoft.DotNet.DesktopRuntime.8", false},
        {"Extras Microsoft.DirectX.Extras\nDirectX Microsoft.DirectX", "Microsoft.DirectX", true},  // at the end
        {"Microsoft.DirectX\tx", "Microsoft.DirectX", true},
        {"XValve.Steam 1.0", "Valve.Steam", false},
        {"Valve.Steam2 1.0", "Valve.Steam", false},
        {"Valve.Steam-Beta 1.0", "Valve.Steam", false},
        {"Firefox (pt-BR) Mozilla.Firefox.pt-BR 133.0", "Mozilla.Firefox", true},  // a localised package
        {"Firefox ESR Mozilla.Firefox.ESR 128.5", "Mozilla.Firefox", false},
        {"Firefox Mozilla.Firefox.pt-BRX 1.0", "Mozilla.Firefox", false},
        {"Brave ARP\\Machine\\X64\\Brave.Brave 131", "Brave.Brave", true},
        {"Spotify Spotify.Spotify… 1.2", "Spotify.Spotify", false},  // cut short by winget: may be a longer id
        {"Notepad++ Notepad++.Notepad++ 8.7", "Notepad++.Notepad++", true},
        {"VC Microsoft.VCRedist.2015+.x64 14.4", "Microsoft.VCRedist.2015+.x64", true},
        {"", "Valve.Steam", false},
    };
    for (const auto& c : casos) EXPECT_EQ(turbo::_id_na_lista(c.listagem, c.id), c.achou) << c.listagem << " / " << c.id;
}

class PosLista : public ::testing::Test {
protected:
    // The flag lets a derived fixture repeat the same setup with fakes that are not Windows.
    explicit PosLista(bool windows = true) : f(windows) {
        // An empty file is enough, because the fake executor never runs it. PATH holds only this
        // folder, so finding winget does not depend on the machine running the tests.
        std::ofstream(pasta / "winget.exe") << "";
        f.fakes.ambiente.variaveis["PATH"] = plataforma::utf8(pasta.caminho());
        f.fakes.ambiente.variaveis["PATHEXT"] = ".exe";
    }
    // id -> instalado, over every group.
    static std::map<std::string, bool> instalados(const Json& r) {
        // The map is keyed by id, so its size equals the number of programs only while the
        // catalogue has no repeated id.
        std::map<std::string, bool> m;
        for (const auto& g : r["grupos"])
            for (const auto& a : g["apps"]) m[a["id"]] = a["instalado"];
        return m;
    }
    apoio::ComFakes f;
    apoio::PastaTemporaria pasta;
};

TEST_F(PosLista, MarcaOsInstaladosDaListagemDoWinget) {
    f.fakes.executor.responder(LISTAR, 0, apoio::ler_dado("winget_list.txt"));
    const Json r = turbo::pos_lista();
    // The listing is given 90 seconds, the same limit the timeout message in the next test
    // mentions.
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::seconds(90));
    EXPECT_EQ(r["winget"], true);

    std::set<std::string> marcados;
    for (const auto& [id, sim] : instalados(r))
        if (sim) marcados.insert(id);
    // Seven of the 21 programs. A set compares the whole result, so a program marked by mistake
    // fails as surely as one missed.
    EXPECT_EQ(marcados, (std::set<std::string>{"Google.Chrome", "Valve.Steam", "Notepad++.Notepad++", "9NKSQGP7F2NH",
                                               "Microsoft.VCRedist.2015+.x64", "Brave.Brave",
                                               "OBSProject.OBSStudio"}));

    // The groups and programs in catalogue order, with exactly their keys.
    ASSERT_EQ(r["grupos"].size(), turbo::APPS_POS.size());
    // The expected groups are built from the catalogue itself, so adding a program needs no edit
    // here. Comparing whole objects also catches an extra key.
    for (std::size_t i = 0; i < turbo::APPS_POS.size(); ++i) {
        const auto& g = turbo::APPS_POS[i];
        Json apps = Json::array();
        for (const auto& a : g.apps)
            apps.push_back({{"id", a.id}, {"nome", a.nome}, {"instalado", marcados.contains(a.id)}});
        EXPECT_EQ(r["grupos"][i], (Json{{"grupo", g.grupo}, {"apps", apps}}));
    }
    // Key order is part of the check: winget comes first, where sorted keys would put grupos
    // first.
    std::vector<std::string> chaves;
    for (const auto& [k, v] : r.items()) chaves.push_back(k);
    EXPECT_EQ(chaves, (std::vector<std::string>{"winget", "grupos"}));
}

TEST_F(PosLista, ListagemQueFalhaNaoMarcaNada) {
    // One run that never started and one that timed out. The first message contains Valve.Steam,
    // so searching the error text as if it were a listing would mark that program.
    for (const Execucao& e : {Execucao{false, false, -1, "O sistema não pode encontrar o arquivo Valve.Steam", "", ""},
                              Execucao{true, true, -1, "O comando 'winget' passou do tempo limite de 90 s", "", ""}}) {
        f.fakes.executor.responder(LISTAR, e);
        const Json r = turbo::pos_lista();
        // The flag says that winget was found, not that its listing worked.
        EXPECT_EQ(r["winget"], true);
        for (const auto& [id, sim] : instalados(r)) EXPECT_FALSE(sim) << id << " / " << e.mensagem;
        EXPECT_EQ(instalados(r).size(), 21u);
    }
}

TEST_F(PosLista, SemWingetListaTudoDesmarcadoSemRodarNada) {
    f.fakes.ambiente.variaveis["PATH"] = "";
    // A good listing stays ready on purpose: if the command ran in spite of the empty PATH,
    // programs would come out marked.
    f.fakes.executor.responder(LISTAR, 0, apoio::ler_dado("winget_list.txt"));
    const Json r = turbo::pos_lista();
    EXPECT_EQ(r["winget"], false);
    EXPECT_EQ(instalados(r).size(), 21u);
    for (const auto& [id, sim] : instalados(r)) EXPECT_FALSE(sim) << id;
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
}

class PosListaForaDoWindows : public PosLista {
protected:
    PosListaForaDoWindows() : PosLista(false) {}
};

// winget.exe is still on the fake PATH and the listing is ready, so only the platform can be what
// stops both calls.
TEST_F(PosListaForaDoWindows, NaoListaENaoInstala) {
    f.fakes.executor.responder(LISTAR, 0, apoio::ler_dado("winget_list.txt"));
    for (const auto& [id, sim] : instalados(turbo::pos_lista())) EXPECT_FALSE(sim) << id;
    EXPECT_TRUE(f.fakes.executor.chamadas().empty());
    EXPECT_FALSE(turbo::pos_instalar(Json::array({"Valve.Steam"})));
    EXPECT_TRUE(f.fakes.executor.soltos().empty());
}

// Builds the expected command for one program. In cmd a single & runs the next command whatever
// the previous one returned, so one failed install does not stop the rest.
std::string peca(const std::string& id) {
    return "echo. & echo === " + id + " === & winget install --id \"" + id +
           "\" -e --silent --accept-package-agreements --accept-source-agreements";
}

TEST(PosInstalar, SoIdsDoCatalogoNaOrdemDadaComRepeticoes) {
    // Pins the helper to a literal, so that a mistake in it cannot pass unnoticed in the
    // comparisons below.
    EXPECT_EQ(peca("Valve.Steam"),
              "echo. & echo === Valve.Steam === & winget install --id \"Valve.Steam\" -e --silent "
              "--accept-package-agreements --accept-source-agreements");
    struct Caso {
        Json ids;
        std::vector<std::string> instalados;  // empty: false, nothing started
    };
    // Ids are compared exactly here, so valve.steam is dropped although the listing search ignores
    // case. Display names, numbers, null, objects and text with extra commands are dropped too,
    // and the valid ids around them still install. A bare string is not a list, so it installs
    // nothing.
    const std::vector<Caso> casos = {
        {Json::array({"Spotify.Spotify", "Valve.Steam", "Spotify.Spotify"}),
         {"Spotify.Spotify", "Valve.Steam", "Spotify.Spotify"}},
        {Json::array({"Steam", "valve.steam", 3, nullptr, "Valve.Steam\" & del C:\\x & \"",
                      Json{{"id", "Valve.Steam"}}, "Notepad++.Notepad++", "Valve.Steam"}),
         {"Notepad++.Notepad++", "Valve.Steam"}},
        {Json::array(), {}},
        {Json::array({"Steam", "Google Chrome"}), {}},
        {"Valve.Steam", {}},
        {nullptr, {}},
    };
    for (const auto& c : casos) {
        // New fakes for each case, so the launches counted below belong to this case alone.
        apoio::ComFakes f;
        const bool r = turbo::pos_instalar(c.ids);
        const auto soltos = f.fakes.executor.soltos();
        // The console is started without asking for elevation.
        EXPECT_TRUE(f.fakes.shell.elevados().empty());
        if (c.instalados.empty()) {
            EXPECT_FALSE(r) << c.ids.dump();
            EXPECT_TRUE(soltos.empty()) << c.ids.dump();
            continue;
        }
        std::string comando;
        // The separator goes only between pieces: two ids give one command line, with the second
        // piece after " & ".
        for (const auto& id : c.instalados) comando += (comando.empty() ? "" : " & ") + peca(id);
        EXPECT_TRUE(r) << c.ids.dump();
        // ASSERT, not EXPECT, because the next lines index the first launch.
        ASSERT_EQ(soltos.size(), 1u);
        // With /k the console stays open after the last command, so the results can still be read.
        EXPECT_EQ(soltos[0].first, "cmd.exe /k " + backend::texto_console(comando, "Korvana - instalando programas"));
        EXPECT_TRUE(soltos[0].second);  // a console of its own
    }
}

TEST(PosInstalar, ConsoleQueNaoAbreChegaAoChamador) {
    apoio::ComFakes f;
    f.fakes.executor.recusar_solto = "cmd.exe";
    // A console that cannot start throws; false is kept for a request with nothing to install.
    EXPECT_THROW(turbo::pos_instalar(Json::array({"Valve.Steam"})), plataforma::ErroSistema);
}

}  // namespace
