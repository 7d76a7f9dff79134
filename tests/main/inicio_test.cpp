// The start-up sequence on the fake platform: the component check and its
// notice, then the main window and the window loop.
#include "main/inicio.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "apoio/apoio.hpp"
#include "apoio/porta.hpp"
#include "backend/modulo.hpp"
#include "main/programa.hpp"

namespace {

using plataforma::ErroSistema;

// Records message boxes and identity requests. `mostrar` is the answer given about whether a box
// could be shown; the attempt is recorded either way.
class ShellTeste : public plataforma::fake::ShellFake {
public:
    bool mensagem_erro(const std::string& titulo, const std::string& texto) override {
        caixas.emplace_back(titulo, texto);
        return mostrar;
    }
    bool definir_identidade(const std::string& id) override {
        identidades.push_back(id);
        // Thrown after the request is recorded, so a refused request still counts as made.
        if (recusar_identidade) throw ErroSistema(5, "Acesso negado.");
        return true;
    }
    bool mostrar = true;
    bool recusar_identidade = false;
    std::vector<std::pair<std::string, std::string>> caixas;
    std::vector<std::string> identidades;
};

// The memory reading can be made to fail, which the component check sees as missing system
// information. The count of CPU readings tells whether start-up got past that check.
class SistemaTeste : public plataforma::fake::SistemaFake {
public:
    plataforma::Memoria memoria() override {
        if (quebrado) throw ErroSistema(2, "sem leituras do sistema");
        return SistemaFake::memoria();
    }
    double carga_cpu() override {
        ++leituras_cpu;
        return SistemaFake::carga_cpu();
    }
    bool quebrado = false;
    int leituras_cpu = 0;
};

class JanelasTeste : public plataforma::fake::HospedeJanelasFake {
public:
    plataforma::IdJanela criar(const plataforma::OpcoesJanela& o) override {
        if (recusar) throw std::runtime_error("janela recusada");
        // The method names are copied while the exposed object is at hand, so a test can still
        // compare them after the program has ended and that object is gone.
        if (o.exposto) metodos = o.exposto->metodos();
        return HospedeJanelasFake::criar(o);
    }
    void ao_fechar(plataforma::IdJanela janela, std::function<void()> acao) override {
        // Noted and then passed on to the fake, so the program's own handler is really registered
        // and runs when `rodar` destroys the window.
        avisos.push_back(janela);
        HospedeJanelasFake::ao_fechar(janela, std::move(acao));
    }
    // The user closes the main window while the loop runs; its handler ends
    // before the loop returns, as with the real host.
    void rodar(const std::string& icone, bool depuracao) override {
        rodadas.emplace_back(icone, depuracao);
        for (const auto id : avisos) destruir(id);
        esperar_eventos();
    }
    bool recusar = false;
    std::vector<std::string> metodos;
    std::vector<plataforma::IdJanela> avisos;
    std::vector<std::pair<std::string, bool>> rodadas;
};

// The fakes with the doubles above in place, installed for one run.
struct Cenario {
    // The fakes are installed first, and then three services are replaced by the doubles. The
    // platform keeps their addresses, so a Cenario must stay where it was built.
    explicit Cenario(bool windows = true) : f(windows) {
        // The program folder is taken from this path, which is why the page and the icon are
        // expected under /opt/korvana.
        f.fakes.ambiente.programa = std::filesystem::path("/opt/korvana") / "korvana";
        auto p = f.fakes.plataforma(windows);
        p.shell = &shell;
        p.sistema = &sistema;
        p.janelas = &janelas;
        plataforma::instalar(p);
    }
    // The program's end waits for background work and tells when some kept
    // running: none of an earlier test's (one process runs them all on
    // Windows) may be there to be told of.
    int rodar() {
        // EXPECT is used because the ASSERT form returns without a value and does not compile in a
        // function that returns int.
        EXPECT_TRUE(apoio::sem_fundo()) << "trabalho de um teste anterior ainda em fundo";
        return korvana::iniciar_programa(saida, erros);
    }

    apoio::ComFakes f;
    ShellTeste shell;
    SistemaTeste sistema;
    JanelasTeste janelas;
    std::ostringstream saida, erros;
};

TEST(Inicio, ComponenteAusenteMostraOAvisoETerminaComUmSemMaisNada) {
    struct Caso {
        std::string janelas_ausente;
        bool sistema_quebrado;
        std::string nomeado;
    };
    // When both checks would fail, the window component is named and a single notice appears, so
    // the third case expects the same box as the first.
    for (const Caso& c : {Caso{"WebView2", false, "WebView2"}, Caso{"", true, "informações do sistema"},
                          Caso{"WebView2", true, "WebView2"}}) {
        Cenario s;
        s.janelas.ausente = c.janelas_ausente;
        s.sistema.quebrado = c.sistema_quebrado;

        EXPECT_EQ(s.rodar(), 1) << c.nomeado;
        using Caixa = std::pair<std::string, std::string>;
        EXPECT_EQ(s.shell.caixas, (std::vector<Caixa>{{"Korvana", "Falta o componente " + c.nomeado +
                                                                     ".\n\nRode de novo o \"Instalar Korvana.bat\"."}}));
        // The box was shown, so the line with the install command is not printed as well.
        EXPECT_EQ(s.saida.str(), "");
        EXPECT_TRUE(s.janelas.criadas().empty());
        // From here on the checks show that the program stopped at the notice: no identity, no CPU
        // reading, no command run and no settings file written.
        EXPECT_TRUE(s.shell.identidades.empty());
        EXPECT_EQ(s.sistema.leituras_cpu, 0);
        EXPECT_TRUE(s.f.fakes.executor.chamadas().empty());
        EXPECT_FALSE(std::filesystem::exists(backend::ARQ_CONFIG()));
    }
}

TEST(Inicio, SemCaixaDeMensagemOAvisoSaiNumaLinhaComOComandoDeInstalar) {
    for (const bool windows : {true, false}) {
        Cenario s(windows);
        // The missing component and the command printed for it both depend on the platform, so
        // each is tried with its own pair.
        s.janelas.ausente = windows ? "WebView2" : "WebKitGTK";
        s.shell.mostrar = false;

        EXPECT_EQ(s.rodar(), 1);
        EXPECT_EQ(s.saida.str(), windows ? "Falta o componente WebView2: winget install Microsoft.EdgeWebView2Runtime\n"
                                         : "Falta o componente WebKitGTK: apt-get install libwebkit2gtk-4.1-0\n");
    }
}

TEST(Inicio, AbreAJanelaPrincipalNaInterfaceERodaOLacoAteFechar) {
    Cenario s;
    EXPECT_EQ(s.rodar(), 0);

    EXPECT_EQ(korvana::PASTA(), std::filesystem::path("/opt/korvana"));
    EXPECT_EQ(s.shell.identidades, std::vector<std::string>{"Korvana.Otimizador"});
    // One CPU reading is made during start-up, and the failing cases above expect none.
    EXPECT_EQ(s.sistema.leituras_cpu, 1);
    const auto criadas = s.janelas.criadas();
    ASSERT_EQ(criadas.size(), 1u);
    const auto& o = criadas[0];
    EXPECT_EQ(o.titulo, "Korvana PRO");
    EXPECT_EQ(o.pagina, (korvana::PASTA() / "ui" / "index.html").string());
    // The tuple lists width and height first, then the minimum width and height. Swapping two of
    // them in the options would fail here.
    EXPECT_EQ(std::tie(o.largura, o.altura, o.largura_minima, o.altura_minima), std::make_tuple(1280, 820, 1080, 680));
    EXPECT_EQ(o.cor_fundo, "#0A0816");
    // Finding a known method name shows that the window was given the Api object to expose.
    EXPECT_NE(std::find(s.janelas.metodos.begin(), s.janelas.metodos.end(), "iniciar"), s.janelas.metodos.end());
    // The close handler is attached to the main window; without it the fake loop would find no
    // window to destroy.
    EXPECT_EQ(s.janelas.avisos, std::vector<plataforma::IdJanela>{1});
    using Rodada = std::pair<std::string, bool>;
    EXPECT_EQ(s.janelas.rodadas, (std::vector<Rodada>{{(korvana::PASTA() / "korvana.ico").string(), false}}));
    EXPECT_EQ(s.saida.str() + s.erros.str(), "");
}

TEST(Inicio, IdentidadeNaBarraDeTarefasSoNoWindowsESemImpedirOInicio) {
    struct Caso {
        bool windows;
        bool recusar;
        std::size_t pedidas;
    };
    // The first case asks for the identity and is refused, the second must not ask at all, and
    // both still open the window and end with 0.
    for (const Caso& c : {Caso{true, true, 1}, Caso{false, false, 0}}) {
        Cenario s(c.windows);
        s.shell.recusar_identidade = c.recusar;
        EXPECT_EQ(s.rodar(), 0);
        EXPECT_EQ(s.shell.identidades.size(), c.pedidas);
        EXPECT_EQ(s.janelas.criadas().size(), 1u);
    }
}

// Started from the desktop, the program has no console: the error is shown
// in a box as well, whether the box can be shown or not.
TEST(Inicio, ErroQueEscapaApareceNumaCaixaVaiParaOsErrosETerminaComUm) {
    for (const bool mostrar : {true, false}) {
        Cenario s;
        // Window creation is the step that throws here, after the component check has passed, so
        // the error escapes from the middle of start-up.
        s.janelas.recusar = true;
        s.shell.mostrar = mostrar;
        EXPECT_EQ(s.rodar(), 1);
        using Caixa = std::pair<std::string, std::string>;
        EXPECT_EQ(s.shell.caixas,
                  (std::vector<Caixa>{{"Korvana", "O Korvana não pôde continuar.\n\njanela recusada"}}));
        // The message goes to the error stream whether or not the box appeared, unlike the
        // missing-component notice, which is printed on the normal output when no box can be
        // shown.
        EXPECT_EQ(s.erros.str(), "janela recusada\n");
        EXPECT_EQ(s.saida.str(), "");
    }
}

}  // namespace
