#include "backend/console.hpp"

#include "backend/modulo.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"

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
    if (admin) return p.shell->executar_elevado("cmd.exe", parametros, "");
    p.executor->iniciar_solto("cmd.exe " + parametros, true);
    return true;
}

}  // namespace backend
