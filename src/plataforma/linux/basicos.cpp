// Environment, clock and shell on Linux. There is no registry, no elevation
// and no default-action open here: the services take their non-Windows path.
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/linux/falha.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/shell.hpp"

namespace plataforma {

namespace {

class AmbienteLinux : public Ambiente {
public:
    std::optional<std::string> variavel(const std::string& nome) override {
        // The text is copied out of the environment block at once, so a later change to the
        // environment cannot alter it. A variable that is set but empty gives an empty string, not
        // nullopt.
        const char* v = std::getenv(nome.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }

    std::filesystem::path pasta_pessoal() override {
        // An empty HOME counts as unset. The user database is asked next, by real user id, and the
        // root directory is the last resort, so the caller gets a path in every case.
        if (const char* home = std::getenv("HOME"); home && *home) return home;
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
        return "/";
    }

    // The kernel keeps this link pointing at the running program. If it cannot be read,
    // read_symlink throws filesystem_error, not ErroSistema.
    std::filesystem::path executavel() override { return std::filesystem::read_symlink("/proc/self/exe"); }

    std::filesystem::path pasta_sistema() override { return "/usr/bin"; }

    std::uint32_t pid() override { return static_cast<std::uint32_t>(getpid()); }

    std::uint32_t sessao() override {
        // Argument 0 asks for the session of the calling process. The sign has to be tested before
        // the cast, since -1 would turn into a large valid-looking number.
        const pid_t sessao = getsid(0);
        if (sessao < 0) falhar(errno, "getsid");
        return static_cast<std::uint32_t>(sessao);
    }

    // Failure to open or read gives nullopt, while an empty file gives an empty string; what was
    // read before a failure is dropped.
    std::optional<std::string> ler_arquivo(const std::filesystem::path& arquivo) override {
        const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::string conteudo;
        char buffer[16384];
        for (;;) {
            // A read may give less than the buffer holds, so only a result of 0 means the end. An
            // interrupted call matches none of the branches below and is tried again.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                conteudo.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                ::close(fd);
                return std::nullopt;
            }
        }
        ::close(fd);
        return conteudo;
    }

    // The new content goes to `temporario` and takes the name `destino` only once complete, so a
    // reader finds either the old file or the new one. Both paths must be on the same file system,
    // or rename fails with EXDEV.
    void substituir_arquivo(const std::filesystem::path& destino, const std::filesystem::path& temporario,
                            std::string_view conteudo) override {
        const int fd = ::open(temporario.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) falhar(errno, temporario.string());
        size_t escrito = 0;
        while (escrito < conteudo.size()) {
            // The kernel may accept only part of the data: if 4096 of 10000 bytes go through, the
            // next call starts at offset 4096 with 5904 left.
            const ssize_t n = ::write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Saved first because close may overwrite errno.
                const int e = errno;
                ::close(fd);
                falhar(e, temporario.string());
            }
            escrito += static_cast<size_t>(n);
        }
        // The data must reach the disk before the rename, or a crash could leave the final name on
        // an incomplete file.
        if (::fsync(fd) != 0 || ::close(fd) != 0) falhar(errno, temporario.string());
        if (std::rename(temporario.c_str(), destino.c_str()) != 0) falhar(errno, destino.string());
    }

    bool e_ligacao(const std::filesystem::path& caminho) override {
        std::error_code ec;
        // symlink_status looks at the path itself and does not follow it. With an error code it
        // does not throw on failure, so a missing path simply answers false.
        return std::filesystem::is_symlink(std::filesystem::symlink_status(caminho, ec));
    }

    std::optional<std::uint64_t> tamanho_proprio(const std::filesystem::path& caminho) override {
        struct stat info;
        // lstat does not follow links: for a symbolic link the size is the length of its target's
        // path, not the size of the target.
        if (::lstat(caminho.c_str(), &info) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    }
};

class RelogioLinux : public Relogio {
public:
    // Wall-clock seconds since the Unix epoch, with a fraction. The value can jump when the system
    // clock is set, so intervals belong to monotono.
    double agora() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    // Seconds from an arbitrary start that never go backwards; only the difference between two
    // readings has a meaning.
    double monotono() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void dormir(std::chrono::duration<double> tempo) override { std::this_thread::sleep_for(tempo); }
};

class ShellLinux : public Shell {
public:
    bool is_admin() override { return false; }
    void abrir(const std::string& alvo) override {
        throw ErroSistema(ENOSYS, "abrir não existe neste sistema: '" + alvo + "'");
    }
    void iniciar(const std::vector<std::string>& argv, const std::string& pasta) override {
        // The arguments are handed over as C strings, which a NUL inside would cut short.
        exigir_sem_nul(argv);
        if (argv.empty()) throw std::invalid_argument("nenhum programa a iniciar");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // The change of folder happens in the child, so this process keeps its own. It also comes
        // before the program is loaded, so a relative argv[0] is resolved from `pasta`.
        if (!pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
        std::vector<char*> args;
        // The pointers borrow the strings of argv, which outlive the call; posix_spawn does not
        // write to them despite the char* type.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        // argv[0] is taken as a path, with no search in PATH. The error comes back as the return
        // value, not in errno.
        const int erro = posix_spawn(&pid, argv[0].c_str(), &acoes, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&acoes);
        if (erro != 0) falhar(erro, argv[0]);
        // Not tracked, but reaped when it ends, so it leaves no zombie behind.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
    bool executar_elevado(const std::string&, const std::string&, const std::string&) override { return false; }
    bool definir_identidade(const std::string&) override { return false; }
    // Nothing here runs elevated in that sense: a plain start.
    std::unique_ptr<InicioSemElevacao> preparar_sem_elevacao(const std::vector<std::string>&) override {
        // Keeps a reference to the shell, which must outlive it; the one given out by
        // nativo::shell is static. The empty folder passed on means that the child inherits the
        // current one.
        class Simples : public InicioSemElevacao {
        public:
            explicit Simples(ShellLinux& shell) : shell_(shell) {}
            Impedimento impedimento() const override { return Impedimento::nenhum; }
            void iniciar(const std::vector<std::string>& argv) override { shell_.iniciar(argv, ""); }

        private:
            ShellLinux& shell_;
        };
        return std::make_unique<Simples>(*this);
    }
    bool mensagem_erro(const std::string&, const std::string&) override { return false; }
    // No Authenticode here: nothing counts as signed.
    bool assinado_por(const std::string&, const std::string&) override { return false; }
    void parametros_sistema(unsigned, unsigned, const std::vector<int>&) override {}
    // No recycle bin the program manages here: it reports an empty one.
    std::int64_t tamanho_lixeira() override { return 0; }
    bool esvaziar_lixeira() override { return false; }
};

}  // namespace

// Built on the first call, which C++ makes thread-safe, and shared by all callers from then on.
Ambiente& nativo::ambiente() {
    static AmbienteLinux a;
    return a;
}

Relogio& nativo::relogio() {
    static RelogioLinux r;
    return r;
}

Shell& nativo::shell() {
    static ShellLinux s;
    return s;
}

// A null pointer is how callers learn that there is no registry, so they must test it before use.
Registro* nativo::registro() { return nullptr; }

}  // namespace plataforma
