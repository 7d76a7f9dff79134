/*
 * Replaces the operating system with in-memory doubles. A test queues answers or sets fields, runs
 * the code under test against the `Plataforma` that `Fakes::plataforma` assembles, then reads back
 * what was recorded. Doubles that record calls do so under their own mutex, and their accessors
 * return copies, so a test can inspect them while other threads still run. Caller-supplied
 * callbacks are copied out and run after the lock is released. File work is the exception to
 * staying in memory: `AmbienteFake` passes it to the native platform, and `IconesFake` writes a
 * real file.
 */
#include "plataforma/fake/fakes.hpp"

#include <algorithm>
#include <fstream>

#include "plataforma/erro.hpp"

namespace plataforma::fake {

// ---- process runner ----

FluxoFake::FluxoFake(std::vector<std::string> linhas, bool fica_aberto)
    : linhas_(std::move(linhas)), fica_aberto_(fica_aberto) {}

// Hands out the scripted lines in order, then behaves like a pipe at its end: it returns nullopt
// at once, or, for a stream that stays open, blocks until `terminar` is called.
std::optional<std::string> FluxoFake::linha() {
    std::unique_lock trava(mutex_);
    if (proxima_ < linhas_.size()) {
        const std::size_t i = proxima_++;
        // The hook is copied and run unlocked so that it can call `terminar` or `terminou` on this
        // same stream without deadlocking. The index was claimed before unlocking, so a read made
        // meanwhile gets the following line, not this one again.
        std::function<void(std::size_t)> antes = antes_da_linha;
        trava.unlock();
        if (antes) antes(i);
        return linhas_[i];
    }
    // Set only when the reader comes back for more after the last line, which is what
    // `esperar_leitura` waits for. Unless the stream stays open, `terminado_` is set as well and
    // the wait below returns immediately.
    lido_ = true;
    if (!fica_aberto_) terminado_ = true;
    cv_.notify_all();
    cv_.wait(trava, [this] { return terminado_; });
    return std::nullopt;
}

bool FluxoFake::terminou() {
    std::lock_guard trava(mutex_);
    return terminado_;
}

// True only for the call that really ended a live stream. Later calls return false but still count
// in `terminacoes_`. The notification releases a reader blocked in `linha`.
bool FluxoFake::terminar() {
    std::lock_guard trava(mutex_);
    ++terminacoes_;
    const bool vivo = !terminado_;
    terminado_ = true;
    cv_.notify_all();
    return vivo;
}

// False when the time runs out before the reader has asked for a line past the last one.
bool FluxoFake::esperar_leitura(std::chrono::milliseconds tempo) {
    std::unique_lock trava(mutex_);
    return cv_.wait_for(trava, tempo, [this] { return lido_; });
}

int FluxoFake::terminacoes() const {
    std::lock_guard trava(mutex_);
    return terminacoes_;
}

void ExecutorFake::enfileirar_fluxo(std::shared_ptr<FluxoFake> fluxo) {
    std::lock_guard trava(mutex_);
    fluxos_.push_back(std::move(fluxo));
}

std::shared_ptr<ProcessoFluxo> ExecutorFake::iniciar_fluxo(const std::vector<std::string>& argv) {
    std::lock_guard trava(mutex_);
    // Recorded before the queue is looked at, so a start that fails also appears in
    // `fluxos_iniciados`. Streams are handed out in the order queued, whatever the argv; an empty
    // queue acts as a program that does not exist.
    fluxos_iniciados_.push_back(argv);
    if (fluxos_.empty())
        throw ErroSistema(2, "[WinError 2] O sistema não pode encontrar o arquivo especificado: '" +
                                 (argv.empty() ? std::string() : argv[0]) + "'");
    auto fluxo = std::move(fluxos_.front());
    fluxos_.pop_front();
    return fluxo;
}

std::vector<std::vector<std::string>> ExecutorFake::fluxos_iniciados() const {
    std::lock_guard trava(mutex_);
    return fluxos_iniciados_;
}

void ExecutorFake::responder(std::vector<std::string> argv, Execucao resultado) {
    std::lock_guard trava(mutex_);
    respostas_[std::move(argv)] = std::move(resultado);
}

void ExecutorFake::responder(std::vector<std::string> argv, int codigo, std::string saida, std::string erros) {
    // Builds a run that started and did not time out, with no message. No lock is taken here,
    // because the overload called takes it.
    responder(std::move(argv), Execucao{true, false, codigo, "", std::move(saida), std::move(erros)});
}

void ExecutorFake::responder_programa(std::string programa, Roteiro roteiro) {
    std::lock_guard trava(mutex_);
    programas_[std::move(programa)] = std::move(roteiro);
}

// Looks for an answer from the most specific to the least: the exact argv, then the script for the
// program in `argv[0]`, then `padrao`. With an answer for {"a", "b"} and a script for "a", the
// call {"a", "b"} gets the answer and {"a", "c"} runs the script.
Execucao ExecutorFake::executar(const std::vector<std::string>& argv, std::chrono::milliseconds tempo_limite) {
    Roteiro roteiro;
    {
        std::lock_guard trava(mutex_);
        chamadas_.push_back(argv);
        tempos_.push_back(tempo_limite);
        if (auto it = respostas_.find(argv); it != respostas_.end()) return it->second;
        if (!argv.empty())
            if (auto it = programas_.find(argv[0]); it != programas_.end()) roteiro = it->second;
        // An empty script registered for the program also ends up here, since it cannot be called.
        if (!roteiro) return padrao;
    }
    // Runs outside the lock, so a script may call this executor again, or block, without holding
    // up other threads.
    return roteiro(argv);
}

std::uint32_t ExecutorFake::iniciar_solto(const std::string& linha_comando, bool console_proprio,
                                         const std::string& pasta) {
    std::lock_guard trava(mutex_);
    // Compares only the text before the first space: "prog /x" is refused when `recusar_solto` is
    // "prog". Without a space, `find` gives npos and the whole line is compared. A refused start
    // is not recorded.
    if (!recusar_solto.empty() && linha_comando.substr(0, linha_comando.find(' ')) == recusar_solto)
        throw ErroSistema(2, "[WinError 2] O sistema não pode encontrar o arquivo especificado: '" + linha_comando + "'");
    soltos_.emplace_back(linha_comando, console_proprio);
    pastas_soltos_.push_back(pasta);
    // The entry is already in the list when it is counted, so the first process gets id 9001 and
    // the second 9002.
    return static_cast<std::uint32_t>(9000 + soltos_.size());
}

std::vector<std::pair<std::string, bool>> ExecutorFake::soltos() const {
    std::lock_guard trava(mutex_);
    return soltos_;
}

std::vector<std::string> ExecutorFake::pastas_soltos() const {
    std::lock_guard trava(mutex_);
    return pastas_soltos_;
}

std::vector<std::vector<std::string>> ExecutorFake::chamadas() const {
    std::lock_guard trava(mutex_);
    return chamadas_;
}

std::vector<std::chrono::milliseconds> ExecutorFake::tempos() const {
    std::lock_guard trava(mutex_);
    return tempos_;
}

// ---- registry ----

namespace {
// Folds ASCII letters only, independent of the locale; bytes of accented letters pass through
// unchanged.
std::string minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

// Gives the one spelling under which a key is stored and looked up, so case, slash direction and
// trailing separators make no difference. For the current user, "Software/Foo/" becomes
// "hkcu\software\foo".
std::string RegistroFake::normalizar(Raiz raiz, const std::string& caminho) {
    std::string s = minusculas(caminho);
    std::replace(s.begin(), s.end(), '/', '\\');
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return (raiz == Raiz::usuario_atual ? "hkcu\\" : "hklm\\") + s;
}

// Takes no lock: the caller must already hold `mutex_`. A denial covers the key and everything
// below it. The separator added to the prefix keeps a denial of "hkcu\soft" from also catching
// "hkcu\software".
void RegistroFake::exigir_escrita(Raiz raiz, const std::string& caminho) const {
    const std::string chave = normalizar(raiz, caminho);
    for (const auto& negada : negadas_)
        if (chave == negada || chave.rfind(negada + "\\", 0) == 0)
            throw ErroSistema(5, "[WinError 5] Acesso negado", true);
}

std::optional<std::vector<std::pair<std::string, ValorRegistro>>> RegistroFake::valores(Raiz raiz,
                                                                                         const std::string& caminho) {
    std::lock_guard trava(mutex_);
    auto it = chaves_.find(normalizar(raiz, caminho));
    // A missing key gives nullopt, while a key that exists without values gives an empty list.
    if (it == chaves_.end()) return std::nullopt;
    return it->second.valores;
}

std::optional<std::vector<std::string>> RegistroFake::subchaves(Raiz raiz, const std::string& caminho) {
    std::lock_guard trava(mutex_);
    const std::string base = normalizar(raiz, caminho);
    if (!chaves_.count(base)) return std::nullopt;
    std::vector<std::string> filhas;
    for (const auto& [chave, _] : chaves_) {
        // Passes over the base itself and anything not below it. For base "hkcu\software", the key
        // "hkcu\software\foo" leaves "foo" and is kept; "hkcu\software\foo\bar" leaves "foo\bar",
        // a grandchild, and is dropped by the next test.
        if (chave.size() <= base.size() + 1 || chave.compare(0, base.size() + 1, base + "\\") != 0) continue;
        const std::string resto = chave.substr(base.size() + 1);
        if (resto.find('\\') != std::string::npos) continue;
        // Returns the name as it was written at creation, not the lowercased key. The `at` relies
        // on `criar_chave` filling `chaves_` and `nomes_` together.
        const std::string& escrita = nomes_.at(chave);
        filhas.push_back(escrita.substr(escrita.find_last_of('\\') + 1));
    }
    return filhas;
}

std::optional<ValorRegistro> RegistroFake::ler(Raiz raiz, const std::string& caminho, const std::string& nome) {
    std::lock_guard trava(mutex_);
    auto it = chaves_.find(normalizar(raiz, caminho));
    if (it == chaves_.end()) return std::nullopt;
    for (const auto& [n, v] : it->second.valores)
        if (minusculas(n) == minusculas(nome)) return v;
    return std::nullopt;
}

void RegistroFake::criar_chave(Raiz raiz, const std::string& caminho) {
    std::lock_guard trava(mutex_);
    // Checked before the loop, so a denied path leaves no parent keys behind.
    exigir_escrita(raiz, caminho);
    // Parents come into being with the key, as RegCreateKeyEx makes them.
    std::string parcial;
    std::string escrito = (raiz == Raiz::usuario_atual ? "HKCU" : "HKLM");
    size_t inicio = 0;
    // Walks "A\B" as "A", then "A\B"; after the last part `inicio` is one past the length, which
    // ends the loop. Empty parts from doubled or trailing separators create nothing.
    while (inicio <= caminho.size()) {
        size_t fim = caminho.find_first_of("\\/", inicio);
        if (fim == std::string::npos) fim = caminho.size();
        const std::string parte = caminho.substr(inicio, fim - inicio);
        if (!parte.empty()) {
            parcial += (parcial.empty() ? "" : "\\") + parte;
            escrito += "\\" + parte;
            const std::string chave = normalizar(raiz, parcial);
            // An existing key keeps its values and the spelling it was first created with.
            if (!chaves_.count(chave)) {
                chaves_[chave];
                nomes_[chave] = escrito;
            }
        }
        inicio = fim + 1;
    }
}

void RegistroFake::gravar(Raiz raiz, const std::string& caminho, const std::string& nome,
                          const ValorRegistro& valor) {
    // Must come before the lock below, because `criar_chave` takes the same mutex. It also makes
    // the write check, so a denied write throws before `escritas_` goes up.
    criar_chave(raiz, caminho);
    std::lock_guard trava(mutex_);
    auto& lista = chaves_[normalizar(raiz, caminho)].valores;
    ++escritas_;
    for (auto& [n, v] : lista)
        if (minusculas(n) == minusculas(nome)) {
            // Overwriting keeps the value's place in the list and the spelling of its name; only
            // the data changes.
            v = valor;
            return;
        }
    lista.emplace_back(nome, valor);
}

void RegistroFake::apagar_valor(Raiz raiz, const std::string& caminho, const std::string& nome) {
    std::lock_guard trava(mutex_);
    exigir_escrita(raiz, caminho);
    auto it = chaves_.find(normalizar(raiz, caminho));
    if (it == chaves_.end()) return;
    auto& lista = it->second.valores;
    // Counts as a write even when no value has that name, but not when the key is missing, which
    // returned above.
    ++escritas_;
    std::erase_if(lista, [&](const auto& par) { return minusculas(par.first) == minusculas(nome); });
}

void RegistroFake::negar_escrita(Raiz raiz, const std::string& caminho) {
    std::lock_guard trava(mutex_);
    negadas_.push_back(normalizar(raiz, caminho));
}

int RegistroFake::escritas() const {
    std::lock_guard trava(mutex_);
    return escritas_;
}

// ---- shell ----

namespace {

ErroSistema nao_encontrado(const std::string& alvo) {
    return ErroSistema(2, "[WinError 2] O sistema não pode encontrar o arquivo especificado: '" + alvo + "'");
}

}  // namespace

void ShellFake::abrir(const std::string& alvo) {
    std::lock_guard trava(mutex_);
    if (!recusar.empty() && alvo == recusar) throw nao_encontrado(alvo);
    abertos_.push_back(alvo);
}

void ShellFake::iniciar(const std::vector<std::string>& argv, const std::string& pasta) {
    std::lock_guard trava(mutex_);
    if (!recusar.empty() && !argv.empty() && argv[0] == recusar) throw nao_encontrado(argv[0]);
    iniciados_.emplace_back(argv, pasta);
}

// Records the exclusions and returns a launcher tied to this shell, which must outlive it. The
// impediment is fixed now, as a copy, whereas `recusar` is read at launch, so changing it in
// between still takes effect.
std::unique_ptr<InicioSemElevacao> ShellFake::preparar_sem_elevacao(const std::vector<std::string>& exceto) {
    class Inicio : public InicioSemElevacao {
    public:
        Inicio(ShellFake& shell, Impedimento impedimento) : shell_(shell), impedimento_(impedimento) {}
        Impedimento impedimento() const override { return impedimento_; }
        void iniciar(const std::vector<std::string>& argv) override {
            // An impediment wins over `recusar` and nothing is recorded. The argv needs at least
            // one element, as `at(0)` throws std::out_of_range otherwise.
            if (impedimento_ != Impedimento::nenhum)
                throw ErroSistema(5, "[WinError 5] Acesso negado: '" + argv.at(0) + "'", true);
            // Locks the shell's own mutex, because this runs after `preparar_sem_elevacao` has
            // returned and released it.
            std::lock_guard trava(shell_.mutex_);
            if (!shell_.recusar.empty() && argv.at(0) == shell_.recusar) throw nao_encontrado(argv[0]);
            shell_.sem_elevacao_.push_back(argv);
        }

    private:
        ShellFake& shell_;
        Impedimento impedimento_;
    };
    std::lock_guard trava(mutex_);
    preparacoes_.push_back(exceto);
    return std::make_unique<Inicio>(*this, impedimento);
}

std::vector<std::vector<std::string>> ShellFake::sem_elevacao() const {
    std::lock_guard trava(mutex_);
    return sem_elevacao_;
}

std::vector<std::vector<std::string>> ShellFake::preparacoes() const {
    std::lock_guard trava(mutex_);
    return preparacoes_;
}

std::vector<std::pair<std::vector<std::string>, std::string>> ShellFake::iniciados() const {
    std::lock_guard trava(mutex_);
    return iniciados_;
}

bool ShellFake::executar_elevado(const std::string& arquivo, const std::string& parametros, const std::string& pasta) {
    std::lock_guard trava(mutex_);
    // Kept whether or not the elevation is accepted, so a test can see what was asked even when
    // the answer is no.
    elevados_.push_back({arquivo, parametros, pasta});
    return aceitar_elevacao;
}

bool ShellFake::assinado_por(const std::string& arquivo, const std::string& editor) {
    std::lock_guard trava(mutex_);
    verificados_.push_back(arquivo);
    const auto it = assinados.find(arquivo);
    // A file absent from `assinados` counts as unsigned; otherwise the publisher must match
    // exactly.
    return it != assinados.end() && it->second == editor;
}

std::vector<std::string> ShellFake::verificados() const {
    std::lock_guard trava(mutex_);
    return verificados_;
}

bool ShellFake::definir_identidade(const std::string&) { return true; }
bool ShellFake::mensagem_erro(const std::string&, const std::string&) { return true; }

void ShellFake::parametros_sistema(unsigned acao, unsigned valor, const std::vector<int>& dados) {
    std::lock_guard trava(mutex_);
    parametros_.push_back({acao, valor, dados});
}

std::int64_t ShellFake::tamanho_lixeira() {
    std::lock_guard trava(mutex_);
    return lixeira;
}

bool ShellFake::esvaziar_lixeira() {
    std::lock_guard trava(mutex_);
    // Counts attempts, including those set to fail, which leave the recorded size as it was.
    ++esvaziamentos;
    if (esvaziar_ok) lixeira = 0;
    return esvaziar_ok;
}

std::vector<std::string> ShellFake::abertos() const {
    std::lock_guard trava(mutex_);
    return abertos_;
}

std::vector<std::vector<std::string>> ShellFake::elevados() const {
    std::lock_guard trava(mutex_);
    return elevados_;
}

std::vector<ShellFake::Parametro> ShellFake::parametros() const {
    std::lock_guard trava(mutex_);
    return parametros_;
}

// ---- environment and clock ----

std::optional<std::string> AmbienteFake::variavel(const std::string& nome) {
    auto it = variaveis.find(nome);
    // A variable that is not set gives nullopt, distinct from one set to an empty string.
    if (it == variaveis.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> AmbienteFake::ler_arquivo(const std::filesystem::path& arquivo) {
    // Goes to the real file system, so paths used with this fake must exist on disk for a read to
    // succeed.
    return nativa().ambiente->ler_arquivo(arquivo);
}

void AmbienteFake::substituir_arquivo(const std::filesystem::path& destino, const std::filesystem::path& temporario,
                                      std::string_view conteudo) {
    nativa().ambiente->substituir_arquivo(destino, temporario, conteudo);
}

bool AmbienteFake::e_ligacao(const std::filesystem::path& caminho) { return nativa().ambiente->e_ligacao(caminho); }

std::optional<std::uint64_t> AmbienteFake::tamanho_proprio(const std::filesystem::path& caminho) {
    return nativa().ambiente->tamanho_proprio(caminho);
}

double RelogioFake::agora() {
    std::lock_guard trava(mutex_);
    return agora_;
}

double RelogioFake::monotono() {
    std::lock_guard trava(mutex_);
    return monotono_;
}

// Moves the wall clock alone, as setting a computer's clock does. With both clocks at 100,
// `acertar(500)` makes `agora` 500 and leaves `monotono` at 100.
void RelogioFake::acertar(double agora) {
    std::lock_guard trava(mutex_);
    agora_ = agora;
}

// Returns at once: the sleep only advances both clocks and adds to `dormido_`. `avancar` moves the
// clocks too but leaves `dormido_` alone, so that total holds just what the code under test slept.
void RelogioFake::dormir(std::chrono::duration<double> tempo) {
    std::lock_guard trava(mutex_);
    agora_ += tempo.count();
    monotono_ += tempo.count();
    dormido_ += tempo.count();
}

void RelogioFake::avancar(double segundos) {
    std::lock_guard trava(mutex_);
    agora_ += segundos;
    monotono_ += segundos;
}

double RelogioFake::dormido() const {
    std::lock_guard trava(mutex_);
    return dormido_;
}

// ---- system facility ----

TemposCpu SistemaFake::tempos_cpu() {
    std::lock_guard trava(mutex);
    return tempos;
}

double SistemaFake::carga_cpu() {
    std::lock_guard trava(mutex);
    return carga;
}

Memoria SistemaFake::memoria() {
    std::lock_guard trava(mutex);
    return mem;
}

UsoDisco SistemaFake::uso_disco(const std::string& caminho) {
    std::lock_guard trava(mutex);
    // Logged before the failure check, so unreadable disks appear in the list too. With `disco`
    // empty each path fails; `sem_uso` makes single paths fail.
    discos_lidos.push_back(caminho);
    if (!disco || std::find(sem_uso.begin(), sem_uso.end(), caminho) != sem_uso.end())
        throw ErroSistema(21, "[WinError 21] O dispositivo não está pronto");
    return *disco;
}

std::vector<Particao> SistemaFake::particoes() {
    std::lock_guard trava(mutex);
    if (erro_particoes) throw *erro_particoes;
    return lista_particoes;
}

std::vector<std::pair<std::string, ContadoresDisco>> SistemaFake::contadores_discos() {
    std::lock_guard trava(mutex);
    if (falha_contadores) throw ErroSistema(5, "[WinError 5] Acesso negado", true);
    return contadores;
}

ContadoresRede SistemaFake::contadores_rede() {
    std::lock_guard trava(mutex);
    return rede;
}

std::vector<std::uint32_t> SistemaFake::pids() {
    std::lock_guard trava(mutex);
    std::vector<std::uint32_t> ids;
    // Read from the same `lista` that `sinalizar` erases from, so an ended process vanishes from
    // the process listings too.
    for (const auto& p : lista) ids.push_back(p.pid);
    return ids;
}

std::optional<Bateria> SistemaFake::bateria() {
    std::lock_guard trava(mutex);
    if (bateria_falha) throw ErroSistema(1, "bateria ilegível");
    return bat;
}

std::vector<LeituraProcesso> SistemaFake::processos() {
    std::lock_guard trava(mutex);
    return lista;
}

std::vector<NomeProcesso> SistemaFake::nomes_processos() {
    std::lock_guard trava(mutex);
    std::vector<NomeProcesso> nomes;
    for (const auto& p : lista) nomes.push_back({p.pid, p.nome});
    return nomes;
}

bool SistemaFake::sinalizar(std::uint32_t pid, Sinal sinal) {
    std::lock_guard trava(mutex);
    // Logged first, so signals to unknown or protected processes are visible to the test as well.
    sinais.emplace_back(pid, sinal);
    auto vivo = std::find_if(lista.begin(), lista.end(), [&](const auto& p) { return p.pid == pid; });
    if (vivo == lista.end()) return false;
    auto contem = [pid](const std::vector<std::uint32_t>& v) { return std::find(v.begin(), v.end(), pid) != v.end(); };
    // Refusal applies to any signal and comes first. A process in `ignoram_termino` instead
    // accepts `terminar`, returning true, yet stays in `lista`; a different signal then removes
    // it.
    if (contem(recusam_morte)) return false;
    if (sinal == Sinal::terminar && contem(ignoram_termino)) return true;
    lista.erase(vivo);
    return true;
}

// Does not wait: it notes the time allowed and returns the targets still in `lista`. A pid that
// was never there counts as ended.
std::vector<std::uint32_t> SistemaFake::esperar(const std::vector<std::uint32_t>& alvos, std::chrono::milliseconds tempo) {
    std::lock_guard trava(mutex);
    esperas.push_back(tempo);
    std::vector<std::uint32_t> vivos;
    for (auto pid : alvos)
        if (std::any_of(lista.begin(), lista.end(), [pid](const auto& p) { return p.pid == pid; }))
            vivos.push_back(pid);
    return vivos;
}

bool SistemaFake::aparar_memoria(std::uint32_t pid) {
    std::lock_guard trava(mutex);
    aparados.push_back(pid);
    mem.disponivel += liberado_por_aparo;
    // Applied after the gain and capped at what is available, so the result stops at zero: 100
    // available, 20 freed and 500 taken gives 120 - 120 = 0.
    mem.disponivel -= std::min(mem.disponivel, tomado_por_aparo);
    return true;
}

std::optional<ModoTela> SistemaFake::modo_tela() {
    std::lock_guard trava(mutex);
    return tela_atual;
}

std::vector<ModoTela> SistemaFake::modos_tela() {
    std::lock_guard trava(mutex);
    return telas;
}

std::vector<ConexaoRede> SistemaFake::conexoes() {
    std::lock_guard trava(mutex);
    if (erro_conexoes) throw *erro_conexoes;
    return soquetes;
}

// Gives one entry per requested pid, in the same order, so callers can match them by position. An
// empty entry means the process is gone or refuses to be read; an entry with a name but no `io`
// means it was found without counters.
std::vector<std::optional<ProcessoIo>> SistemaFake::ler_io(const std::vector<std::uint32_t>& pids) {
    std::lock_guard trava(mutex);
    std::vector<std::optional<ProcessoIo>> lidos;
    for (const auto pid : pids) {
        const auto p = std::find_if(lista.begin(), lista.end(), [pid](const auto& p) { return p.pid == pid; });
        if (p == lista.end() || std::find(recusam_io.begin(), recusam_io.end(), pid) != recusam_io.end()) {
            lidos.emplace_back();
            continue;
        }
        ProcessoIo r{p->nome, std::nullopt};
        if (const auto c = io.find(pid); c != io.end()) r.io = c->second;
        lidos.emplace_back(std::move(r));
    }
    return lidos;
}

std::vector<LeituraProcesso> SistemaFake::memorias() {
    std::lock_guard trava(mutex);
    std::vector<LeituraProcesso> m = lista;
    // Clears the CPU figure in the copy only; `lista` keeps its own for `processos`.
    for (auto& p : m) p.cpu = 0;
    return m;
}

bool SistemaFake::elevar_prioridade(std::uint32_t pid) {
    std::lock_guard trava(mutex);
    const bool vivo = std::any_of(lista.begin(), lista.end(), [pid](const auto& p) { return p.pid == pid; });
    // Refused or missing processes are not recorded, so `elevados` lists successes only, unlike
    // `sinais`.
    if (!vivo || std::find(recusam_prioridade.begin(), recusam_prioridade.end(), pid) != recusam_prioridade.end())
        return false;
    elevados.push_back(pid);
    return true;
}

namespace {
constexpr std::string_view MARCA_COFRE = "cofre-fake:";

// XOR with a fixed byte undoes itself, so the same function scrambles and restores: 'a' (0x61)
// becomes 0x3B, and 0x3B becomes 'a' again.
std::string embaralhar(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(c ^ 0x5A);
    return r;
}
}  // namespace

// Ignores the folder, so text protected with one folder can be read back with another.
std::string CofreFake::proteger(std::string_view segredo, const std::filesystem::path&) {
    if (falhar) throw ErroSistema(5, "[WinError 5] Acesso negado");
    return std::string(MARCA_COFRE) + embaralhar(segredo);
}

std::optional<std::string> CofreFake::desproteger(std::string_view protegido, const std::filesystem::path&) {
    // The prefix is what marks data as coming from `proteger`. The prefix alone is valid and gives
    // back an empty secret.
    if (!protegido.starts_with(MARCA_COFRE)) return std::nullopt;
    return embaralhar(protegido.substr(MARCA_COFRE.size()));
}

bool IconesFake::salvar_png(const std::filesystem::path& arquivo, const std::filesystem::path& destino) {
    {
        // The request is noted even when no icon will be given. The lock ends with this block,
        // before the file is written.
        std::lock_guard trava(mutex_);
        pedidos_.push_back(arquivo);
    }
    if (sem_icone) return false;
    // Writes the eight-byte PNG signature followed by plain text, enough for a check of the
    // signature but not an image that decodes. Binary mode keeps Windows from expanding the
    // newlines.
    std::ofstream(destino, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << "icone";
    return true;
}

std::vector<std::filesystem::path> IconesFake::pedidos() const {
    std::lock_guard trava(mutex_);
    return pedidos_;
}

// The result points into this object, so the `Fakes` must outlive every use of it. A null
// `registro` represents a system without a registry.
Plataforma Fakes::plataforma(bool windows, bool com_registro) {
    Plataforma p;
    p.windows = windows;
    p.executor = &executor;
    p.registro = com_registro ? &registro : nullptr;
    p.shell = &shell;
    p.ambiente = &ambiente;
    p.relogio = &relogio;
    p.sistema = &sistema;
    p.http = &http;
    p.rede = &rede;
    p.janelas = &janelas;
    p.cofre = &cofre;
    p.icones = &icones;
    return p;
}

// The base is built first and moves only the headers out of `r`, so the body is still whole when
// `corpo_` takes it.
RespostaFixa::RespostaFixa(RespostaCompleta r, std::string url, std::uint64_t limite)
    : RespostaHttp(r.status, std::move(r.cabecalhos), std::move(url), limite), corpo_(std::move(r.corpo)) {}

// Serves the body in pieces and returns 0 once it is used up. A 10-byte body read 4 bytes at a
// time gives 4, 4, 2, then 0.
std::size_t RespostaFixa::ler_bruto(char* destino, std::size_t n) {
    const std::size_t k = std::min(n, corpo_.size() - pos_);
    std::copy_n(corpo_.data() + pos_, k, destino);
    pos_ += k;
    return k;
}

void HttpFake::responder(std::string prefixo, Manipulador m) {
    std::lock_guard trava(mutex_);
    rotas_[std::move(prefixo)] = std::move(m);
}

void HttpFake::responder(std::string prefixo, int status, std::string corpo, CabecalhosHttp cabecalhos) {
    // The lambda keeps its own copies of the status, headers and body, so each request gets a
    // fresh, identical response.
    responder(std::move(prefixo), [=](const PedidoHttp&) { return RespostaCompleta{status, cabecalhos, corpo}; });
}

std::vector<PedidoHttp> HttpFake::pedidos() const {
    std::lock_guard trava(mutex_);
    return pedidos_;
}

// Records the request, picks the route and runs its handler, whose result is wrapped with the
// request's own URL and body limit.
std::unique_ptr<RespostaHttp> HttpFake::trocar(const PedidoHttp& pedido) {
    Manipulador escolhido;
    {
        std::lock_guard trava(mutex_);
        pedidos_.push_back(pedido);
        std::size_t melhor = 0;
        for (const auto& [prefixo, m] : rotas_) {
            // The longest matching prefix wins, whatever the order of the routes: of matches 10
            // and 18 characters long, the second is used. Since `melhor` starts at 0, the `>=`
            // lets an empty prefix serve as a catch-all.
            if (pedido.url.starts_with(prefixo) && prefixo.size() >= melhor) {
                melhor = prefixo.size();
                escolhido = m;
            }
        }
    }
    // Also reached when the chosen route holds an empty handler. The request has been recorded by
    // then.
    if (!escolhido) throw ErroHttp(TipoErroHttp::conexao, "Nenhum servidor de teste para " + pedido.url);
    // The handler runs with the mutex released, so it can add routes or read `pedidos` itself.
    return std::make_unique<RespostaFixa>(escolhido(pedido), pedido.url, pedido.limite_corpo);
}

std::map<std::string, EstadoInterface> RedeFake::estado_interfaces() {
    std::lock_guard t(mutex);
    return estados;
}

EnderecosInterfaces RedeFake::enderecos_interfaces() {
    std::lock_guard t(mutex);
    return enderecos;
}

// Logs the attempt and answers at once, ignoring the time-out. The answer depends on the host
// alone, so each port of a host gives the same result; an unknown host gives nullopt.
std::optional<double> RedeFake::conectar_tcp(const std::string& host, std::uint16_t porta, double) {
    std::lock_guard t(mutex);
    conexoes.emplace_back(host, porta);
    const auto it = tcp.find(host);
    return it == tcp.end() ? std::nullopt : it->second;
}

std::string RedeFake::nome_reverso(const std::string& ip) {
    std::lock_guard t(mutex);
    const auto it = nomes.find(ip);
    // An address without an entry gives an empty name rather than an error.
    return it == nomes.end() ? "" : it->second;
}

std::vector<std::pair<std::string, std::string>> RedeFake::tabela_arp() {
    std::lock_guard t(mutex);
    return arp;
}

}  // namespace plataforma::fake
