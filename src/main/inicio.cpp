#include "main/inicio.hpp"

#include <chrono>
#include <exception>
#include <ostream>
#include <string>

#include "backend/fundo.hpp"
#include "backend/modulo.hpp"
#include "main/api.hpp"
#include "main/programa.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/texto.hpp"

namespace korvana {

namespace {

// How long the end waits for background threads to stop.
constexpr std::chrono::seconds ESPERA_FUNDO{5};

// The first indispensable component that cannot be used, or empty when both
// can. The window host is asked first, so it is the one named when both fail.
std::string componente_ausente(const plataforma::Plataforma& p) {
    std::string falta;
    if (!p.janelas->disponivel(falta)) return falta.empty() ? "janelas" : falta;
    try {
        p.sistema->memoria();
    } catch (const std::exception&) {
        return "informações do sistema";
    }
    return "";
}

void avisar_ausente(const plataforma::Plataforma& p, const std::string& componente, std::ostream& saida) {
    bool mostrado = false;
    try {
        mostrado = p.shell->mensagem_erro(
            "Korvana", "Falta o componente " + componente + ".\n\nRode de novo o \"Instalar Korvana.bat\".");
    } catch (const std::exception&) {
    }
    if (!mostrado) {
        const char* instalar =
            p.windows ? "winget install Microsoft.EdgeWebView2Runtime" : "apt-get install libwebkit2gtk-4.1-0";
        saida << "Falta o componente " << componente << ": " << instalar << std::endl;
    }
}

// `fundo_a_tempo` tells, once this returned or threw, whether every background
// thread stopped within ESPERA_FUNDO of the stop.
void main(bool& fundo_a_tempo) {
    const auto& p = plataforma::atual();
    if (backend::WINDOWS()) {
        try {
            p.shell->definir_identidade("Korvana.Otimizador");
        } catch (const std::exception&) {
            // The taskbar identity is a nicety; start-up goes on without it.
        }
    }
    // Sets the baseline that the first metrics reading measures from.
    p.sistema->carga_cpu();

    Api api;
    // However the loop ends, and before `api` goes: the background threads
    // are asked to stop and waited for.
    struct Fim {
        bool& a_tempo;
        ~Fim() {
            backend::pedir_parada();
            a_tempo = backend::esperar_fundo(ESPERA_FUNDO);
        }
    } fim{fundo_a_tempo};
    plataforma::OpcoesJanela opcoes;
    opcoes.titulo = "Korvana PRO";
    opcoes.pagina = plataforma::utf8(PASTA() / "ui" / "index.html");
    opcoes.exposto = &api;
    opcoes.largura = 1280;
    opcoes.altura = 820;
    opcoes.largura_minima = 1080;
    opcoes.altura_minima = 680;
    opcoes.cor_fundo = "#0A0816";
    const plataforma::IdJanela janela = p.janelas->criar(opcoes);
    api._definir_janela(janela);
    p.janelas->ao_fechar(janela, [&api] {
        // Work in the background gives up now, and so do page calls waiting on it.
        backend::pedir_parada();
        api._janela_fechou();
    });
    // Returns once every window has closed and the calls still running have
    // ended, so `api` outlives everything that uses it.
    p.janelas->rodar(plataforma::utf8(PASTA() / "korvana.ico"), false);
}

// Work that kept running after the stop was asked is a fault of that work;
// the program still ends normally, and says so on the error stream.
void avisar_fundo_atrasado(std::ostream& erros) {
    const std::size_t restantes = backend::threads_em_fundo();
    erros << "Korvana: ";
    if (restantes == 0)
        erros << "o trabalho em segundo plano levou mais de " << ESPERA_FUNDO.count() << " s para parar.";
    else
        erros << restantes
              << (restantes == 1 ? " tarefa em segundo plano não parou" : " tarefas em segundo plano não pararam")
              << " a tempo; o programa saiu sem esperar.";
    erros << std::endl;
}

// An error that ends the program goes to the error stream and, since a
// program started from the desktop has nowhere to show that, into a box too.
void avisar_erro(const std::string& erro, std::ostream& erros) {
    erros << erro << std::endl;
    try {
        plataforma::atual().shell->mensagem_erro("Korvana", "O Korvana não pôde continuar.\n\n" + erro);
    } catch (const std::exception&) {
    }
}

}  // namespace

int iniciar_programa(std::ostream& saida, std::ostream& erros) {
    try {
        const auto& p = plataforma::atual();
        definir_pasta(p.ambiente->executavel().parent_path());
        if (const std::string falta = componente_ausente(p); !falta.empty()) {
            avisar_ausente(p, falta, saida);
            return 1;
        }
        backend::preparar();
        bool fundo_a_tempo = true;
        main(fundo_a_tempo);
        if (!fundo_a_tempo) avisar_fundo_atrasado(erros);
        return 0;
    } catch (const std::exception& e) {
        avisar_erro(e.what(), erros);
    } catch (...) {
        avisar_erro("erro desconhecido", erros);
    }
    return 1;
}

}  // namespace korvana
