#pragma once
// A window host for a build that has no web view: it names what is missing
// and opens nothing.
#include <string>

#include "plataforma/janelas.hpp"

namespace plataforma {

class JanelasAusentes : public HospedeJanelas {
public:
    explicit JanelasAusentes(std::string componente) : componente_(std::move(componente)) {}

    bool disponivel(std::string& falta) override;
    IdJanela criar(const OpcoesJanela& opcoes) override;  // throws std::logic_error
    void ao_fechar(IdJanela janela, std::function<void()> acao) override;  // throws std::logic_error
    void destruir(IdJanela janela) override;  // nothing to close
    void rodar(const std::string& icone, bool depuracao) override;  // throws std::logic_error

private:
    [[noreturn]] void recusar() const;
    std::string componente_;
};

}  // namespace plataforma
