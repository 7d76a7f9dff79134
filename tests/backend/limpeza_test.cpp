/*
 * Measures and empties temporary folders that really exist on disk, while the environment, recycle
 * bin and command runner are fakes. The folders to clean are derived from environment variables,
 * so a test sets those before it calls the backend. Results are checked twice: in the returned
 * byte counts and in what is left on disk. Where a test creates a second set of fakes, the calls
 * made while it lives use that one instead of the fixture's.
 */
#include "backend/limpeza.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "apoio/apoio.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace {

namespace fs = std::filesystem;
using backend::analisar_limpeza;
using backend::limpar;
using backend::limpar_pasta;
using backend::pastas_temp;
using plataforma::utf8;

// Creates missing parent folders and writes exactly the given number of bytes, so the sums in the
// tests can be worked out from the calls.
void arquivo(const fs::path& p, std::size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// The separator is a wide character on Windows, hence the cast; it is plain ASCII on either
// system, so the text stays valid UTF-8.
std::string com_barra(const fs::path& p) { return utf8(p) + static_cast<char>(fs::path::preferred_separator); }

class Limpeza : public ::testing::Test {
protected:
    Limpeza() {
        // Every folder the Windows path looks at lies inside the test's own.
        var("SystemRoot", utf8(base / "Windows"));
        var("LOCALAPPDATA", utf8(base / "Local"));
    }
    // Changes the fake environment only; the variables of the real process stay as they are.
    void var(const std::string& nome, const std::string& valor) { f.fakes.ambiente.variaveis[nome] = valor; }

    apoio::ComFakes f;
    // Must be declared before base, which is initialised from it.
    apoio::PastaTemporaria pasta;
    fs::path base = pasta.caminho();
};

TEST_F(Limpeza, AnaliseSomaCadaPastaUmaVezComALixeira) {
    const fs::path temp = base / "Temp";
    arquivo(temp / "a.tmp", 100);
    arquivo(temp / "b.log", 250);
    arquivo(temp / "sub" / "fundo" / "c.bin", 1000);
    arquivo(base / "Windows" / "Temp" / "w.tmp", 7);
    arquivo(base / "Local" / "D3DSCache" / "sombra", 30);
    var("TEMP", utf8(temp));
    var("TMP", com_barra(temp));  // the same folder spelt another way
    f.fakes.shell.lixeira = 4096;

    // 1350 is 100 + 250 + 1000, counting every depth. The total is 1350 + 7 + 30 = 1387; the
    // recycle bin is reported apart and not added. TMP gives no second entry, because its trailing
    // separator is ignored when folders are compared.
    const Json esperado = {
        {"temp",
         {{{"pasta", utf8(temp)}, {"tamanho", 1350}},
          {{"pasta", utf8(base / "Windows" / "Temp")}, {"tamanho", 7}},
          {{"pasta", utf8(base / "Local" / "D3DSCache")}, {"tamanho", 30}}}},
        {"temp_total", 1387},
        {"lixeira", 4096},
    };
    EXPECT_EQ(analisar_limpeza(), esperado);
    EXPECT_TRUE(fs::exists(temp / "a.tmp"));  // measuring deletes nothing
}

TEST_F(Limpeza, ForaDoWindowsSoTempETmpESemLixeira) {
    apoio::ComFakes linux(false);
    // The Windows variables are copied over on purpose: the 7 bytes in Windows/Temp would show up
    // if those folders were still looked at.
    linux.fakes.ambiente.variaveis = f.fakes.ambiente.variaveis;
    arquivo(base / "Windows" / "Temp" / "w.tmp", 7);
    arquivo(base / "t" / "x", 5);
    linux.fakes.ambiente.variaveis["TMP"] = utf8(base / "t");
    // A variable naming a folder that does not exist adds nothing to the list.
    linux.fakes.ambiente.variaveis["TEMP"] = utf8(base / "nao-existe");
    linux.fakes.shell.lixeira = 4096;

    EXPECT_EQ(pastas_temp(), std::vector<std::string>{utf8(base / "t")});
    EXPECT_EQ(analisar_limpeza()["lixeira"], 0);
    // The arguments ask for temp, recycle bin and DNS in that order. The last two are requested
    // here and still do nothing.
    EXPECT_EQ(limpar(false, true, true), (Json{{"temp", 0}, {"lixeira", 0}, {"dns", false}}));
    EXPECT_EQ(linux.fakes.shell.esvaziamentos, 0);
    EXPECT_TRUE(linux.fakes.executor.chamadas().empty());
}

TEST_F(Limpeza, RecusaPastasQueNaoSaoTemporarias) {
    const fs::path perfil = base / "Users" / "jogador";
    const fs::path programas = base / "Program Files";
    // The refused folders are created for real, since a missing folder would be left out anyway
    // and prove nothing.
    fs::create_directories(perfil / "AppData");
    fs::create_directories(programas);
    f.fakes.ambiente.pessoal = perfil;
    var("ProgramFiles", utf8(programas));
    fs::create_directories(base / "Windows");

    const std::vector<std::pair<const char*, fs::path>> recusadas = {
        {"raiz do disco", base.root_path()},
        {"perfil do usuário", perfil},
        {"perfil com barra no fim", com_barra(perfil)},
        {"pasta que contém o perfil", base / "Users"},
        {"pasta do Windows", base / "Windows"},
        {"Arquivos de Programas", programas},
    };
    for (const auto& [caso, valor] : recusadas) {
        var("TEMP", utf8(valor));
        // With TMP empty, TEMP is the only candidate, so an empty list means it was refused.
        var("TMP", "");
        EXPECT_TRUE(pastas_temp().empty()) << caso;
    }

    // Cleaning with a refused TEMP leaves the profile as it was.
    arquivo(perfil / "documento.txt", 10);
    var("TEMP", utf8(perfil));
    EXPECT_EQ(limpar()["temp"], 0);
    EXPECT_TRUE(fs::exists(perfil / "documento.txt"));

    // A folder inside the profile is a temporary folder like any other.
    var("TEMP", utf8(perfil / "AppData"));
    EXPECT_EQ(pastas_temp(), std::vector<std::string>{utf8(perfil / "AppData")});
}

TEST_F(Limpeza, EsvaziaAPastaSemSeguirLigacoesQueContamOProprioTamanho) {
    const fs::path temp = base / "Temp";
    const fs::path fora = base / "fora";
    arquivo(temp / "a.tmp", 100);
    arquivo(temp / "sub" / "b.tmp", 20);
    arquivo(fora / "importante.txt", 9);
    arquivo(fora / "grande.bin", 5000);
    var("TEMP", utf8(temp));
    std::error_code e1, e2;  // some systems cannot make links; the rest still holds
    fs::create_directory_symlink(fora, temp / "ligacao", e1);
    fs::create_symlink(fora / "grande.bin", temp / "atalho.bin", e2);
    const bool ligacoes = !e1 && !e2;

    // Measuring counts a link to a file by its target, and never enters a link to a folder.
    EXPECT_EQ(backend::tamanho_pasta(utf8(temp)), ligacoes ? 5120 : 120);
    const Json r = limpar();
    // The contents go but the folder itself stays, and so do the files the links pointed to.
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::exists(fora / "importante.txt"));
    EXPECT_EQ(fs::file_size(fora / "grande.bin"), 5000u);
    // This asks about the real system, not the fake one, because the size of a link depends on the
    // host's file system. There only the 120 bytes of the plain files are certain.
    if (!ligacoes || plataforma::nativa().windows) {
        EXPECT_GE(r["temp"].get<std::int64_t>(), 120);
        return;
    }
    // Deleting counts each link by its own size, which here is the length of
    // the path it holds: never 0, never its target's size.
    const auto proprio = [](const fs::path& alvo) { return static_cast<std::int64_t>(alvo.native().size()); };
    // If fora were /tmp/a/fora, the links would add 11 and 22 bytes, for a total of 153.
    EXPECT_EQ(r, (Json{{"temp", 120 + proprio(fora) + proprio(fora / "grande.bin")}, {"lixeira", 0}, {"dns", false}}));
}

TEST_F(Limpeza, PerfilDaJanelaNaPastaTemporariaNaoEMedidoNemApagado) {
    const fs::path temp = base / "Temp";
    const fs::path perfil = temp / "Korvana-WebView2" / "4242-0000000000000001" / "EBWebView";
    arquivo(perfil / "Default" / "Cookies", 700);
    arquivo(perfil / "Local State", 80);
    arquivo(temp / "a.tmp", 100);
    arquivo(temp / "outro" / "Korvana-WebView2" / "x", 30);  // at any depth
    arquivo(temp / "outro" / "y.tmp", 4);
    var("TEMP", utf8(temp));

    // 100 + 4: the 780 bytes of the profile and the 30 under the same folder name deeper down are
    // left out.
    EXPECT_EQ(analisar_limpeza()["temp_total"], 104);
    // The 4 bytes of y.tmp are deleted yet not counted. An entry directly under the folder counts
    // only when it goes completely, and "outro" stays because of what it holds. The freed size can
    // therefore be smaller than the measured one.
    EXPECT_EQ(limpar()["temp"], 100);
    EXPECT_FALSE(fs::exists(temp / "a.tmp"));
    EXPECT_FALSE(fs::exists(temp / "outro" / "y.tmp"));
    EXPECT_EQ(fs::file_size(perfil / "Default" / "Cookies"), 700u);
    EXPECT_EQ(fs::file_size(perfil / "Local State"), 80u);
    EXPECT_TRUE(fs::exists(temp / "outro" / "Korvana-WebView2" / "x"));
}

TEST_F(Limpeza, ArquivoEmUsoFicaENaoConta) {
    if (!plataforma::nativa().windows) GTEST_SKIP() << "só o Windows impede apagar um arquivo aberto";
    const fs::path temp = base / "Temp";
    arquivo(temp / "solto.tmp", 100);
    arquivo(temp / "aberto.tmp", 40);
    arquivo(temp / "sub" / "outro.tmp", 5);
    arquivo(temp / "sub" / "preso.tmp", 8);
    // Opened for appending so the contents are not truncated, and kept open until the test ends,
    // which is what blocks the deletion.
    std::ofstream aberto(temp / "aberto.tmp", std::ios::app);
    std::ofstream preso(temp / "sub" / "preso.tmp", std::ios::app);
    // If the files were not really open, the checks below would say nothing.
    ASSERT_TRUE(aberto && preso);

    // Only solto.tmp counts. In "sub" the 5 byte file is deleted, but the folder survives with
    // preso.tmp in it, so it adds nothing.
    EXPECT_EQ(limpar_pasta(utf8(temp)), 100);
    EXPECT_FALSE(fs::exists(temp / "solto.tmp"));
    EXPECT_TRUE(fs::exists(temp / "aberto.tmp"));
    EXPECT_FALSE(fs::exists(temp / "sub" / "outro.tmp"));
    EXPECT_TRUE(fs::exists(temp / "sub" / "preso.tmp"));
}

TEST_F(Limpeza, PastaQueNaoSeListaLibertaZero) {
    // A missing folder and a path that is a file both give zero instead of throwing.
    EXPECT_EQ(limpar_pasta(utf8(base / "nao-existe")), 0);
    arquivo(base / "arquivo", 3);
    EXPECT_EQ(limpar_pasta(utf8(base / "arquivo")), 0);
    EXPECT_EQ(backend::tamanho_pasta(utf8(base / "nao-existe")), 0);
}

TEST_F(Limpeza, LixeiraEDnsConformeOsPedidos) {
    struct Caso {
        const char* nome;
        bool lixeira, dns;
        bool esvaziar_ok;
        int codigo_ipconfig;  // -1: ipconfig missing
        Json esperado;
        int esvaziamentos;
    };
    // The recycle bin reports its size only when emptying worked: 5000 on success, 0 on refusal,
    // though the attempt is made in both. DNS is true only when ipconfig exits with 0.
    const std::vector<Caso> casos = {
        {"nada pedido", false, false, true, 0, {{"temp", 0}, {"lixeira", 0}, {"dns", false}}, 0},
        {"lixeira esvaziada", true, false, true, 0, {{"temp", 0}, {"lixeira", 5000}, {"dns", false}}, 1},
        {"lixeira recusada", true, false, false, 0, {{"temp", 0}, {"lixeira", 0}, {"dns", false}}, 1},
        {"dns limpo", false, true, true, 0, {{"temp", 0}, {"lixeira", 0}, {"dns", true}}, 0},
        {"ipconfig falhou", false, true, true, 1, {{"temp", 0}, {"lixeira", 0}, {"dns", false}}, 0},
        {"ipconfig ausente", false, true, true, -1, {{"temp", 0}, {"lixeira", 0}, {"dns", false}}, 0},
    };
    for (const auto& c : casos) {
        // New fakes for each case, so the counters start from zero.
        apoio::ComFakes g;
        g.fakes.shell.lixeira = 5000;
        g.fakes.shell.esvaziar_ok = c.esvaziar_ok;
        // For -1 no answer is registered, which stands for a program that cannot be run; the
        // attempt is still recorded as a call.
        if (c.codigo_ipconfig >= 0) g.fakes.executor.responder({"ipconfig", "/flushdns"}, c.codigo_ipconfig, "ok");
        EXPECT_EQ(limpar(false, c.lixeira, c.dns), c.esperado) << c.nome;
        EXPECT_EQ(g.fakes.shell.esvaziamentos, c.esvaziamentos) << c.nome;
        EXPECT_EQ(g.fakes.executor.chamadas().size(), c.dns ? 1u : 0u) << c.nome;
    }
}

}  // namespace
