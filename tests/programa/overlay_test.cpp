// The overlay window of the real program. The program runs in a network
// namespace of its own (unshare --net, only loopback up), so the overlay's
// ping of a public resolver cannot leave the machine: this test starts its
// own program again in such a namespace, and that copy does the work.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <thread>

#include "programa/programa.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* DENTRO = "KORVANA_TESTE_REDE_PROPRIA";

TEST_F(Programa, OverlayNoTopoSemFocoUmaSoJanelaAjustadaEFechadaComAPrincipal) {
    if (!std::getenv(DENTRO)) {
        const auto ambiente_externo = tela::ambiente_sem({}, {});
        tela::Processo teste_unshare({"unshare", "--net", "true"}, ambiente_externo);
        if (teste_unshare.esperar(10s) != std::optional<int>(0))
            GTEST_SKIP() << "sem permissão para criar uma rede própria (unshare --net)";
        const std::string eu = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string filtro = std::string("--gtest_filter=") +
                                   testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                                   testing::UnitTest::GetInstance()->current_test_info()->name();
        tela::Processo dentro({"unshare", "--net", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"", eu, filtro},
                              tela::ambiente_sem({"DISPLAY"}, {std::string(DENTRO) + "=1"}));
        const auto codigo = dentro.esperar(580s);
        EXPECT_EQ(codigo, std::optional<int>(0)) << dentro.saida();
        return;
    }

    const std::string display = tela::usar_tela_virtual();
    pagina(R"JS(
        const abertos = await Promise.all([api.overlay_abrir(), api.overlay_abrir()]);
        await relatar({de: "principal", abertos, estado: await api.overlay_estado()});
        await liberado();
        await relatar({de: "ajuste", ajustou: await api.overlay_ajustar(200, 100, 192, 152)});
    )JS");
    pagina(R"JS(
        await relatar({de: "overlay", dados: await api.overlay_dados()});
    )JS",
           "overlay.html");
    tela::Processo korvana(programa(), ambiente({"DISPLAY=" + display}));

    // The two pages report in either order; the main one then waits for the
    // window checks before it resizes the overlay.
    std::map<std::string, Json> relatos;
    while (relatos.size() < 2) {
        const auto corpo = receptor.proximo(ARRANQUE);
        ASSERT_TRUE(corpo) << "faltam relatos das páginas";
        const Json r = Json::parse(*corpo);
        ASSERT_FALSE(r.contains("falha")) << r.dump();
        relatos[r["de"]] = r;
    }
    // Two openings at once: both answered, one window.
    const Json& principal = relatos["principal"];
    EXPECT_EQ(principal["abertos"].size(), 2u);
    for (const auto& a : principal["abertos"]) EXPECT_EQ(a["ok"], true);
    EXPECT_EQ(principal["estado"]["aberto"], true);
    EXPECT_EQ(principal["estado"]["fps"], false);  // no tool and not elevated here
    const Json& dados = relatos["overlay"]["dados"];
    for (const char* chave : {"fps", "cpu", "ram", "gpu", "ping"}) EXPECT_TRUE(dados.contains(chave)) << chave;
    EXPECT_TRUE(dados["ping"].is_null());  // nothing outside answers in this namespace

    const auto overlay = tela::procurar_janela(display, "Korvana Overlay", ARRANQUE);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(tela::contar_janelas(display, "Korvana Overlay"), 1);
    EXPECT_EQ(std::pair(overlay->x, overlay->y), std::pair(24, 24));
    EXPECT_EQ(std::pair(overlay->largura, overlay->altura), std::pair(240, 190));
    EXPECT_FALSE(overlay->decorada);
    EXPECT_TRUE(overlay->acima);
    EXPECT_TRUE(overlay->fora_da_barra);
    EXPECT_FALSE(overlay->aceita_foco);

    receptor.liberar();
    const auto ajuste = receptor.proximo(30s);
    ASSERT_TRUE(ajuste);
    EXPECT_EQ(Json::parse(*ajuste)["ajustou"], true);
    auto ajustada = tela::procurar_janela(display, "Korvana Overlay", 0ms);
    for (int i = 0; i < 600 && ajustada && ajustada->largura != 250; ++i) {
        std::this_thread::sleep_for(50ms);
        ajustada = tela::procurar_janela(display, "Korvana Overlay", 0ms);
    }
    ASSERT_TRUE(ajustada);
    EXPECT_EQ(std::pair(ajustada->largura, ajustada->altura), std::pair(250, 125));

    // Closing the main window closes the overlay too, so the program ends.
    const auto principal_janela = tela::procurar_janela(display, "Korvana PRO", 10s);
    ASSERT_TRUE(principal_janela);
    tela::pedir_fechamento(display, principal_janela->id);
    EXPECT_EQ(korvana.esperar(30s), std::optional<int>(0));
}

}  // namespace
