#include "tela/tela.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace tela {

namespace {

[[noreturn]] void falhar(const std::string& o_que) {
    throw std::runtime_error(o_que + ": " + std::strerror(errno));
}

using Relogio = std::chrono::steady_clock;

int restante_ms(Relogio::time_point limite) {
    const auto r = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    return r > 0 ? static_cast<int>(r) : 0;
}

// Starts `argv` with the write end of a new pipe as its descriptor `fd`;
// returns the read end in `leitura`. With `erros`, its standard error goes
// to a second pipe, whose read end is returned there.
pid_t iniciar(const std::vector<std::string>& argv, const std::vector<std::string>& ambiente, int fd, int& leitura,
              int* erros = nullptr) {
    int canal[2];
    if (pipe2(canal, O_CLOEXEC) != 0) falhar("pipe");
    int canal_erros[2] = {-1, -1};
    if (erros && pipe2(canal_erros, O_CLOEXEC) != 0) {
        close(canal[0]);
        close(canal[1]);
        falhar("pipe");
    }
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : ambiente) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], fd);
    if (erros) posix_spawn_file_actions_adddup2(&acoes, canal_erros[1], 2);
    pid_t pid;
    const int r = posix_spawnp(&pid, a[0], &acoes, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    if (erros) close(canal_erros[1]);
    if (r != 0) {
        close(canal[0]);
        if (erros) close(canal_erros[0]);
        errno = r;
        falhar("não foi possível iniciar " + argv[0]);
    }
    leitura = canal[0];
    if (erros) *erros = canal_erros[0];
    return pid;
}

}  // namespace

namespace {

// X servers share one convention for display numbers: the file /tmp/.X<n>-lock,
// made whole with link() so that one claimant alone wins, holding its owner's
// pid. Xvfb keeps to it only when told a number; when it picks one itself
// (-displayfd) it just looks for a listening abstract socket, and those exist
// per network namespace: a server started in another namespace (as the
// overlay test's is) takes the same number and replaces the socket file in
// /tmp/.X11-unix, where WebKit's sandboxed processes connect. So the number
// is claimed here before Xvfb is started on it.
std::string trava_de(int numero) { return "/tmp/.X" + std::to_string(numero) + "-lock"; }

bool escrever_dono(const std::string& arquivo, pid_t dono) {
    const int fd = open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0444);
    if (fd < 0) return false;
    char texto[16];
    const int n = std::snprintf(texto, sizeof texto, "%10d\n", static_cast<int>(dono));
    const bool ok = write(fd, texto, static_cast<std::size_t>(n)) == n;
    close(fd);
    return ok;
}

bool dono_vivo(const std::string& trava) {
    char texto[16] = {};
    const int fd = open(trava.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT;  // unreadable: leave it to whoever made it
    const ssize_t n = read(fd, texto, sizeof texto - 1);
    close(fd);
    // A lock still being written counts as held.
    if (n < 11) return true;
    const pid_t dono = static_cast<pid_t>(std::atoi(texto));
    return dono > 0 && (kill(dono, 0) == 0 || errno == EPERM);
}

// Claims display `numero` for this process; a lock whose owner is gone is taken over.
bool reservar(int numero) {
    const std::string trava = trava_de(numero);
    const std::string temporario = "/tmp/.tX" + std::to_string(numero) + "-lock." + std::to_string(getpid());
    if (!escrever_dono(temporario, getpid())) return false;
    bool minha = false;
    for (int tentativa = 0; tentativa < 2 && !minha; ++tentativa) {
        if (link(temporario.c_str(), trava.c_str()) == 0) {
            minha = true;
        } else if (errno != EEXIST || dono_vivo(trava)) {
            break;
        } else {
            unlink(trava.c_str());
        }
    }
    unlink(temporario.c_str());
    return minha;
}

// Names `dono` in the lock, replacing it whole.
void passar_trava(int numero, pid_t dono) {
    const std::string temporario = "/tmp/.tX" + std::to_string(numero) + "-lock." + std::to_string(getpid());
    if (escrever_dono(temporario, dono)) std::rename(temporario.c_str(), trava_de(numero).c_str());
}

}  // namespace

TelaVirtual::TelaVirtual() {
    // Numbers from a place of this process's own, so that test programs
    // starting together seldom try the same ones.
    constexpr int PRIMEIRO = 20, QUANTOS = 1000;
    const int inicio = static_cast<int>(getpid() % QUANTOS);
    // A server that fails on a number it holds the lock of meets another
    // server that keeps no locks; a few such failures say that Xvfb cannot start.
    int falhas = 0;
    for (int i = 0; i < QUANTOS && falhas < 5; ++i) {
        const int numero = PRIMEIRO + (inicio + i) % QUANTOS;
        if (!reservar(numero)) continue;
        // Xvfb writes the display number to fd 3 once it accepts clients; it
        // ends at once when another server already listens on that number.
        int leitura;
        pid_t pid;
        try {
            pid = iniciar({"Xvfb", ":" + std::to_string(numero), "-displayfd", "3", "-screen", "0", "1920x1080x24",
                           "-nolisten", "tcp"},
                          ambiente_sem({}, {}), 3, leitura);
        } catch (...) {
            unlink(trava_de(numero).c_str());
            throw;
        }
        passar_trava(numero, pid);
        std::string lido;
        const auto limite = Relogio::now() + 20s;
        for (;;) {
            pollfd p{leitura, POLLIN, 0};
            if (poll(&p, 1, restante_ms(limite)) <= 0) break;
            char c;
            if (read(leitura, &c, 1) != 1 || c == '\n') break;
            lido += c;
        }
        close(leitura);
        if (lido == std::to_string(numero)) {
            pid_ = pid;
            numero_ = numero;
            display_ = ":" + lido;
            return;
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        unlink(trava_de(numero).c_str());
        ++falhas;
    }
    throw std::runtime_error("o Xvfb não começou (o pacote xvfb está instalado?)");
}

TelaVirtual::~TelaVirtual() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    unlink(trava_de(numero_).c_str());
}

const std::string& usar_tela_virtual() {
    static TelaVirtual t;
    static const bool pronto = [] {
        setenv("DISPLAY", t.display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GDK_BACKEND", "x11", 1);
        return true;
    }();
    (void)pronto;
    return t.display();
}

namespace {

// The programs under test create and destroy windows of their own (GTK's
// helper windows among them) while the tests look; a window gone between
// being listed and being asked about is not a fault of the test. Xlib's
// default handler would end the whole test program for it, taking its X
// server with it, so errors are counted instead and the asking call fails.
std::atomic<unsigned> erros_x{0};

int contar_erro_x(Display*, XErrorEvent*) {
    erros_x.fetch_add(1);
    return 0;
}

struct Conexao {
    Display* d;
    explicit Conexao(const std::string& display) : d((XSetErrorHandler(contar_erro_x), XOpenDisplay(display.c_str()))) {
        if (!d) throw std::runtime_error("não foi possível abrir a tela " + display);
    }
    ~Conexao() { XCloseDisplay(d); }
};

std::string titulo_de(Display* d, Window w) {
    const Atom nome = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom tipo;
    int formato;
    unsigned long n, resto;
    unsigned char* dados = nullptr;
    std::string titulo;
    if (XGetWindowProperty(d, w, nome, 0, 1024, False, utf8, &tipo, &formato, &n, &resto, &dados) == Success && dados) {
        titulo.assign(reinterpret_cast<char*>(dados), n);
        XFree(dados);
    }
    return titulo;
}

bool tem_icone(Display* d, Window w) {
    Atom tipo;
    int formato;
    unsigned long n = 0, resto;
    unsigned char* dados = nullptr;
    XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 4, False, XA_CARDINAL, &tipo, &formato, &n,
                       &resto, &dados);
    if (dados) XFree(dados);
    return n > 0;
}

std::vector<long> propriedade(Display* d, Window w, const char* nome, Atom tipo_pedido) {
    Atom tipo;
    int formato;
    unsigned long n = 0, resto;
    unsigned char* dados = nullptr;
    std::vector<long> valores;
    if (XGetWindowProperty(d, w, XInternAtom(d, nome, False), 0, 64, False, tipo_pedido, &tipo, &formato, &n, &resto,
                           &dados) == Success &&
        dados) {
        if (formato == 32) valores.assign(reinterpret_cast<long*>(dados), reinterpret_cast<long*>(dados) + n);
        XFree(dados);
    }
    return valores;
}

void ler_estado(Display* d, Window w, InfoJanela& info) {
    Window filho;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &filho);
    // Motif hints: flags, functions, decorations, ...; flag 2 says decorations count.
    const auto motif = propriedade(d, w, "_MOTIF_WM_HINTS", AnyPropertyType);
    if (motif.size() >= 3 && (motif[0] & 2)) info.decorada = motif[2] != 0;
    for (long atomo : propriedade(d, w, "_NET_WM_STATE", XA_ATOM)) {
        info.acima = info.acima || static_cast<Atom>(atomo) == XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
        info.fora_da_barra =
            info.fora_da_barra || static_cast<Atom>(atomo) == XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False);
    }
    if (XWMHints* dicas = XGetWMHints(d, w)) {
        if (dicas->flags & InputHint) info.aceita_foco = dicas->input != False;
        XFree(dicas);
    }
}

template <typename F>
void cada_janela_visivel(Display* d, F&& f) {
    Window raiz, pai, *filhos = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &raiz, &pai, &filhos, &n)) return;
    std::unique_ptr<Window, int (*)(void*)> guarda(filhos, XFree);
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, filhos[i], &a) && a.map_state == IsViewable) f(filhos[i], a);
    }
}

}  // namespace

int contar_janelas(const std::string& display, const std::string& titulo) {
    Conexao x(display);
    int n = 0;
    cada_janela_visivel(x.d, [&](Window w, const XWindowAttributes&) { n += titulo_de(x.d, w) == titulo; });
    return n;
}

std::optional<InfoJanela> procurar_janela(const std::string& display, const std::string& titulo,
                                          std::chrono::milliseconds espera) {
    Conexao x(display);
    const auto limite = Relogio::now() + espera;
    for (;;) {
        std::optional<InfoJanela> achada;
        cada_janela_visivel(x.d, [&](Window w, const XWindowAttributes& a) {
            if (achada || titulo_de(x.d, w) != titulo) return;
            const unsigned erros_antes = erros_x.load();
            InfoJanela info{w, a.width, a.height, 0, 0, tem_icone(x.d, w)};
            XSizeHints dicas;
            long fornecidas;
            if (XGetWMNormalHints(x.d, w, &dicas, &fornecidas) && (dicas.flags & PMinSize)) {
                info.largura_minima = dicas.min_width;
                info.altura_minima = dicas.min_height;
            }
            ler_estado(x.d, w, info);
            // A window that went away while being read is looked for again.
            XSync(x.d, False);
            if (erros_x.load() == erros_antes) achada = info;
        });
        if (achada) return achada;
        if (Relogio::now() >= limite) return std::nullopt;
        std::this_thread::sleep_for(50ms);
    }
}

void pedir_fechamento(const std::string& display, unsigned long janela) {
    Conexao x(display);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = janela;
    ev.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.d, janela, False, NoEventMask, &ev);
    XSync(x.d, False);
}

void redimensionar(const std::string& display, unsigned long janela, int largura, int altura) {
    Conexao x(display);
    XResizeWindow(x.d, janela, static_cast<unsigned>(largura), static_cast<unsigned>(altura));
    XSync(x.d, False);
}

void minimizar(const std::string& display, unsigned long janela, bool minimizada) {
    Conexao x(display);
    if (minimizada)
        XUnmapWindow(x.d, janela);
    else
        XMapWindow(x.d, janela);
    XSync(x.d, False);
}

std::vector<std::string> ambiente_sem(const std::vector<std::string>& tirar, const std::vector<std::string>& extras) {
    std::vector<std::string> saida;
    for (char** v = environ; *v; ++v) {
        const std::string par(*v);
        const std::string nome = par.substr(0, par.find('='));
        bool fora = false;
        for (const auto& t : tirar) fora = fora || t == nome;
        for (const auto& e : extras) fora = fora || e.substr(0, e.find('=')) == nome;
        if (!fora) saida.push_back(par);
    }
    saida.insert(saida.end(), extras.begin(), extras.end());
    return saida;
}

Processo::Processo(const std::string& programa, const std::vector<std::string>& ambiente)
    : Processo(std::vector<std::string>{programa}, ambiente) {}

Processo::Processo(const std::vector<std::string>& argv, const std::vector<std::string>& ambiente) {
    pid_ = iniciar(argv, ambiente, 1, leitura_, &leitura_erros_);
    leitor_erros_ = std::thread([this] {
        for (;;) {
            pollfd p{leitura_erros_, POLLIN, 0};
            const int pronto = poll(&p, 1, 50);
            bool fim;
            {
                std::lock_guard trava(mutex_erros_);
                fim = fim_erros_;
            }
            if (pronto < 0 && errno != EINTR) return;
            if (pronto <= 0 && !fim) continue;
            // Once the child ended, what it wrote is all in the pipe: take it
            // without waiting on the programs it started.
            if (pronto <= 0) return;
            char buf[4096];
            const ssize_t n = read(leitura_erros_, buf, sizeof buf);
            if (n <= 0) return;
            [[maybe_unused]] const ssize_t escrito = write(2, buf, static_cast<std::size_t>(n));
            std::lock_guard trava(mutex_erros_);
            erros_.append(buf, static_cast<std::size_t>(n));
        }
    });
}

Processo::~Processo() {
    if (!codigo_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    parar_leitor();
    if (leitura_ >= 0) close(leitura_);
}

void Processo::parar_leitor() {
    if (!leitor_erros_.joinable()) return;
    {
        std::lock_guard trava(mutex_erros_);
        fim_erros_ = true;
    }
    leitor_erros_.join();
    close(leitura_erros_);
    leitura_erros_ = -1;
}

std::string Processo::erros() const {
    std::lock_guard trava(mutex_erros_);
    return erros_;
}

std::optional<int> Processo::esperar(std::chrono::milliseconds tempo) {
    if (codigo_) return codigo_;
    const auto limite = Relogio::now() + tempo;
    for (;;) {
        // Keep the pipe drained so that the child never blocks writing.
        if (leitura_ >= 0) {
            pollfd p{leitura_, POLLIN, 0};
            if (poll(&p, 1, std::min(restante_ms(limite), 50)) > 0) {
                char buf[4096];
                const ssize_t n = read(leitura_, buf, sizeof buf);
                if (n > 0) saida_.append(buf, static_cast<std::size_t>(n));
                if (n == 0) {
                    close(leitura_);
                    leitura_ = -1;
                }
            }
        } else {
            std::this_thread::sleep_for(20ms);
        }
        int estado;
        if (waitpid(pid_, &estado, WNOHANG) == pid_) {
            codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
            while (leitura_ >= 0) {
                char buf[4096];
                const ssize_t n = read(leitura_, buf, sizeof buf);
                if (n <= 0) {
                    close(leitura_);
                    leitura_ = -1;
                } else {
                    saida_.append(buf, static_cast<std::size_t>(n));
                }
            }
            parar_leitor();
            return codigo_;
        }
        if (Relogio::now() >= limite) return std::nullopt;
    }
}

Receptor::Receptor() {
    escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (escuta_ < 0) falhar("socket");
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof end;
    if (bind(escuta_, reinterpret_cast<sockaddr*>(&end), tam) != 0 || listen(escuta_, 16) != 0 ||
        getsockname(escuta_, reinterpret_cast<sockaddr*>(&end), &tam) != 0) {
        close(escuta_);
        falhar("receptor");
    }
    porta_ = ntohs(end.sin_port);
    if (pipe2(parar_, O_CLOEXEC) != 0) {
        close(escuta_);
        falhar("pipe");
    }
    thread_ = std::thread([this] {
        for (;;) {
            pollfd p[2] = {{escuta_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            if (p[0].revents & POLLIN) {
                const int c = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) atender(c);
            }
        }
    });
}

Receptor::~Receptor() {
    (void)!write(parar_[1], "x", 1);
    thread_.join();
    close(parar_[0]);
    close(parar_[1]);
    close(escuta_);
}

void Receptor::atender(int conexao) {
    std::string pedido;
    std::size_t fim_cabecalho = std::string::npos;
    std::size_t tamanho = 0;
    const auto limite = Relogio::now() + 5s;
    for (;;) {
        if (fim_cabecalho != std::string::npos && pedido.size() >= fim_cabecalho + 4 + tamanho) break;
        pollfd p{conexao, POLLIN, 0};
        if (poll(&p, 1, restante_ms(limite)) <= 0) break;
        char buf[8192];
        const ssize_t n = read(conexao, buf, sizeof buf);
        if (n <= 0) break;
        pedido.append(buf, static_cast<std::size_t>(n));
        if (fim_cabecalho == std::string::npos && (fim_cabecalho = pedido.find("\r\n\r\n")) != std::string::npos) {
            std::string cabecalho = pedido.substr(0, fim_cabecalho);
            for (auto& c : cabecalho) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const auto i = cabecalho.find("content-length:"); i != std::string::npos)
                tamanho = std::strtoul(cabecalho.c_str() + i + 15, nullptr, 10);
        }
    }
    bool liberado;
    {
        std::lock_guard trava(mutex_);
        liberado = liberado_;
    }
    const std::string resposta =
        std::string(pedido.rfind("GET ", 0) == 0 && liberado ? "HTTP/1.1 200 OK" : "HTTP/1.1 204 No Content") +
        "\r\nAccess-Control-Allow-Origin: *\r\n"
        "Access-Control-Allow-Headers: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!write(conexao, resposta.data(), resposta.size());
    close(conexao);
    if (pedido.rfind("POST ", 0) == 0 && fim_cabecalho != std::string::npos) {
        std::lock_guard trava(mutex_);
        corpos_.push_back(pedido.substr(fim_cabecalho + 4));
        cv_.notify_all();
    }
}

void Receptor::liberar() {
    std::lock_guard trava(mutex_);
    liberado_ = true;
}

std::optional<std::string> Receptor::proximo(std::chrono::milliseconds tempo) {
    std::unique_lock trava(mutex_);
    if (!cv_.wait_for(trava, tempo, [this] { return !corpos_.empty(); })) return std::nullopt;
    std::string c = std::move(corpos_.front());
    corpos_.pop_front();
    return c;
}

}  // namespace tela
