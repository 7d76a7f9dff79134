#include "backend/console.hpp"

#include "backend/modulo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

namespace backend {

std::string texto_console(const std::string& comando, const std::string& titulo) {
    return "title " + titulo + " & " + comando + " & echo. & echo Pronto. Pode fechar esta janela.";
}

bool abrir_console(const std::string& comando, const std::string& titulo, bool admin) {
    if (!WINDOWS()) return false;
    // cmd takes everything after /k as its command text, character for
    // character, as long as that text does not begin with a double quote
    // (it begins with "title"). So no quoting is added: quotes inside reach
    // cmd, and through it the programs, exactly as the caller wrote them.
    const std::string parametros = "/k " + texto_console(comando, titulo);
    const auto& p = plataforma::atual();
    // cmd looks for a program named without a folder (DISM, sfc, netsh,
    // winget...) in its current folder first: there it is the system's own,
    // never one lying where this program was started from.
    const std::string pasta = plataforma::utf8(p.ambiente->pasta_sistema());
    if (admin) return p.shell->executar_elevado("cmd.exe", parametros, pasta);
    p.executor->iniciar_solto("cmd.exe " + parametros, true, pasta);
    return true;
}

}  // namespace backend
