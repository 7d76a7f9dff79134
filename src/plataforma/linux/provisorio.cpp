// Placeholders until the system facility and the window host of this system land.
#include <stdexcept>

#include "plataforma/janelas.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/sistema.hpp"

namespace plataforma {
namespace {
// Answers for the system facility and the window host by throwing: the overrides below end in this
// one function, except the window host's availability check, which returns normally. A call
// therefore stops with std::logic_error instead of handing back an invented figure. The two nativo
// accessors return references to function-local statics, built at the first call and shared by
// later callers.
[[noreturn]] void ausente() { throw std::logic_error("system facility not built yet"); }
struct SistemaAusente : Sistema {
    // The noreturn attribute on ausente is what lets this body, and the other non-void ones, have
    // no return statement.
    TemposCpu tempos_cpu() override { ausente(); }
    double carga_cpu() override { ausente(); }
    Memoria memoria() override { ausente(); }
    UsoDisco uso_disco(const std::string&) override { ausente(); }
    ContadoresRede contadores_rede() override { ausente(); }
    std::vector<std::uint32_t> pids() override { ausente(); }
    double hora_boot() override { ausente(); }
    std::optional<Bateria> bateria() override { ausente(); }
    std::optional<int> nucleos_logicos() override { ausente(); }
    std::optional<int> nucleos_fisicos() override { ausente(); }
    std::string nome_host() override { ausente(); }
    std::string processador() override { ausente(); }
    std::string tipo_maquina() override { ausente(); }
    std::string descricao_so() override { ausente(); }
    std::vector<LeituraProcesso> processos() override { ausente(); }
    bool sinalizar(std::uint32_t, Sinal) override { ausente(); }
    std::vector<std::uint32_t> esperar(const std::vector<std::uint32_t>&, std::chrono::milliseconds) override { ausente(); }
    bool aparar_memoria(std::uint32_t) override { ausente(); }
};
}  // namespace
Sistema& nativo::sistema() {
    static SistemaAusente s;
    return s;
}
namespace {
struct JanelasAusentes : HospedeJanelas {
    // Returns false and puts a component name in falta, replacing whatever it held, so asking
    // first gives a caller a reason rather than the exception thrown by criar or rodar.
    bool disponivel(std::string& falta) override {
        falta = "WebView2";
        return false;
    }
    IdJanela criar(const OpcoesJanela&) override { ausente(); }
    void ao_fechar(IdJanela, std::function<void()>) override { ausente(); }
    void destruir(IdJanela) override { ausente(); }
    void rodar(const std::string&, bool) override { ausente(); }
};
}  // namespace
HospedeJanelas& nativo::janelas() {
    static JanelasAusentes h;
    return h;
}
}  // namespace plataforma
