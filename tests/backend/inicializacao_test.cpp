/*
 * Checks the list of programs that start with Windows and the switch that turns one on or off.
 * inicializacao() merges the Run keys of user and machine with the Startup folder, then looks up
 * each item's state in a separate approval key. alternar_inicio() writes just that approval value,
 * so an entry or shortcut survives being switched off. The tests seed a fake registry and a
 * temporary appdata folder, call one of the two and read the result back; the last one does the
 * same on the real registry.
 */
#include "backend/inicializacao.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

using backend::alternar_inicio;
using backend::APROV_PASTA;
using backend::APROV_RUN;
using backend::inicializacao;
using backend::RUN;
using plataforma::Raiz;
using plataforma::ValorRegistro;
using Bytes = std::vector<std::uint8_t>;

class Inicializacao : public ::testing::Test {
protected:
    std::filesystem::path pasta() const {
        return f.appdata.caminho() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    }
    // The folder is created on first use, so a test that never calls this runs with no Startup
    // folder at all.
    void criar_na_pasta(const std::string& nome) {
        std::filesystem::create_directories(pasta());
        std::ofstream(pasta() / nome) << "atalho";
    }
    void run(Raiz raiz, const std::string& nome, const std::string& cmd) {
        f.fakes.registro.gravar(raiz, RUN, nome, ValorRegistro::texto(cmd));
    }
    void aprovacao(Raiz raiz, const char* chave, const std::string& nome, ValorRegistro v) {
        f.fakes.registro.gravar(raiz, chave, nome, std::move(v));
    }
    // An empty optional means the value was never written, which the tests use to prove that a key
    // was left alone.
    std::optional<ValorRegistro> aprovacao_lida(Raiz raiz, const char* chave, const std::string& nome) {
        return f.fakes.registro.ler(raiz, chave, nome);
    }
    static std::vector<std::string> nomes(const Json& itens) {
        std::vector<std::string> n;
        for (const auto& i : itens) n.push_back(i["nome"]);
        return n;
    }

    apoio::ComFakes f;
};

TEST_F(Inicializacao, ListsBothRunKeysAndTheStartupFolderAsRecords) {
    run(Raiz::usuario_atual, "Discord", "\"C:\\Users\\eu\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe");
    run(Raiz::maquina, "SecurityHealth", "%windir%\\system32\\SecurityHealthSystray.exe");
    aprovacao(Raiz::maquina, APROV_RUN, "SecurityHealth", ValorRegistro::binario({3, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0}));
    criar_na_pasta("Desktop.ini");
    criar_na_pasta("Steam.lnk");
    aprovacao(Raiz::usuario_atual, APROV_PASTA, "Steam.lnk", ValorRegistro::binario({1}));

    // Desktop.ini is dropped from the folder items. An approval whose first byte is 3 or 1 gives
    // ligado false, and Discord, with no approval value, counts as on. The command is reported as
    // stored, with %windir% unexpanded.
    const Json esperado = {
        {{"nome", "Discord"},
         {"cmd", "\"C:\\Users\\eu\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe"},
         {"exe", "Update.exe"}, {"origem", "Usuário"}, {"chave", "hkcu"}, {"aprov", "run"}, {"ligado", true}},
        {{"nome", "SecurityHealth"}, {"cmd", "%windir%\\system32\\SecurityHealthSystray.exe"},
         {"exe", "SecurityHealthSystray.exe"}, {"origem", "Todos (admin)"}, {"chave", "hklm"}, {"aprov", "run"},
         {"ligado", false}},
        {{"nome", "Steam.lnk"}, {"cmd", plataforma::utf8(pasta() / "Steam.lnk")}, {"exe", "Steam.lnk"},
         {"origem", "Pasta Inicializar"}, {"chave", "hkcu"}, {"aprov", "pasta"}, {"ligado", false}},
    };
    const Json itens = inicializacao();
    EXPECT_EQ(itens, esperado);
    EXPECT_EQ(itens[0].begin().key(), "nome");  // keys keep the record's order
}

TEST_F(Inicializacao, EmptyWithoutRegistryOrWithoutAnyItem) {
    EXPECT_EQ(inicializacao(), Json::array());

    // With no registry the list is empty even though a shortcut is waiting in the folder.
    apoio::ComFakes sem_registro(true, false);
    const auto outra = sem_registro.appdata.caminho() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    std::filesystem::create_directories(outra);
    std::ofstream(outra / "Steam.lnk") << "atalho";
    EXPECT_EQ(inicializacao(), Json::array());
}

TEST_F(Inicializacao, StartupFolderThatCannotBeListedFails) {
    // Only the parent is created, leaving the name Startup free for a plain file. A missing folder
    // means no items, but one that exists and cannot be read must raise an error and not pass for
    // an empty list.
    std::filesystem::create_directories(pasta().parent_path());
    std::ofstream(pasta()) << "não é uma pasta";
    EXPECT_THROW(inicializacao(), std::filesystem::filesystem_error);
}

TEST_F(Inicializacao, ApprovalFirstByteTellsOnOrOff) {
    struct Caso {
        std::optional<ValorRegistro> valor;
        bool ligado;
    };
    // An odd first byte means off and an even one on: 1, 3 and 7 are off, 0, 2 and 6 are on. Just
    // binary data with at least one byte is judged, so a missing or empty value, the text "\x03"
    // and the dword 3 all leave the item on.
    const std::vector<Caso> casos = {
        {std::nullopt, true},
        {ValorRegistro::binario({0, 0, 0}), true},
        {ValorRegistro::binario({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {ValorRegistro::binario({6}), true},
        {ValorRegistro::binario({1}), false},
        {ValorRegistro::binario({3, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0}), false},
        {ValorRegistro::binario({7, 2}), false},
        {ValorRegistro::binario({}), true},
        {ValorRegistro::texto("\x03"), true},
        {ValorRegistro::dword(3), true},
    };
    for (size_t k = 0; k < casos.size(); ++k) {
        // The entry "outro" is off in each case, so a lookup that ignored the name would fail
        // where "item" is on.
        backend::ValoresChave aprovados = {{"outro", ValorRegistro::binario({3})}};
        if (casos[k].valor) aprovados.emplace_back("item", *casos[k].valor);
        EXPECT_EQ(backend::_ligado(aprovados, "item"), casos[k].ligado) << "caso " << k;
    }
}

TEST_F(Inicializacao, ProgramNameFromCommandLine) {
    // A quoted command yields the last path part inside the quotes, whatever its extension. An
    // unquoted one is read up to the first space and must hold a name ending in .exe there:
    // "C:\Program" has none, so the result is empty. Text after the extension, such as ",1", is
    // cut, but x.exe.exe stays whole. The colon in C:app.exe also separates.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"\"C:\\Program Files\\App\\app.exe\" --minimizado", "app.exe"},
        {"  \"C:\\Program Files\\App\\app.exe\"", "app.exe"},
        {"\"C:\\Jogos\\leia-me.txt\"", "leia-me.txt"},
        {"C:\\Tools\\tool.EXE -silent", "tool.EXE"},
        {"C:/Tools/x.exe.exe", "x.exe.exe"},
        {"C:\\Tools\\tool.exe,1", "tool.exe"},
        {"C:app.exe", "app.exe"},
        {"C:\\Program Files\\App\\app.exe --minimizado", ""},
        {"rundll32 shell32.dll,Control_RunDLL", ""},
        {".exe", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [cmd, exe] : casos) EXPECT_EQ(backend::_nome_exe(cmd), exe) << cmd;
}

TEST_F(Inicializacao, SortsByUnicodeLowerCaseKeepingSourceOrderForTies) {
    run(Raiz::usuario_atual, "beta", "b.exe");
    run(Raiz::usuario_atual, "Alpha", "a.exe");
    run(Raiz::usuario_atual, "äbc", "c.exe");
    run(Raiz::maquina, "alpha", "a2.exe");
    run(Raiz::maquina, "Äbc", "c2.exe");
    criar_na_pasta("ALPHA.lnk");
    criar_na_pasta("Zeta.lnk");

    // Names are compared in lower case and ties keep the order user, machine, folder, so Alpha
    // precedes alpha. "äbc" sorts after "zeta.lnk" by code point. Lowering ASCII alone would put
    // "Äbc" before "äbc", since Ä has the smaller code.
    EXPECT_EQ(nomes(inicializacao()),
              (std::vector<std::string>{"Alpha", "alpha", "ALPHA.lnk", "beta", "Zeta.lnk", "äbc", "Äbc"}));
}

TEST_F(Inicializacao, SwitchingOffThenOnWritesExplorersBytesAndLeavesTheEntry) {
    const std::string cmd = "\"C:\\Jogos\\Launcher.exe\" /tray";
    run(Raiz::usuario_atual, "Launcher", cmd);
    f.fakes.relogio.avancar(12.75);  // 1'750'000'012.75 seconds since 1970

    EXPECT_EQ(alternar_inicio("Launcher", "hkcu", "run", false), (Json{{"ok", true}}));
    const std::uint64_t s = 1'750'000'012;
    // Off is 3, three zeros, then the whole seconds as eight bytes, lowest first. The fraction .75
    // is cut, so 1750000012 is 0x684EE18C and gives 8C E1 4E 68 00 00 00 00.
    Bytes desligado = {3, 0, 0, 0};
    for (int k = 0; k < 8; ++k) desligado.push_back(static_cast<std::uint8_t>(s >> (8 * k)));
    EXPECT_EQ(aprovacao_lida(Raiz::usuario_atual, APROV_RUN, "Launcher"), ValorRegistro::binario(desligado));
    EXPECT_FALSE(inicializacao()[0]["ligado"]);

    // Switching on overwrites the value instead of deleting it, and the time goes back to zeros.
    EXPECT_EQ(alternar_inicio("Launcher", "hkcu", "run", true), (Json{{"ok", true}}));
    EXPECT_EQ(aprovacao_lida(Raiz::usuario_atual, APROV_RUN, "Launcher"),
              ValorRegistro::binario({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(inicializacao()[0]["ligado"]);
    EXPECT_EQ(f.fakes.registro.ler(Raiz::usuario_atual, RUN, "Launcher"), ValorRegistro::texto(cmd));
}

TEST_F(Inicializacao, FolderItemsAndMachineItemsUseTheirOwnApprovalKeys) {
    criar_na_pasta("Steam.lnk");
    EXPECT_EQ(alternar_inicio("Steam.lnk", "hkcu", "pasta", false)["ok"], true);
    EXPECT_TRUE(aprovacao_lida(Raiz::usuario_atual, APROV_PASTA, "Steam.lnk"));
    // Agente has no Run entry, so the switch does not require the item to exist. For the same
    // reason Steam.lnk is the sole item listed below, at index 0.
    EXPECT_EQ(alternar_inicio("Agente", "hklm", "run", false)["ok"], true);
    EXPECT_TRUE(aprovacao_lida(Raiz::maquina, APROV_RUN, "Agente"));
    EXPECT_FALSE(aprovacao_lida(Raiz::usuario_atual, APROV_RUN, "Agente"));
    EXPECT_FALSE(inicializacao()[0]["ligado"]);
    EXPECT_TRUE(std::filesystem::exists(pasta() / "Steam.lnk"));
}

TEST_F(Inicializacao, MachineItemWithoutRightsAnswersAdminAndWritesNothing) {
    f.fakes.registro.negar_escrita(Raiz::maquina, "Software");
    // Refused access is answered with the fixed word "admin" and not the system's message, so a
    // caller can tell it from other failures.
    EXPECT_EQ(alternar_inicio("Agente", "hklm", "run", false), (Json{{"ok", false}, {"erro", "admin"}}));
    EXPECT_FALSE(aprovacao_lida(Raiz::maquina, APROV_RUN, "Agente"));
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
}

TEST_F(Inicializacao, OtherSystemErrorsComeBackAsTheirText) {
    struct RegistroQuebrado : plataforma::fake::RegistroFake {
        void gravar(Raiz, const std::string&, const std::string&, const ValorRegistro&) override {
            throw plataforma::ErroSistema(1018, "[WinError 1018] A chave está marcada para exclusão");
        }
    } quebrado;
    // Only the registry is replaced in this copy of the current platform; the other facilities
    // stay the fixture's fakes.
    auto p = plataforma::atual();
    p.registro = &quebrado;
    plataforma::instalar(p);
    EXPECT_EQ(alternar_inicio("App", "hkcu", "run", true),
              (Json{{"ok", false}, {"erro", "[WinError 1018] A chave está marcada para exclusão"}}));
}

TEST_F(Inicializacao, UnknownKeyOrKindIsRefusedWithoutWriting) {
    // Both words must match exactly: upper case, a trailing space or an empty string is refused.
    // The check comes before any write, and its message must differ from "admin", which would
    // suggest that more rights could help.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"HKCU", "run"}, {"hkcu ", "run"}, {"", "run"}, {"hkey_local_machine", "run"},
        {"hkcu", "RUN"}, {"hkcu", ""},     {"hklm", "startupfolder"},
    };
    for (const auto& [chave, aprov] : casos) {
        const Json r = alternar_inicio("App", chave, aprov, false);
        EXPECT_EQ(r["ok"], false) << chave << "/" << aprov;
        ASSERT_TRUE(r["erro"].is_string());
        EXPECT_NE(r["erro"], "admin");
        EXPECT_FALSE(r["erro"].get<std::string>().empty());
    }
    EXPECT_EQ(f.fakes.registro.escritas(), 0);
}

// Runs only where the build's own registry exists (the Windows build, under Wine).
TEST(InicializacaoNativa, SwitchesAnItemInTheRealRegistry) {
    auto* registro = plataforma::nativa().registro;
    if (!registro) GTEST_SKIP() << "sem registro neste sistema";
    // The process id keeps runs at the same time from sharing a value name in the real registry.
    const std::string nome = "KorvanaTeste-" + std::to_string(plataforma::nativa().ambiente->pid());
    registro->gravar(Raiz::usuario_atual, RUN, nome, ValorRegistro::texto("\"C:\\Korvana Teste\\k.exe\" -x"));

    // The list is read afresh on each call, so it shows the latest switch. An item not found gives
    // a null Json, whose fields fail the comparisons without throwing.
    auto achar = [&] {
        for (const auto& i : inicializacao())
            if (i["nome"] == nome) return i;
        return Json();
    };
    EXPECT_EQ(achar()["exe"], "k.exe");
    EXPECT_EQ(achar()["ligado"], true);
    EXPECT_EQ(alternar_inicio(nome, "hkcu", "run", false), (Json{{"ok", true}}));
    const auto lido = registro->ler(Raiz::usuario_atual, APROV_RUN, nome);
    // Stops here if nothing was written, since the next line dereferences the optional.
    ASSERT_TRUE(lido);
    const auto& bytes = std::get<Bytes>(lido->dados);
    EXPECT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(achar()["ligado"], false);
    EXPECT_EQ(alternar_inicio(nome, "hkcu", "run", true), (Json{{"ok", true}}));
    EXPECT_EQ(achar()["ligado"], true);

    // Both values need removing, because switching back on leaves an approval value behind.
    registro->apagar_valor(Raiz::usuario_atual, APROV_RUN, nome);
    registro->apagar_valor(Raiz::usuario_atual, RUN, nome);
}

}  // namespace
