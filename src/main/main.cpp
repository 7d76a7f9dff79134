// The program's entry: checks that windows and system readings can be had,
// sets the services up, then shows the main window until every window closes.
#include <exception>
#include <iostream>
#include <string>

#include "backend/modulo.hpp"
#include "main/api.hpp"
#include "main/programa.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/janelas.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/sistema.hpp"

namespace korvana {

namespace {

// The name of the first indispensable component that cannot be used, or
// empty when both can: the window host is asked first.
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

void avisar_ausente(const plataforma::Plataforma& p, const std::string& componente) {
    const std::string texto =
        "Falta o componente " + componente + ".\n\nRode de novo o \"Instalar Korvana.bat\".";
    bool mostrado = false;
    try {
        mostrado = p.shell->mensagem_erro("Korvana", texto);
    } catch (const std::exception&) {
    }
    if (!mostrado) {
        const char* instalar =
            p.windows ? "winget install Microsoft.EdgeWebView2Runtime" : "apt-get install libwebkit2gtk-4.1-0";
        std::cout << "Falta o componente " << componente << ": " << instalar << std::endl;
    }
}

void main() {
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
    plataforma::OpcoesJanela opcoes;
    opcoes.titulo = "Korvana PRO";
    opcoes.pagina = (PASTA() / "ui" / "index.html").string();
    opcoes.exposto = &api;
    opcoes.largura = 1280;
    opcoes.altura = 820;
    opcoes.largura_minima = 1080;
    opcoes.altura_minima = 680;
    opcoes.cor_fundo = "#0A0816";
    const plataforma::IdJanela janela = p.janelas->criar(opcoes);
    api._definir_janela(janela);
    p.janelas->ao_fechar(janela, [&api] { api._janela_fechou(); });
    p.janelas->rodar((PASTA() / "korvana.ico").string(), false);
}

}  // namespace

}  // namespace korvana

int main() {
    try {
        const auto& p = plataforma::atual();
        korvana::definir_pasta(p.ambiente->executavel().parent_path());
        if (const std::string falta = korvana::componente_ausente(p); !falta.empty()) {
            korvana::avisar_ausente(p, falta);
            return 1;
        }
        backend::preparar();
        korvana::main();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "erro desconhecido" << std::endl;
    }
    return 1;
}
