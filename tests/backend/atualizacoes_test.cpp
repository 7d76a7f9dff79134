/*
 * Checks how winget's upgrade table becomes a list of items, how the listing reports success or
 * failure, and which package ids are let into a console command. The table tests hand text
 * straight to the parser, which has three outcomes: items, an empty array when there is nothing to
 * update, and nullopt for text it does not recognise. The Winget fixture puts a fake program on a
 * fake PATH and scripts the executor's answers, so the listing runs from program lookup to parsing
 * without a real winget. The last test inspects the commands launched without waiting for them.
 */
#include "backend/atualizacoes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "apoio/dados.hpp"
#include "backend/console.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using backend::ler_tabela_winget;

Json item(const char* nome, const char* id, const char* atual, const char* nova) {
    return {{"nome", nome}, {"id", id}, {"atual", atual}, {"nova", nova}};
}

TEST(TabelaWinget, LeAsTabelasDoWinget) {
    struct Caso {
        const char* nome;
        std::string saida;
        std::optional<Json> itens;
    };
    const std::string en = apoio::ler_dado("winget_en.txt");
    // Without an Available column there is no new version to report, so a well-formed table of
    // installed programs is expected to read as nullopt.
    const std::string tres_colunas = "Name   Id   Version\n-------------------\nFoo    Foo  1.0\n";
    // Two kinds of emptiness must stay apart: a recognised header with no rows gives an empty
    // array, while a failure message, empty output or an unknown header gives nullopt.
    const std::vector<Caso> casos = {
        {"inglês com CR LF, nome cortado e segunda tabela", en,
         Json{item("Mozilla Firefox (x64 en-US)", "Mozilla.Firefox", "120.0", "121.0"),
              item("Microsoft Visual C++ 2015-2022 Redist…", "Microsoft.VCRedist.2015+.x64", "14.36.32532.0",
                   "14.38.33130.0"),
              item("Discord", "Discord.Discord", "1.0.9028", "1.0.9030")}},
        {"português, linha sem id descartada", apoio::ler_dado("winget_pt.txt"),
         Json{item("Google Chrome", "Google.Chrome", "119.0.6045", "120.0.6099"),
              item("Visual Studio Code", "Microsoft.VSCode", "1.84.2", "1.85.1"),
              item("Ação Jogos Ltda…", "AcaoJogos.Launcher", "2.3", "2.4")}},
        {"contagem antes de qualquer item é pulada",
         "Name  Id   Version Available Source\n----\n2 upgrades available.\nFoo   Foo  1.0     2.0       winget\n",
         Json{item("Foo", "Foo", "1.0", "2.0")}},
        {"cabeçalho sem linhas", "Name  Id   Version Available Source\n-----\n", Json::array()},
        {"mensagem de falha", "Falha ao abrir as fontes de pacotes.\n0x8a15000f : Data required by the source is missing",
         std::nullopt},
        {"saída vazia", "", std::nullopt},
        {"cabeçalho de três colunas", tres_colunas, std::nullopt},
        {"cabeçalho em outra língua", "Nom   ID   Version Disponible Source\n---\nFoo   Foo  1.0     2.0  winget\n",
         std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(ler_tabela_winget(c.saida), c.itens) << c.nome;

    // CR LF or LF line ends make no difference.
    std::string so_lf;
    // Drops a CR just where an LF follows, so a lone CR would stay in the text and the two inputs
    // differ in line ends alone.
    for (size_t i = 0; i < en.size(); ++i)
        if (!(en[i] == '\r' && i + 1 < en.size() && en[i + 1] == '\n')) so_lf += en[i];
    EXPECT_EQ(ler_tabela_winget(so_lf), ler_tabela_winget(en));
}

TEST(TabelaWinget, NadaAAtualizarNasMensagensDoProprioWinget) {
    // As winget prints them: after its spinner, with CR LF line ends.
    const std::string giro = "\r-\r\\\r|\r/\r\r-\r\\\r|\r/\r";
    // The spinner's lone CRs leave its characters on the same LF-ended line as the message, so the
    // message has to be recognised even though it does not start that line.
    for (const char* mensagem : {
             "No installed package found matching input criteria.",
             "Nenhum pacote instalado foi encontrado que corresponda aos critérios de entrada.",
             "No available upgrade found.\r\nNo newer package versions are available from the configured sources.",
         })
        EXPECT_EQ(ler_tabela_winget(giro + mensagem + "\r\n"), Json::array()) << mensagem;
}

class Winget : public ::testing::Test {
protected:
    // An empty file is enough: the program is found by name through PATH and PATHEXT, and the fake
    // executor supplies the output.
    Winget() {
        std::ofstream(pasta / "winget.exe") << "";
        f.fakes.ambiente.variaveis["PATH"] = plataforma::utf8(pasta.caminho());
        f.fakes.ambiente.variaveis["PATHEXT"] = ".exe";
    }
    // The answer is tied to this exact argument list, so a change to the backend's flags must be
    // repeated here and in the time-out case below. A later call takes the place of the earlier
    // answer, which lets one test go through several outcomes.
    void responder(int codigo, std::string saida) {
        f.fakes.executor.responder(
            {"winget", "upgrade", "--include-unknown", "--accept-source-agreements", "--disable-interactivity"}, codigo,
            std::move(saida));
    }
    apoio::ComFakes f;
    apoio::PastaTemporaria pasta;
};

TEST_F(Winget, ListaOuDizQueFalhou) {
    const Json erro = {{"ok", false}, {"erro", "winget"}};
    responder(0, apoio::ler_dado("winget_pt.txt"));
    const Json r = backend::programas_desatualizados();
    EXPECT_EQ(r["ok"], true);
    EXPECT_EQ(r["itens"].size(), 3u);
    EXPECT_EQ(f.fakes.executor.tempos().back(), std::chrono::seconds(120));

    // A Portuguese Windows with nothing to update (winget's own code for "no package found").
    responder(-1978335212,
              "\r-\r\\\r|\r/\rNenhum pacote instalado foi encontrado que corresponda aos critérios de entrada.\r\n");
    // The exit code is not zero, yet the result is a success with no items.
    EXPECT_EQ(backend::programas_desatualizados(), (Json{{"ok", true}, {"itens", Json::array()}}));

    // The code is 0x8a15000f read as a signed 32-bit number, the same value the message prints.
    responder(-1978335217, "Ocorreu um erro inesperado ao executar o comando:\n0x8a15000f");
    EXPECT_EQ(backend::programas_desatualizados(), erro);

    // A run that passed its time limit needs the whole Execucao, since the helper above sets just
    // a code and the output.
    f.fakes.executor.responder(
        {"winget", "upgrade", "--include-unknown", "--accept-source-agreements", "--disable-interactivity"},
        plataforma::Execucao{true, true, -1, "O comando 'winget' passou do tempo limite de 120 s", "", ""});
    EXPECT_EQ(backend::programas_desatualizados(), erro);

    f.fakes.ambiente.variaveis["PATH"] = "";
    // Counted before the call, because the earlier steps of this test have already left runs in
    // the list.
    const auto antes = f.fakes.executor.chamadas().size();
    EXPECT_EQ(backend::programas_desatualizados(), erro);
    EXPECT_EQ(f.fakes.executor.chamadas().size(), antes);  // nothing ran
}

// A null or empty id means every program. Any other id is placed inside a cmd.exe command line,
// where a quote would close the --id argument and an & would start a second command, so such ids
// must be refused as a whole instead of being escaped.
TEST(AtualizarPrograma, SoIdsDePacoteChegamAoConsole) {
    struct Caso {
        Json pid;
        const char* alvo;  // null: refused
    };
    const std::vector<Caso> casos = {
        {nullptr, "--all"},
        {"", "--all"},
        {"Mozilla.Firefox", "--id \"Mozilla.Firefox\" --exact"},
        {"Microsoft.VCRedist.2015+.x64", "--id \"Microsoft.VCRedist.2015+.x64\" --exact"},
        {"7zip.7zip", "--id \"7zip.7zip\" --exact"},
        {"Foo\" & calc & \"", nullptr},
        {"Foo & calc", nullptr},
        {"-x", nullptr},
        {".oculto", nullptr},
        {"Foo|Bar", nullptr},
        {"Foo\nBar", nullptr},
        {42, nullptr},
    };
    for (const auto& c : casos) {
        // New fakes for each case, so the list of launched commands holds this case's launch and
        // no other.
        apoio::ComFakes f;
        // The return value has to agree with what was launched: true with one command, false with
        // none.
        EXPECT_EQ(backend::atualizar_programa(c.pid), c.alvo != nullptr) << c.pid;
        const auto soltos = f.fakes.executor.soltos();
        if (!c.alvo) {
            EXPECT_TRUE(soltos.empty()) << c.pid;
            continue;
        }
        // Stops the test here when nothing was launched, since the next check reads the first
        // element.
        ASSERT_EQ(soltos.size(), 1u);
        // For 7zip.7zip the inner command is: winget upgrade --id "7zip.7zip" --exact, followed by
        // the two accept flags.
        EXPECT_EQ(soltos[0].first,
                  "cmd.exe /k " + backend::texto_console(std::string("winget upgrade ") + c.alvo +
                                                             " --accept-source-agreements --accept-package-agreements",
                                                         "Korvana - atualizando programas"))
            << c.pid;
    }
    apoio::ComFakes linux(false);
    EXPECT_FALSE(backend::atualizar_programa());
}

}  // namespace
