#pragma once
// A window host that shows nothing: it records the windows asked of it and
// fires their closed handlers when they are destroyed.
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/janelas.hpp"

namespace plataforma::fake {

class HospedeJanelasFake : public HospedeJanelas {
public:
    ~HospedeJanelasFake() override;

    bool disponivel(std::string& falta) override;
    IdJanela criar(const OpcoesJanela& opcoes) override;
    void ao_fechar(IdJanela janela, std::function<void()> acao) override;
    // Records the call; the first destruction of a window runs its closed
    // handlers on a thread of the fake's own, as the real host does.
    void destruir(IdJanela janela) override;
    void rodar(const std::string& icone, bool depuracao) override;  // returns at once
    void redimensionar(IdJanela janela, int largura, int altura) override;  // recorded
    // Records the filters and answers `escolha`.
    std::optional<std::string> escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros) override;

    std::vector<OpcoesJanela> criadas() const;
    std::vector<IdJanela> destruidas() const;  // every call, in order
    // Waits for the closed handlers started so far.
    void esperar_eventos();

    struct Tamanho {
        IdJanela janela;
        int largura;
        int altura;
    };
    std::vector<Tamanho> tamanhos() const;
    struct Dialogo {
        IdJanela dono;
        std::vector<std::string> filtros;
    };
    std::vector<Dialogo> dialogos() const;

    std::string ausente;  // when set, `disponivel` answers false naming it
    std::optional<std::string> escolha;  // what the open-file dialog answers

private:
    mutable std::mutex mutex_;
    std::vector<OpcoesJanela> criadas_;
    std::vector<IdJanela> destruidas_;
    std::vector<Tamanho> tamanhos_;
    std::vector<Dialogo> dialogos_;
    std::map<IdJanela, std::vector<std::function<void()>>> ao_fechar_;
    std::map<IdJanela, bool> fechadas_;
    std::vector<std::thread> eventos_;
};

}  // namespace plataforma::fake
