/*
 * Checks two sets of helpers: reading and writing single registry values as JSON, and switching
 * power schemes through powercfg. The registry cases run on the in-memory registry and again on
 * the real one under a temporary key, which holds the fake to the system's behaviour. The power
 * cases script the replies of the fake executor, then look at the answer and at the commands it
 * received.
 */
#include "backend/registro_valores.hpp"

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "apoio/chave_temporaria.hpp"
#include "backend/modulo.hpp"
#include "backend/plano_energia.hpp"
#include "plataforma/plataforma.hpp"

namespace {

using backend::_gravar_dword;
using backend::_ler_dword;
using plataforma::Raiz;
using plataforma::TipoRegistro;
using plataforma::ValorRegistro;

// The same checks on the in-memory registry and, on Windows, on the real one.
class RegistroValores : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            if (!plataforma::nativa().registro) GTEST_SKIP() << "sem registro neste sistema";
            // Only the registry is swapped; the rest of the platform stays fake. p is a changed
            // copy, which takes effect when it is installed.
            auto p = f.fakes.plataforma();
            p.registro = plataforma::nativa().registro;
            plataforma::instalar(p);
        }
        // Taken after the swap, so that reg and the backend functions work on the same registry.
        reg = plataforma::atual().registro;
    }

    apoio::ComFakes f;
    apoio::ChaveTemporaria chave;
    plataforma::Registro* reg = nullptr;
};

TEST_P(RegistroValores, LeCadaTipoComoORegistroGuarda) {
    const auto c = chave.caminho();
    reg->gravar(Raiz::usuario_atual, c, "dword", ValorRegistro::dword(0xFFFFFFFFu));
    reg->gravar(Raiz::usuario_atual, c, "qword", ValorRegistro::qword(1ull << 40));
    reg->gravar(Raiz::usuario_atual, c, "texto", ValorRegistro::texto("ação"));
    reg->gravar(Raiz::usuario_atual, c, "expansivel", {TipoRegistro::texto_expansivel, std::string("%TEMP%\\x")});
    reg->gravar(Raiz::usuario_atual, c, "multi", {TipoRegistro::multi_texto, std::vector<std::string>{"1.1.1.1", "8.8.8.8"}});
    reg->gravar(Raiz::usuario_atual, c, "binario", ValorRegistro::binario({0, 0xFF}));

    // Read as unsigned: 0xFFFFFFFF is 4294967295, not -1.
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "dword"), Json(4294967295u));
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "qword"), Json(1ull << 40));
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "texto"), Json("ação"));
    // The variable comes back as it was stored, not expanded.
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "expansivel"), Json("%TEMP%\\x"));
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "multi"), Json::parse(R"(["1.1.1.1", "8.8.8.8"])"));
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "binario"), Json::binary({0, 0xFF}));
    // A missing value and a missing key both read as null, so a caller can't tell them apart from
    // the answer.
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "ausente"), nullptr);
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c + "\\nao existe", "dword"), nullptr);
}

TEST_P(RegistroValores, GravaDwordOuApagaComNull) {
    // Two levels below the temporary key, so the first write has to create the keys on its way.
    const auto c = chave.caminho() + "\\nova\\funda";
    // The rows share one value name and build on each other: null stands last, so it deletes a
    // value that is really there. Booleans are stored as 1 and 0, and a fraction is cut, not
    // rounded: 2.9 becomes 2.
    const struct {
        Json valor;
        Json lido;
    } casos[] = {
        {7, 7}, {0, 0}, {true, 1}, {false, 0}, {4294967295u, 4294967295u}, {2.9, 2}, {nullptr, nullptr},
    };
    for (const auto& caso : casos) {
        EXPECT_TRUE(_gravar_dword(Raiz::usuario_atual, c, "v", caso.valor)) << caso.valor;
        EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "v"), caso.lido) << caso.valor;
        if (!caso.valor.is_null()) {
            // The type is asked of the registry itself, because the JSON reading of 7 looks the
            // same for a dword and a qword.
            EXPECT_EQ(reg->ler(Raiz::usuario_atual, c, "v")->tipo, TipoRegistro::dword) << caso.valor;
        }
    }
    // Deleting what is not there is done, and leaves the key behind.
    const auto outra = chave.caminho() + "\\outra";
    EXPECT_TRUE(_gravar_dword(Raiz::usuario_atual, outra, "nunca", nullptr));
    EXPECT_TRUE(reg->valores(Raiz::usuario_atual, outra).has_value());
}

TEST_P(RegistroValores, ValorInvalidoEErroDeQuemChamaENaoMudaNada) {
    const auto c = chave.caminho();
    // A known value is put there first, so that the last check can show that the refused writes
    // left it alone.
    ASSERT_TRUE(_gravar_dword(Raiz::usuario_atual, c, "v", 5));
    // The range is 0 to 4294967295, so -1 and 4294967296 fall just outside it, and a
    // numeric-looking string is still the wrong kind. Such values throw, while a write that the
    // registry denies gives false.
    for (const Json& ruim : {Json(-1), Json(4294967296ull), Json("5"), Json::array(), Json(-0.5e10)})
        EXPECT_THROW(_gravar_dword(Raiz::usuario_atual, c, "v", ruim), std::invalid_argument) << ruim;
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, c, "v"), 5);
}

INSTANTIATE_TEST_SUITE_P(Registros, RegistroValores, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "real" : "memoria"; });

TEST(RegistroValoresFake, EscritaNegadaDaFalseSemRegistroTambem) {
    apoio::ComFakes f;
    // The denial is set on a key above the one written, and must hold for the keys below it.
    // Deleting is denied in the same way as writing.
    f.fakes.registro.negar_escrita(Raiz::maquina, "SYSTEM\\Tcpip");
    EXPECT_FALSE(_gravar_dword(Raiz::maquina, "SYSTEM\\Tcpip\\Params", "x", 1));
    EXPECT_FALSE(_gravar_dword(Raiz::maquina, "SYSTEM\\Tcpip\\Params", "x", nullptr));
    EXPECT_EQ(f.fakes.registro.escritas(), 0);

    // These fakes take over from f while it is still alive. They have no registry, so a read gives
    // null and a write gives false.
    apoio::ComFakes linux(false, false);
    EXPECT_EQ(_ler_dword(Raiz::usuario_atual, "Software\\X", "x"), nullptr);
    EXPECT_FALSE(_gravar_dword(Raiz::usuario_atual, "Software\\X", "x", 1));
}

// ---- power schemes ----

class PlanoEnergia : public testing::Test {
protected:
    apoio::ComFakes f;
    // A reference into f, which therefore has to be declared first.
    plataforma::fake::ExecutorFake& exe = f.fakes.executor;
    using Chamadas = std::vector<std::vector<std::string>>;
};

TEST_F(PlanoEnergia, PlanoAtivoEOPrimeiroGuidComoEscrito) {
    // The GUID is found by its shape, so the language of the text around it doesn't matter. With
    // two in the output the first wins, in the letter case it was printed in, and one with its
    // last group missing gives null.
    const struct {
        std::string saida;
        Json esperado;
    } casos[] = {
        {"GUID do Esquema de Energia: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Equilibrado)\n"
         "outro 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
         "381B4222-F694-41F0-9685-FF5BB260DF2E"},
        {"電源設定の GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (高パフォーマンス)", backend::PLANO_ALTO},
        {"sem guid aqui 381b4222-f694-41f0-9685", nullptr},
    };
    for (const auto& c : casos) {
        exe.responder({"powercfg", "/getactivescheme"}, 0, c.saida);
        EXPECT_EQ(backend::_plano_ativo(), c.esperado) << c.saida;
    }
    exe.responder({"powercfg", "/getactivescheme"}, plataforma::Execucao{});  // did not start
    EXPECT_EQ(backend::_plano_ativo(), nullptr);
}

TEST_F(PlanoEnergia, AltoDesempenhoPresenteUmComandoSo) {
    // When the first activation succeeds, no copy is made and no other command runs.
    exe.responder({"powercfg", "/setactive", backend::PLANO_ALTO}, 0, "");
    EXPECT_EQ(backend::_ativar_plano_desempenho(), backend::PLANO_ALTO);
    EXPECT_EQ(exe.chamadas(), (Chamadas{{"powercfg", "/setactive", backend::PLANO_ALTO}}));
}

TEST_F(PlanoEnergia, SemAltoDesempenhoCadaChamadaFazUmaCopiaNova) {
    int copias = 0;
    // Plays a system without the high-performance scheme: activating that one fails with 1 and any
    // other succeeds. In the arguments, a[1] is the action and a[2] the scheme. Each copy gets its
    // number as the last digit of the first group, so the answers show which copy was activated.
    exe.responder_programa("powercfg", [&](const std::vector<std::string>& a) {
        if (a[1] == "-duplicatescheme") {
            ++copias;
            return plataforma::Execucao{true, false, 0, "",
                                        "GUID do Esquema: 0000000" + std::to_string(copias) +
                                            "-aaaa-bbbb-cccc-dddddddddddd  (Desempenho Máximo)\n", ""};
        }
        const bool alto = a[2] == backend::PLANO_ALTO;
        return plataforma::Execucao{true, false, alto ? 1 : 0, "", alto ? "Parâmetro inválido" : "", ""};
    });
    // Each call tries the high-performance scheme, copies the maximum one and activates the copy.
    // The second call does not reuse the first copy, so its answer ends its first group in 2.
    EXPECT_EQ(backend::_ativar_plano_desempenho(), "00000001-aaaa-bbbb-cccc-dddddddddddd");
    EXPECT_EQ(backend::_ativar_plano_desempenho(), "00000002-aaaa-bbbb-cccc-dddddddddddd");
    // Command 0 is the refused attempt, 1 makes the copy and 2 activates it by the GUID read from
    // the output of 1.
    EXPECT_EQ(exe.chamadas()[1], (std::vector<std::string>{"powercfg", "-duplicatescheme", backend::PLANO_MAXIMO}));
    EXPECT_EQ(exe.chamadas()[2], (std::vector<std::string>{"powercfg", "/setactive", "00000001-aaaa-bbbb-cccc-dddddddddddd"}));
}

TEST_F(PlanoEnergia, NenhumPlanoAtivadoDaNull) {
    // The copy fails and prints no GUID.
    exe.responder({"powercfg", "/setactive", backend::PLANO_ALTO}, 1, "");
    exe.responder({"powercfg", "-duplicatescheme", backend::PLANO_MAXIMO}, 1, "Não foi possível");
    EXPECT_EQ(backend::_ativar_plano_desempenho(), nullptr);
    // There is no third command: without a GUID in the output there is nothing to activate.
    EXPECT_EQ(exe.chamadas().size(), 2u);
    // The copy is made but refuses to become active.
    exe.responder({"powercfg", "-duplicatescheme", backend::PLANO_MAXIMO}, 0, "11111111-2222-3333-4444-555555555555");
    // The refusal of the high-performance scheme set above still holds, so this reply concerns the
    // copy alone.
    exe.responder({"powercfg", "/setactive", "11111111-2222-3333-4444-555555555555"}, 1, "");
    EXPECT_EQ(backend::_ativar_plano_desempenho(), nullptr);
}

TEST(GuidValido, SoOPadraoExato) {
    EXPECT_TRUE(backend::_guid_valido("8C5E7FDA-e8bf-4a96-9a85-a6e23a8c635c"));
    // A valid GUID is not enough when something surrounds it: text after it or a space before it
    // fails, as do a digit too few, a letter past f and an option such as /h.
    for (const char* ruim : {"", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c & calc", " 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c",
                             "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635", "zc5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "/h"})
        EXPECT_FALSE(backend::_guid_valido(ruim)) << ruim;
}

}  // namespace
