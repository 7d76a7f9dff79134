/*
 * Runs child processes in two ways, both started through lancar with arguments passed as a vector
 * and no shell in between. A streamed child becomes a FluxoLinux, which owns the process and its
 * output pipe and hands out lines as they come. A child that is run to its end has both outputs
 * gathered through poll under a single deadline, and is then reaped or killed. In both paths the
 * parent closes its write ends right after the start, because end of file arrives only when no
 * process holds one open.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "plataforma/executor.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/linux/falha.hpp"
#include "plataforma/nativos.hpp"

extern char** environ;

namespace plataforma {

namespace {

// Owns both ends of a pipe, with -1 marking an end that is closed or was never opened.
// Close-on-exec keeps the descriptors from leaking into other children started meanwhile.
class Pipe {
public:
    Pipe() {
        // errno is left as pipe2 set it, so the caller can report it right after ok() answers
        // false.
        if (pipe2(fd_, O_CLOEXEC) != 0) fd_[0] = fd_[1] = -1;
    }
    ~Pipe() {
        fechar_leitura();
        fechar_escrita();
    }
    bool ok() const { return fd_[0] >= 0; }
    int leitura() const { return fd_[0]; }
    int escrita() const { return fd_[1]; }
    void fechar_leitura() { fechar(fd_[0]); }
    void fechar_escrita() { fechar(fd_[1]); }

private:
    // Resetting to -1 makes a second close harmless, which lets the destructor run after an
    // explicit close. Without it, a reused descriptor number could be closed by mistake.
    static void fechar(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd_[2];
};

// A running child and the read end of its output, both owned. The buffer has no lock, so linha
// belongs to a single reader thread; terminou and terminar share the mutex and may be called from
// others.
class FluxoLinux : public ProcessoFluxo {
public:
    FluxoLinux(pid_t pid, int leitura) : pid_(pid), leitura_(leitura) {}
    FluxoLinux(const FluxoLinux&) = delete;
    FluxoLinux& operator=(const FluxoLinux&) = delete;

    ~FluxoLinux() override {
        // A child still running is killed first, so that the blocking wait below ends. If terminou
        // has already reaped it, the wait is skipped.
        if (!terminou()) ::kill(pid_, SIGKILL);
        std::lock_guard trava(mutex_);
        while (!colhido_ && waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(leitura_);
    }

    std::optional<std::string> linha() override {
        for (;;) {
            // Buffered text is tried before reading, so a line already received never waits on the
            // pipe. After the end is seen, the loop passes here once more with acabou_ true before
            // giving nullopt.
            if (auto l = tirar_linha(buffer_, acabou_)) return l;
            if (acabou_) return std::nullopt;
            char bloco[4096];
            const ssize_t n = read(leitura_, bloco, sizeof bloco);
            if (n > 0)
                buffer_.append(bloco, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                acabou_ = true;
        }
    }

    bool terminou() override {
        std::lock_guard trava(mutex_);
        // With WNOHANG the result is 0 while the child runs and its pid once it is reaped. That
        // happens only once, so the answer has to be remembered.
        if (!colhido_) colhido_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
        return colhido_;
    }

    bool terminar() override {
        // Held across the test and the kill, so terminou cannot reap the child in between and free
        // its number.
        std::lock_guard trava(mutex_);
        // Once reaped, the number may belong to another process.
        if (colhido_) return false;
        return ::kill(pid_, SIGKILL) == 0;
    }

private:
    const pid_t pid_;
    const int leitura_;
    std::string buffer_;  // reader only
    bool acabou_ = false;  // reader only
    std::mutex mutex_;
    bool colhido_ = false;
};

// Starts argv[0] (looked up in PATH) with standard input from /dev/null, its
// output on `saida` and its errors on `erros` (/dev/null when negative). A new
// process group when asked. Gives the errno of a failed start, 0 on success.
int lancar(const std::vector<std::string>& argv, int saida, int erros, bool grupo_proprio, pid_t& pid) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 does not carry close-on-exec, so descriptor 1 survives into the
    // program while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&acoes, saida, 1);
    if (erros >= 0)
        posix_spawn_file_actions_adddup2(&acoes, erros, 2);
    else
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    if (grupo_proprio) {
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a group numbered after the child's own pid, which is what lets executar
        // signal it as -pid.
        posix_spawnattr_setpgroup(&atributos, 0);
    }
    const int falha = posix_spawnp(&pid, args[0], &acoes, &atributos, args.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&atributos);
    return falha;
}

class ExecutorLinux : public Executor {
public:
    std::shared_ptr<ProcessoFluxo> iniciar_fluxo(const std::vector<std::string>& argv) override {
        // Failures here are thrown, while executar reports an empty command or a failed start in
        // `mensagem`.
        if (argv.empty()) throw ErroSistema(EINVAL, "comando vazio");
        exigir_sem_nul(argv);
        Pipe saida;
        if (!saida.ok()) falhar(errno);
        pid_t pid = -1;
        const int falha = lancar(argv, saida.escrita(), -1, false, pid);
        saida.fechar_escrita();
        if (falha != 0) falhar(falha, argv[0]);
        // The Pipe closes its own read end on leaving this function, so the stream needs a
        // duplicate that it can own.
        const int leitura = fcntl(saida.leitura(), F_DUPFD_CLOEXEC, 0);
        if (leitura < 0) {
            // The child is already running and nobody would own it: it is killed and reaped before
            // the error is thrown. errno is saved because those calls may change it.
            const int e = errno;
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            falhar(e);
        }
        return std::make_shared<FluxoLinux>(pid, leitura);
    }

    // Consoles and detached Windows programs have no counterpart here.
    std::uint32_t iniciar_solto(const std::string& linha_comando, bool, const std::string&) override {
        throw ErroSistema(ENOSYS, "iniciar_solto não existe neste sistema: '" + linha_comando + "'");
    }

    Execucao executar(const std::vector<std::string>& argv, std::chrono::milliseconds tempo_limite) override {
        Execucao r;
        if (argv.empty()) {
            r.mensagem = "comando vazio";
            return r;
        }
        exigir_sem_nul(argv);
        Pipe saida, erros;
        if (!saida.ok() || !erros.ok()) {
            r.mensagem = mensagem_errno(errno);
            return r;
        }
        // A group of its own, so a time-out ends whatever the child started too.
        pid_t pid = -1;
        const int falha = lancar(argv, saida.escrita(), erros.escrita(), true, pid);
        saida.fechar_escrita();
        erros.fechar_escrita();
        if (falha != 0) {
            r.mensagem = mensagem_errno(falha, argv[0]);
            return r;
        }
        r.iniciou = true;

        // One deadline covers both the reading and the later wait for the exit, on a clock that
        // setting the system time does not move.
        const auto fim = std::chrono::steady_clock::now() + tempo_limite;
        pollfd fds[2] = {{saida.leitura(), POLLIN, 0}, {erros.leitura(), POLLIN, 0}};
        std::string* destinos[2] = {&r.saida, &r.erros};
        int abertos = 2;
        char buffer[65536];
        int status = 0;
        bool terminou = false;
        while (abertos > 0) {
            // The cast drops fractions, so 0.9 ms left becomes 0 and counts as expired.
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
            if (resta.count() <= 0) {
                r.expirou = true;
                break;
            }
            // Waits at most 100 ms even with 2500 ms left, so that a child that ended with its
            // pipes still open is noticed soon.
            const int n = poll(fds, 2, static_cast<int>(std::min<long long>(resta.count(), 100)));
            if (n < 0 && errno != EINTR) break;
            if (n == 0) {
                // Nothing to read: a child that has ended while something it
                // started still holds the pipes open is done all the same.
                if (terminou) break;
                // This only sets the flag. Another empty poll must follow before the loop ends, so
                // output written just before the exit is still collected.
                terminou = waitpid(pid, &status, WNOHANG) == pid;
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                // A hang-up or an error is read as well: the remaining bytes and then the end of
                // file come that way.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t lidos = read(fds[i].fd, buffer, sizeof buffer);
                if (lidos > 0) {
                    destinos[i]->append(buffer, static_cast<size_t>(lidos));
                } else if (lidos == 0 || errno != EINTR) {
                    // poll ignores negative descriptors, so the other stream goes on alone.
                    fds[i].fd = -1;
                    --abertos;
                }
            }
        }

        // Both streams closed while the child goes on: it has what is left of
        // its time (there is no waiting on a child with a time-out, so it is
        // asked at growing intervals).
        for (int pausa = 1; !r.expirou && !terminou; pausa = std::min(pausa * 2, 50)) {
            const pid_t colhido = waitpid(pid, &status, WNOHANG);
            if (colhido == pid || (colhido < 0 && errno != EINTR)) {
                terminou = colhido == pid;
                break;
            }
            const auto resta =
                std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
            if (resta.count() <= 0)
                r.expirou = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(resta.count(), pausa)));
        }

        // A child already reaped is not a time-out, even if the deadline passed while something
        // else held its pipes open: its real status is reported below.
        if (r.expirou && !terminou) {
            // The negative number signals the whole group. The second call reaches the child
            // itself, should it have moved to another group.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            r.codigo = -1;
            r.mensagem = mensagem_tempo_limite(argv[0], tempo_limite);
            return r;
        }
        r.expirou = false;
        // An exit with 3 gives 3, and an end by SIGKILL gives -9. A time-out gives -1 above, so
        // `expirou` is what tells it from signal 1.
        if (WIFEXITED(status))
            r.codigo = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            r.codigo = -WTERMSIG(status);
        return r;
    }
};

}  // namespace

Executor& nativo::executor() {
    static ExecutorLinux e;
    return e;
}

}  // namespace plataforma
