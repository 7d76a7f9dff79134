#pragma once
// In-memory stand-ins for the operating system, for tests: a scripted process
// runner, a registry, a shell with a fixed admin flag, an environment, a clock
// that moves only when told, and a system facility fed by the test.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/cofre.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/fake/janelas_fake.hpp"
#include "plataforma/http.hpp"
#include "plataforma/rede.hpp"
#include "plataforma/icones.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/registro.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/sistema.hpp"

namespace plataforma::fake {

// A scripted child for iniciar_fluxo: hands out its lines, then keeps its
// stream open until it is ended (or ends it at once when `fica_aberto` is
// false, as a tool that quits by itself). `antes_da_linha` runs before line i
// is handed out (to move a fake clock, for one).
class FluxoFake : public ProcessoFluxo {
public:
    explicit FluxoFake(std::vector<std::string> linhas, bool fica_aberto = true);

    std::optional<std::string> linha() override;
    bool terminou() override;
    bool terminar() override;

    // Waits until the reader has asked past the last line, so every line has
    // been taken in; false when that did not happen in time.
    bool esperar_leitura(std::chrono::milliseconds tempo = std::chrono::seconds(5));
    int terminacoes() const;

    std::function<void(std::size_t)> antes_da_linha;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> linhas_;
    std::size_t proxima_ = 0;
    bool fica_aberto_;
    bool terminado_ = false;
    bool lido_ = false;
    int terminacoes_ = 0;
};

// Answers each argument vector with a canned result and records every call.
// A vector with no script of its own gets `padrao` (a program that did not start).
class ExecutorFake : public Executor {
public:
    using Roteiro = std::function<Execucao(const std::vector<std::string>&)>;

    void responder(std::vector<std::string> argv, Execucao resultado);
    void responder(std::vector<std::string> argv, int codigo, std::string saida, std::string erros = "");
    // Answers every call whose program (argv[0]) is `programa`.
    void responder_programa(std::string programa, Roteiro roteiro);

    Execucao executar(const std::vector<std::string>& argv, std::chrono::milliseconds tempo_limite) override;
    // Records the line, its console flag and its folder; throws as a missing
    // program does when the line's first word is `recusar_solto`.
    std::uint32_t iniciar_solto(const std::string& linha_comando, bool console_proprio,
                                const std::string& pasta) override;

    std::vector<std::vector<std::string>> chamadas() const;
    std::vector<std::chrono::milliseconds> tempos() const;
    std::vector<std::pair<std::string, bool>> soltos() const;
    std::vector<std::string> pastas_soltos() const;  // the folder of each, in the same order

    std::string recusar_solto;

    // The children that the next iniciar_fluxo calls get, in order; with
    // none left, iniciar_fluxo fails as for a missing program.
    void enfileirar_fluxo(std::shared_ptr<FluxoFake> fluxo);
    std::shared_ptr<ProcessoFluxo> iniciar_fluxo(const std::vector<std::string>& argv) override;
    std::vector<std::vector<std::string>> fluxos_iniciados() const;

    Execucao padrao{false, false, -1, "programa não encontrado", "", ""};

private:
    mutable std::mutex mutex_;
    std::map<std::vector<std::string>, Execucao> respostas_;
    std::map<std::string, Roteiro> programas_;
    std::vector<std::vector<std::string>> chamadas_;
    std::vector<std::chrono::milliseconds> tempos_;
    std::deque<std::shared_ptr<FluxoFake>> fluxos_;
    std::vector<std::vector<std::string>> fluxos_iniciados_;
    std::vector<std::pair<std::string, bool>> soltos_;
    std::vector<std::string> pastas_soltos_;
};

// A registry in memory. Keys compare without regard to case, as on Windows.
// Keys listed in `negadas` refuse writes with access denied.
class RegistroFake : public Registro {
public:
    std::optional<std::vector<std::pair<std::string, ValorRegistro>>> valores(Raiz raiz, const std::string& caminho) override;
    std::optional<std::vector<std::string>> subchaves(Raiz raiz, const std::string& caminho) override;
    std::optional<ValorRegistro> ler(Raiz raiz, const std::string& caminho, const std::string& nome) override;
    void gravar(Raiz raiz, const std::string& caminho, const std::string& nome, const ValorRegistro& valor) override;
    void criar_chave(Raiz raiz, const std::string& caminho) override;
    void apagar_valor(Raiz raiz, const std::string& caminho, const std::string& nome) override;

    void negar_escrita(Raiz raiz, const std::string& caminho);
    int escritas() const;

private:
    struct Chave {
        std::vector<std::pair<std::string, ValorRegistro>> valores;
    };
    static std::string normalizar(Raiz raiz, const std::string& caminho);
    void exigir_escrita(Raiz raiz, const std::string& caminho) const;

    mutable std::mutex mutex_;
    std::map<std::string, Chave> chaves_;  // by normalised path
    std::map<std::string, std::string> nomes_;  // normalised path -> path as created
    std::vector<std::string> negadas_;
    int escritas_ = 0;
};

class ShellFake : public Shell {
public:
    bool is_admin() override { return admin; }
    void abrir(const std::string& alvo) override;
    void iniciar(const std::vector<std::string>& argv, const std::string& pasta) override;
    // Records each preparation's `exceto`; its starts are recorded as
    // `sem_elevacao`, and refused while `impedimento` is not `nenhum` or
    // when the program is `recusar`.
    std::unique_ptr<InicioSemElevacao> preparar_sem_elevacao(const std::vector<std::string>& exceto) override;
    bool executar_elevado(const std::string& arquivo, const std::string& parametros, const std::string& pasta) override;
    bool definir_identidade(const std::string& id) override;
    bool mensagem_erro(const std::string& titulo, const std::string& texto) override;
    // True for the files in `assinados` signed by exactly that name.
    bool assinado_por(const std::string& arquivo, const std::string& editor) override;
    void parametros_sistema(unsigned acao, unsigned valor, const std::vector<int>& dados) override;

    // One system parameter handed to Windows: action, number, array.
    struct Parametro {
        unsigned acao;
        unsigned valor;
        std::vector<int> dados;
        bool operator==(const Parametro&) const = default;
    };

    std::int64_t tamanho_lixeira() override;
    bool esvaziar_lixeira() override;

    std::vector<std::string> abertos() const;
    std::vector<std::string> verificados() const;  // every file checked, in order
    // Each program started: its argument vector and its working folder.
    std::vector<std::pair<std::vector<std::string>, std::string>> iniciados() const;
    std::vector<Parametro> parametros() const;
    std::vector<std::vector<std::string>> elevados() const;
    std::vector<std::vector<std::string>> sem_elevacao() const;  // each program started so
    std::vector<std::vector<std::string>> preparacoes() const;   // the `exceto` of each preparation

    bool admin = false;
    bool aceitar_elevacao = true;
    Impedimento impedimento = Impedimento::nenhum;  // what preparations find
    std::map<std::string, std::string> assinados;  // file -> signer
    std::string recusar;  // a target that `abrir` refuses, or a program that no start can start
    // The recycle bins: their size, and whether emptying them succeeds (it
    // then leaves them empty). `esvaziamentos` counts the calls.
    std::int64_t lixeira = 0;
    bool esvaziar_ok = true;
    int esvaziamentos = 0;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> abertos_;
    std::vector<std::string> verificados_;
    std::vector<std::pair<std::vector<std::string>, std::string>> iniciados_;
    std::vector<std::vector<std::string>> elevados_;
    std::vector<std::vector<std::string>> sem_elevacao_;
    std::vector<std::vector<std::string>> preparacoes_;
    std::vector<Parametro> parametros_;
};

class AmbienteFake : public Ambiente {
public:
    std::optional<std::string> variavel(const std::string& nome) override;
    std::filesystem::path pasta_pessoal() override { return pessoal; }
    std::filesystem::path executavel() override { return programa; }
    std::filesystem::path pasta_sistema() override { return sistema; }
    std::uint32_t pid() override { return pid_proprio; }
    std::uint32_t sessao() override { return sessao_propria; }
    // Files are the real ones: only the process's surroundings are made up.
    std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo) override;
    void substituir_arquivo(const std::filesystem::path& destino, const std::filesystem::path& temporario,
                            std::string_view conteudo) override;
    bool e_ligacao(const std::filesystem::path& caminho) override;
    std::optional<std::uint64_t> tamanho_proprio(const std::filesystem::path& caminho) override;

    std::map<std::string, std::string> variaveis;
    std::filesystem::path pessoal = "/home/jogador";
    std::filesystem::path programa = "C:\\Korvana\\Korvana.exe";
    std::filesystem::path sistema = "C:\\Windows\\System32";
    std::uint32_t pid_proprio = 4242;
    std::uint32_t sessao_propria = 1;
};

// Time moves only by `avancar` or by sleeping, which returns at once;
// `acertar` sets the wall clock alone, as a user setting the time does.
class RelogioFake : public Relogio {
public:
    double agora() override;
    double monotono() override;
    void dormir(std::chrono::duration<double> tempo) override;
    void avancar(double segundos);
    void acertar(double agora);
    double dormido() const;

private:
    mutable std::mutex mutex_;
    double agora_ = 1'750'000'000.0;
    double monotono_ = 5'000.0;
    double dormido_ = 0;
};

// System figures set by the test. Every list and figure is a public field.
class SistemaFake : public Sistema {
public:
    TemposCpu tempos_cpu() override;
    double carga_cpu() override;
    Memoria memoria() override;
    UsoDisco uso_disco(const std::string& caminho) override;
    std::vector<Particao> particoes() override;
    std::vector<std::pair<std::string, ContadoresDisco>> contadores_discos() override;
    ContadoresRede contadores_rede() override;
    std::vector<std::uint32_t> pids() override;
    double hora_boot() override { return boot; }
    std::optional<Bateria> bateria() override;
    std::optional<int> nucleos_logicos() override { return logicos; }
    std::optional<int> nucleos_fisicos() override { return fisicos; }
    std::string nome_host() override { return host; }
    std::string processador() override { return cpu_nome; }
    std::string tipo_maquina() override { return maquina; }
    std::string descricao_so() override { return so; }
    std::vector<LeituraProcesso> processos() override;
    std::vector<NomeProcesso> nomes_processos() override;
    bool sinalizar(std::uint32_t pid, Sinal sinal) override;
    std::vector<std::uint32_t> esperar(const std::vector<std::uint32_t>& pids, std::chrono::milliseconds tempo) override;
    bool aparar_memoria(std::uint32_t pid) override;
    std::optional<ModoTela> modo_tela() override;
    std::vector<ModoTela> modos_tela() override;
    std::vector<ConexaoRede> conexoes() override;
    std::vector<std::optional<ProcessoIo>> ler_io(const std::vector<std::uint32_t>& pids) override;
    std::vector<LeituraProcesso> memorias() override;
    bool elevar_prioridade(std::uint32_t pid) override;

    // Figures the next reads give.
    std::mutex mutex;
    TemposCpu tempos;
    double carga = 0;
    Memoria mem{16ull << 30, 8ull << 30, 8ull << 30, 50.0};
    std::optional<UsoDisco> disco = UsoDisco{500ull << 30, 250ull << 30, 250ull << 30, 50.0};
    std::vector<std::string> discos_lidos;
    // Mount points in `sem_uso` fail their usage read (a drive not ready).
    std::vector<Particao> lista_particoes;
    std::vector<std::string> sem_uso;
    std::optional<ErroSistema> erro_particoes;  // the listing itself fails
    std::vector<std::pair<std::string, ContadoresDisco>> contadores;  // per disk
    bool falha_contadores = false;
    ContadoresRede rede;
    double boot = 1'749'990'000.0;
    std::optional<Bateria> bat;
    bool bateria_falha = false;
    std::optional<int> logicos = 8;
    std::optional<int> fisicos = 4;
    std::string host = "PC-JOGO";
    std::string cpu_nome = "Processador de teste";
    std::string maquina = "x86_64";
    std::string so = "Linux de teste";
    std::vector<LeituraProcesso> lista;
    // How processes answer signals: pids that ignore a request to terminate,
    // and pids that refuse even a forced end.
    std::vector<std::uint32_t> ignoram_termino;
    std::vector<std::uint32_t> recusam_morte;
    std::vector<std::pair<std::uint32_t, Sinal>> sinais;
    std::vector<std::chrono::milliseconds> esperas;  // time asked of each esperar
    std::vector<std::uint32_t> aparados;
    // How available memory moves with each trim: what the trim frees, and
    // what other programs take meanwhile.
    std::uint64_t liberado_por_aparo = 0;
    std::uint64_t tomado_por_aparo = 0;
    std::optional<ModoTela> tela_atual;
    std::vector<ModoTela> telas;
    // The socket table, or the error the listing fails with.
    std::vector<ConexaoRede> soquetes;
    std::optional<ErroSistema> erro_conexoes;
    // Input/output counters by pid (a process of `lista` without an entry
    // has none), and pids that refuse to be read.
    std::map<std::uint32_t, ContadoresIo> io;
    std::vector<std::uint32_t> recusam_io;
    // Pids that refuse a new priority, and those that got one.
    std::vector<std::uint32_t> recusam_prioridade;
    std::vector<std::uint32_t> elevados;
};

// A response with the whole of its body at hand.
class RespostaFixa : public RespostaHttp {
public:
    RespostaFixa(RespostaCompleta r, std::string url, std::uint64_t limite);

protected:
    std::size_t ler_bruto(char* destino, std::size_t n) override;

private:
    std::string corpo_;
    std::size_t pos_ = 0;
};

// Answers requests from handlers chosen by URL prefix (the longest that
// matches) and records every request. Redirects go through the same policy as
// the real clients. A URL that no handler covers fails with `conexao`.
class HttpFake : public Http {
public:
    using Manipulador = std::function<RespostaCompleta(const PedidoHttp&)>;

    void responder(std::string prefixo, Manipulador m);
    void responder(std::string prefixo, int status, std::string corpo, CabecalhosHttp cabecalhos = {});

    std::vector<PedidoHttp> pedidos() const;

protected:
    std::unique_ptr<RespostaHttp> trocar(const PedidoHttp& pedido) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Manipulador> rotas_;
    std::vector<PedidoHttp> pedidos_;
};

// Adapters, neighbours, names and connect times set by the test. A host
// missing from `tcp` does not connect.
class RedeFake : public Rede {
public:
    std::map<std::string, EstadoInterface> estado_interfaces() override;
    EnderecosInterfaces enderecos_interfaces() override;
    std::optional<double> conectar_tcp(const std::string& host, std::uint16_t porta, double timeout) override;
    std::string nome_reverso(const std::string& ip) override;
    std::vector<std::pair<std::string, std::string>> tabela_arp() override;

    std::mutex mutex;
    std::map<std::string, EstadoInterface> estados;
    EnderecosInterfaces enderecos;
    std::map<std::string, std::optional<double>> tcp;
    std::vector<std::pair<std::string, std::uint16_t>> conexoes;  // every connect asked
    std::map<std::string, std::string> nomes;
    std::vector<std::pair<std::string, std::string>> arp;
};

// Protects by a reversible scramble with a marker, so tests can see that
// nothing is stored in the clear and that only this cofre reads it back.
class CofreFake : public Cofre {
public:
    std::string proteger(std::string_view segredo, const std::filesystem::path& pasta) override;
    std::optional<std::string> desproteger(std::string_view protegido, const std::filesystem::path& pasta) override;

    bool falhar = false;  // proteger throws, as when the system refuses
};

// Writes a small PNG for every file, except for those it is told to refuse.
class IconesFake : public Icones {
public:
    bool salvar_png(const std::filesystem::path& arquivo, const std::filesystem::path& destino) override;

    std::vector<std::filesystem::path> pedidos() const;
    bool sem_icone = false;  // every file has no icon

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> pedidos_;
};

// The whole set, ready to install.
struct Fakes {
    ExecutorFake executor;
    RegistroFake registro;
    ShellFake shell;
    AmbienteFake ambiente;
    RelogioFake relogio;
    SistemaFake sistema;
    HospedeJanelasFake janelas;
    HttpFake http;
    RedeFake rede;
    CofreFake cofre;
    IconesFake icones;

    Plataforma plataforma(bool windows = true, bool com_registro = true);
};

}  // namespace plataforma::fake
