// The real interface in the real window, at its default size and at its
// minimum: every section, filled with the longest data its answers can hold,
// must fit the window (and show no internal codes; dados/percurso.js lists
// what it looks at). The tour stands in for the bridge inside the page, so
// the program makes no call that leaves the machine.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "programa/programa.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Json relato(tela::Receptor& receptor) {
    const auto corpo = receptor.proximo(ARRANQUE);
    if (!corpo) return Json{{"falha", "a página não relatou"}};
    return Json::parse(*corpo);
}

class Larguras : public Programa {
protected:
    // Tours every section at the default size and at the minimum, with
    // `config` added to the tour's own settings (the PC it shows).
    void percorrer(const std::string& config) {
        const std::string display = tela::usar_tela_virtual();
        paginas_reais("<script>window.PERCURSO = {porta: " + std::to_string(receptor.porta()) +
                      ", tamanhos: [[1280, 820], [1080, 680]]" + config +
                      "};</script><script src=\"percurso.js\"></script>");
        fs::copy_file(fs::path(KORVANA_DADOS) / "percurso.js", pasta / "prog" / "ui" / "percurso.js",
                      fs::copy_options::overwrite_existing);
        tela::Processo korvana(programa(), ambiente({"DISPLAY=" + display}));
        const auto janela = tela::procurar_janela(display, "Korvana PRO", ARRANQUE);
        ASSERT_TRUE(janela) << "a janela principal não apareceu";

        const Json padrao = relato(receptor);
        ASSERT_FALSE(padrao.contains("falha")) << padrao["falha"];
        EXPECT_EQ(padrao["tamanho"], "1280x820");
        EXPECT_TRUE(padrao["problemas"].empty()) << padrao["problemas"].dump(2);

        tela::redimensionar(display, janela->id, 1080, 680);
        const Json minimo = relato(receptor);
        ASSERT_FALSE(minimo.contains("falha")) << minimo["falha"];
        EXPECT_EQ(minimo["tamanho"], "1080x680");
        EXPECT_TRUE(minimo["problemas"].empty()) << minimo["problemas"].dump(2);

        tela::pedir_fechamento(display, janela->id);
        EXPECT_EQ(korvana.esperar(30s), std::optional<int>(0));
    }
};

TEST_F(Larguras, NenhumaSecaoFicaMaisLargaQueAJanelaNoTamanhoPadraoNemNoMinimo) { percorrer(""); }

// Other systems show other notices and switch buttons off; the network down
// brings other messages. The same fit in both.
TEST_F(Larguras, ForaDoWindowsTudoCabeDoMesmoJeito) { percorrer(", windows: false"); }

TEST_F(Larguras, ForaDoWindowsESemRedeTudoCabeDoMesmoJeito) { percorrer(", windows: false, sem_rede: true"); }

}  // namespace
