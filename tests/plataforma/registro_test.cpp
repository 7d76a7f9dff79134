// The native registry, under a key of this run's own in HKEY_CURRENT_USER.
#include "plataforma/registro.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"

namespace plataforma {
namespace {

// Exercises the registry interface against the real Windows registry. This first test needs no key
// and runs on every system, checking that a registry is offered exactly where the platform says it
// is Windows. The others share a fixture that picks a fresh key before each test and deletes it
// afterwards, and that skips them where there is no registry. They write and read back through the
// interface, or let the reg tool write first so that reading is checked on its own.
TEST(RegistroNativo, SoExisteNoWindows) { EXPECT_EQ(nativa().registro != nullptr, nativa().windows); }

class RegistroWindows : public testing::Test {
protected:
    inline static const std::string PAI = "Software\\KorvanaTeste";

    // Picks the key's name but does not create it; the first write of each test does that. On a
    // skip reg stays null.
    void SetUp() override {
        if (!nativa().registro) GTEST_SKIP() << "sem registro neste sistema";
        reg = nativa().registro;
        // The process id keeps apart runs going on at the same time, and the clock count keeps
        // apart the tests of one run.
        chave = PAI + "\\" + std::to_string(nativa().ambiente->pid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }

    // Googletest calls this even after SetUp skipped, hence the check for null before anything
    // else.
    void TearDown() override {
        // The interface deletes no keys, so the system's own tool clears ours
        // away, and the common parent with it once no run is using it.
        if (!reg) return;
        // The /f stops the tool from asking for confirmation. The exit code is ignored, since a
        // test may never have created its key.
        reg_exe({"delete", "HKCU\\" + chave, "/f"});
        // A missing parent gives nullopt, which differs from an empty list, so the deletion is
        // tried just when the parent exists and has no subkeys left.
        if (reg->subchaves(Raiz::usuario_atual, PAI) == std::vector<std::string>{})
            reg_exe({"delete", "HKCU\\" + PAI, "/f"});
    }

    // Takes the arguments without the program's name and puts it in front. The caller judges the
    // exit code.
    static Execucao reg_exe(std::vector<std::string> args) {
        args.insert(args.begin(), "reg");
        return nativa().executor->executar(args, std::chrono::seconds(60));
    }

    // Sorts a copy, because the registry promises no order for the subkeys it lists.
    static std::vector<std::string> ordenadas(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    Registro* reg = nullptr;
    std::string chave;
};

using Valores = std::map<std::string, ValorRegistro>;

// For the types the tests build by hand; tipo and the kind of data passed must match.
ValorRegistro valor(TipoRegistro tipo, decltype(ValorRegistro::dados) dados) { return {tipo, std::move(dados)}; }

TEST_F(RegistroWindows, CadaTipoVoltaComoFoiGravado) {
    // Mostly edge values. An empty text, binary or list must come back as present and empty, not
    // as absent. The largest dword would show a lost or extended sign, %USERPROFILE% must return
    // unexpanded, and the empty name is the key's default value.
    const Valores gravados = {
        {"texto", ValorRegistro::texto("ação ✓ C:\\Jogos")},
        {"vazio", ValorRegistro::texto("")},
        {"expansivel", valor(TipoRegistro::texto_expansivel, std::string("%USERPROFILE%\\Korvana"))},
        {"dword", ValorRegistro::dword(0xFFFFFFFFu)},
        {"qword", ValorRegistro::qword(0x0123456789ABCDEFull)},
        {"binario", ValorRegistro::binario({0, 1, 0x7F, 0xFF})},
        {"binario vazio", ValorRegistro::binario({})},
        {"multi", valor(TipoRegistro::multi_texto, std::vector<std::string>{"um", "dois espaços", "ação"})},
        {"multi vazio", valor(TipoRegistro::multi_texto, std::vector<std::string>{})},
        {"", ValorRegistro::texto("valor padrão")},
        {"nome ç", ValorRegistro::dword(7)},
    };
    // All are written before any is read, so a write that disturbs another value shows up.
    for (const auto& [nome, v] : gravados) reg->gravar(Raiz::usuario_atual, chave, nome, v);

    for (const auto& [nome, v] : gravados) EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, nome), v) << nome;
    const auto todos = reg->valores(Raiz::usuario_atual, chave);
    ASSERT_TRUE(todos);
    // The map removes the listing order, and whole equality also catches a value nobody wrote.
    EXPECT_EQ(Valores(todos->begin(), todos->end()), gravados);

    // Writing again replaces, type and all.
    reg->gravar(Raiz::usuario_atual, chave, "dword", ValorRegistro::texto("agora texto"));
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "dword"), ValorRegistro::texto("agora texto"));
}

TEST_F(RegistroWindows, LeValoresGravadosPorOutroPrograma) {
    ASSERT_EQ(reg_exe({"add", "HKCU\\" + chave, "/v", "n", "/t", "REG_DWORD", "/d", "42", "/f"}).codigo, 0);
    // The tool splits the list at \0, so this text is stored as two items, "a" and "b c".
    ASSERT_EQ(reg_exe({"add", "HKCU\\" + chave, "/v", "lista", "/t", "REG_MULTI_SZ", "/d", "a\\0b c", "/f"}).codigo, 0);
    ASSERT_EQ(reg_exe({"add", "HKCU\\" + chave, "/v", "bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).codigo, 0);
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "n"), ValorRegistro::dword(42));
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "lista"),
              valor(TipoRegistro::multi_texto, std::vector<std::string>{"a", "b c"}));
    // The leading zero byte must not be taken for an end or dropped.
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "bin"), ValorRegistro::binario({0x00, 0xFF, 0x10}));
}

TEST_F(RegistroWindows, SubchavesCriadasComOsPais) {
    reg->criar_chave(Raiz::usuario_atual, chave + "\\vazia");
    // Neither the parent nor the child exists yet, so one write has to create both levels.
    reg->gravar(Raiz::usuario_atual, chave + "\\pai ç\\filha", "x", ValorRegistro::dword(1));

    // Direct children alone are listed: filha, one level further down, must not appear. A missing
    // key turns into an empty list and fails the comparison.
    EXPECT_EQ(ordenadas(reg->subchaves(Raiz::usuario_atual, chave).value_or(std::vector<std::string>{})),
              (std::vector<std::string>{"pai ç", "vazia"}));
    EXPECT_EQ(reg->subchaves(Raiz::usuario_atual, chave + "\\pai ç"), (std::vector<std::string>{"filha"}));
    EXPECT_EQ(reg->subchaves(Raiz::usuario_atual, chave + "\\vazia"), std::vector<std::string>{});
    EXPECT_EQ(reg->valores(Raiz::usuario_atual, chave + "\\vazia")->size(), 0u);
}

TEST_F(RegistroWindows, AusenciasDaoNullopt) {
    const std::string ausente = chave + "\\nao existe";
    EXPECT_EQ(reg->valores(Raiz::usuario_atual, ausente), std::nullopt);
    EXPECT_EQ(reg->subchaves(Raiz::usuario_atual, ausente), std::nullopt);
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, ausente, "x"), std::nullopt);
    // From here the key exists and just the value is missing, which must read the same as a
    // missing key.
    reg->criar_chave(Raiz::usuario_atual, chave);
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "x"), std::nullopt);
}

TEST_F(RegistroWindows, ApagarValor) {
    // The second value is there to show that deleting one leaves its neighbour alone.
    reg->gravar(Raiz::usuario_atual, chave, "fica", ValorRegistro::dword(1));
    reg->gravar(Raiz::usuario_atual, chave, "sai", ValorRegistro::dword(2));
    reg->apagar_valor(Raiz::usuario_atual, chave, "sai");
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "sai"), std::nullopt);
    EXPECT_EQ(reg->ler(Raiz::usuario_atual, chave, "fica"), ValorRegistro::dword(1));
    // Already gone, or never there: nothing to do, no error.
    EXPECT_NO_THROW(reg->apagar_valor(Raiz::usuario_atual, chave, "sai"));
    // Here the key itself is missing, not just the value.
    EXPECT_NO_THROW(reg->apagar_valor(Raiz::usuario_atual, chave + "\\nao existe", "sai"));
}

TEST_F(RegistroWindows, FalhaDeEscritaTrazOErroDoSistema) {
    // A key name is at most 255 characters long.
    try {
        reg->gravar(Raiz::usuario_atual, chave + "\\" + std::string(300, 'k'), "x", ValorRegistro::dword(1));
        FAIL() << "a escrita deveria falhar";
    } catch (const ErroSistema& e) {
        EXPECT_NE(e.codigo(), 0);
        // Searching backwards from position 0 tests the start of the text: with code 5, it must
        // begin with "[WinError 5] ".
        EXPECT_EQ(std::string(e.what()).rfind("[WinError " + std::to_string(e.codigo()) + "] ", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace plataforma
