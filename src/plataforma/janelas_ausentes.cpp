/*
 * Reports the component name given at construction through disponivel, and throws with that name
 * from the calls that would need a window.
 */
#include "plataforma/janelas_ausentes.hpp"

#include <stdexcept>

namespace plataforma {

bool JanelasAusentes::disponivel(std::string& falta) {
    falta = componente_;
    return false;
}

// Needs no return value because recusar is declared [[noreturn]].
IdJanela JanelasAusentes::criar(const OpcoesJanela&) { recusar(); }
void JanelasAusentes::ao_fechar(IdJanela, std::function<void()>) { recusar(); }
void JanelasAusentes::destruir(IdJanela) {}
void JanelasAusentes::rodar(const std::string&, bool) { recusar(); }

void JanelasAusentes::recusar() const { throw std::logic_error("sem janelas: falta " + componente_); }

}  // namespace plataforma
