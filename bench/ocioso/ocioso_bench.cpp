// What the real program costs while nobody touches it: the CPU time of the
// program and of every process under it (WebKit's web and network
// processes, the tools it starts) as a percentage of one core, and their
// summed resident memory.
//
// The program runs on an Xvfb of this benchmark's own, inside a network
// namespace of its own (only loopback up), from a copy of the build's pages
// with one script added to index.html: it clicks what the benchmark asks for
// (a section of the menu, a button) and counts the dashboard's updates, so
// the benchmark can tell that it still shows a new sample once a second.
//
// Scenes, in order, on one run of the program:
//   Painel        the start page (the dashboard, live)
//   Estatica      a section with nothing live on it
//   Minimizada    the start page with the window minimised
//   TodasSecoes   back on the static section after visiting every section
//   Overlay       the overlay open, the main window on the static section
// Each scene is measured over a fixed window and repeated; the medians are
// the figures. The benchmark reports; it checks no goal.
//
//   korvana_bench_ocioso [--janela=SEGUNDOS] [--assentar=SEGUNDOS] [--programa=EXECUTAVEL] [benchmark flags]
//
// --programa measures another build of the program (its pages are the
// folder ui beside it), so that two versions can be compared.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "apoio/apoio.hpp"
#include "tela/tela.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// Set from the command line.
std::chrono::seconds janela_medida = 30s;  // each measurement
std::chrono::seconds assentar = 20s;       // idle time after start, before the first measurement
constexpr auto ASSENTAR_CENA = 8s;         // after switching scenes
constexpr const char* SECAO_ESTATICA = "limpeza";
constexpr const char* DENTRO = "--na-rede-propria";
fs::path programa_medido = KORVANA_PROGRAMA;
fs::path ui_medida = KORVANA_UI;

// ---- the program's processes, read from /proc ----

struct Processo {
    pid_t pid;
    pid_t pai;
    std::string nome;
    double cpu_s;  // own CPU time plus that of its children already reaped
};

double tique() {
    static const double t = 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return t;
}

std::optional<Processo> ler_processo(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (!std::getline(f, linha)) return std::nullopt;
    const auto abre = linha.find('('), fecha = linha.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos) return std::nullopt;
    Processo p{pid, 0, linha.substr(abre + 1, fecha - abre - 1), 0};
    std::istringstream resto(linha.substr(fecha + 2));
    std::vector<std::string> campos;
    for (std::string c; resto >> c && campos.size() < 15;) campos.push_back(c);
    if (campos.size() < 15) return std::nullopt;
    // After the name: state, ppid, ... utime (12th), stime, cutime, cstime.
    p.pai = std::stoi(campos[1]);
    for (int i = 11; i <= 14; ++i) p.cpu_s += std::stod(campos[i]) * tique();
    return p;
}

std::vector<Processo> todos_os_processos() {
    std::vector<Processo> lista;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string n = e.path().filename().string();
        if (n.empty() || !std::all_of(n.begin(), n.end(), ::isdigit)) continue;
        if (auto p = ler_processo(std::stoi(n))) lista.push_back(*p);
    }
    return lista;
}

// `raiz` and every process under it.
std::vector<Processo> arvore(pid_t raiz) {
    const auto lista = todos_os_processos();
    std::vector<Processo> saida;
    std::vector<pid_t> fila{raiz};
    while (!fila.empty()) {
        const pid_t atual = fila.back();
        fila.pop_back();
        for (const auto& p : lista) {
            if (p.pid == atual) saida.push_back(p);
            if (p.pai == atual) fila.push_back(p.pid);
        }
    }
    return saida;
}

// A kB figure of /proc/<pid>/<arquivo>, 0 when unreadable.
long kb(pid_t pid, const char* arquivo, const std::string& chave) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/" + arquivo);
    for (std::string linha; std::getline(f, linha);)
        if (linha.rfind(chave, 0) == 0) return std::atol(linha.c_str() + chave.size());
    return 0;
}

bool web(const Processo& p) { return p.nome.rfind("WebKitWebProces", 0) == 0; }

// The processes' CPU time summed, and the part of the web processes. A child
// that ended and was reaped inside the tree is in its parent's figure, so
// differences of two sums are exact.
struct Cpu {
    double total = 0, web = 0;
};

Cpu cpu_da_arvore(pid_t raiz) {
    Cpu c;
    for (const auto& p : arvore(raiz)) {
        c.total += p.cpu_s;
        if (web(p)) c.web += p.cpu_s;
    }
    return c;
}

struct Memoria {
    double rss_mb = 0, pss_mb = 0, unico_mb = 0, programa_mb = 0, web_mb = 0, rede_mb = 0;
    int processos = 0, web_processos = 0;
};

// Per mapped file (or named shared memory) of one process: its resident
// kB, split into private pages and pages it shares with other processes.
struct Mapeado {
    long privado = 0, compartilhado = 0;
};

std::map<std::string, Mapeado> mapeados(pid_t pid) {
    std::map<std::string, Mapeado> saida;
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps");
    Mapeado* atual = nullptr;
    for (std::string linha; std::getline(f, linha);) {
        if (!linha.empty() && std::isxdigit(static_cast<unsigned char>(linha[0])) && linha.find('-') < linha.find(' ')) {
            // "start-end perms offset dev inode [name]": the name starts at the sixth field.
            std::istringstream campos(linha);
            std::string ignorado, nome;
            for (int i = 0; i < 5; ++i) campos >> ignorado;
            std::getline(campos >> std::ws, nome);
            atual = &saida[nome];
            continue;
        }
        if (!atual) continue;
        const auto dois = linha.find(':');
        if (dois == std::string::npos) continue;
        const std::string chave = linha.substr(0, dois);
        const long valor = std::atol(linha.c_str() + dois + 1);
        if (chave == "Private_Clean" || chave == "Private_Dirty") atual->privado += valor;
        if (chave == "Shared_Clean" || chave == "Shared_Dirty") atual->compartilhado += valor;
    }
    return saida;
}

Memoria memoria_da_arvore(pid_t raiz) {
    Memoria m;
    // The processes map the same libraries (WebKit, its JavaScript engine,
    // the graphics drivers): `unico` counts each process's private pages and
    // the shared pages of each file once, as the largest any process holds.
    long privado_kb = 0;
    std::map<std::string, long> compartilhado_kb;
    for (const auto& p : arvore(raiz)) {
        const double rss = static_cast<double>(kb(p.pid, "status", "VmRSS:")) / 1024;
        m.rss_mb += rss;
        m.pss_mb += static_cast<double>(kb(p.pid, "smaps_rollup", "Pss:")) / 1024;
        for (const auto& [nome, uso] : mapeados(p.pid)) {
            privado_kb += uso.privado;
            auto& maior = compartilhado_kb[nome];
            maior = std::max(maior, uso.compartilhado);
        }
        ++m.processos;
        if (p.pid == raiz) m.programa_mb += rss;
        if (web(p)) m.web_mb += rss, ++m.web_processos;
        if (p.nome.rfind("WebKitNetworkPr", 0) == 0) m.rede_mb += rss;
    }
    for (const auto& [nome, uso] : compartilhado_kb) privado_kb += uso;
    m.unico_mb = static_cast<double>(privado_kb) / 1024;
    return m;
}

// ---- the page's driver ----

// Holds the page's requests: each POST carries the answer to the last order
// and gets the next one, or "nada" after a while without one.
class Condutor {
public:
    Condutor() {
        escuta_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof end;
        if (escuta_ < 0 || bind(escuta_, reinterpret_cast<sockaddr*>(&end), tam) != 0 || listen(escuta_, 4) != 0 ||
            getsockname(escuta_, reinterpret_cast<sockaddr*>(&end), &tam) != 0)
            throw std::runtime_error(std::string("condutor: ") + std::strerror(errno));
        porta_ = ntohs(end.sin_port);
        thread_ = std::thread([this] { atender(); });
    }
    ~Condutor() {
        {
            std::lock_guard trava(mutex_);
            fim_ = true;
            cv_.notify_all();
        }
        shutdown(escuta_, SHUT_RDWR);
        thread_.join();
        close(escuta_);
    }

    int porta() const { return porta_; }

    bool esperar_pagina(std::chrono::seconds tempo) {
        std::unique_lock trava(mutex_);
        return cv_.wait_for(trava, tempo, [this] { return pronta_; });
    }

    // Gives the page an order and waits for its answer ("falha ..." on error).
    std::string ordenar(const std::string& ordem, std::chrono::seconds tempo = 60s) {
        std::unique_lock trava(mutex_);
        ordens_.push_back(ordem);
        cv_.notify_all();
        if (!cv_.wait_for(trava, tempo, [this] { return !respostas_.empty(); }))
            throw std::runtime_error("a página não respondeu a " + ordem);
        std::string r = std::move(respostas_.front());
        respostas_.pop_front();
        if (r.rfind("falha", 0) == 0) throw std::runtime_error(ordem + ": " + r);
        return r;
    }

private:
    void atender() {
        for (;;) {
            const int c = accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                std::lock_guard trava(mutex_);
                if (fim_ || errno != EINTR) return;
                continue;
            }
            const std::string corpo = ler_corpo(c);
            std::string ordem = "nada";
            {
                std::unique_lock trava(mutex_);
                if (!pronta_) {
                    pronta_ = true;  // the first request says the page runs
                } else if (aguardando_) {
                    respostas_.push_back(corpo);
                    aguardando_ = false;
                }
                cv_.notify_all();
                if (cv_.wait_for(trava, 10s, [this] { return fim_ || !ordens_.empty(); }) && !fim_) {
                    ordem = std::move(ordens_.front());
                    ordens_.pop_front();
                    aguardando_ = true;
                }
            }
            const std::string resposta =
                "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: text/plain\r\nContent-Length: " +
                std::to_string(ordem.size()) + "\r\nConnection: close\r\n\r\n" + ordem;
            (void)!write(c, resposta.data(), resposta.size());
            close(c);
        }
    }

    static std::string ler_corpo(int c) {
        std::string pedido;
        std::size_t fim = std::string::npos, tamanho = 0;
        for (;;) {
            if (fim != std::string::npos && pedido.size() >= fim + 4 + tamanho) break;
            pollfd p{c, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            char buf[4096];
            const ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            pedido.append(buf, static_cast<std::size_t>(n));
            if (fim == std::string::npos && (fim = pedido.find("\r\n\r\n")) != std::string::npos) {
                std::string cab = pedido.substr(0, fim);
                for (auto& ch : cab) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (const auto i = cab.find("content-length:"); i != std::string::npos)
                    tamanho = std::strtoul(cab.c_str() + i + 15, nullptr, 10);
            }
        }
        return fim == std::string::npos ? "" : pedido.substr(fim + 4);
    }

    int escuta_ = -1;
    int porta_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> ordens_, respostas_;
    bool pronta_ = false, aguardando_ = false, fim_ = false;
};

std::string script_condutor(int porta) {
    return R"JS(<script>
(() => {
  "use strict";
  const endereco = "http://127.0.0.1:)JS" +
           std::to_string(porta) + R"JS(/";
  const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
  let atualizacoes = 0;
  // The page writes a live figure only when it changed: one batch of
  // changes anywhere on the dashboard is one update shown.
  const painel = document.getElementById("secao-painel");
  if (painel)
    new MutationObserver(() => atualizacoes++).observe(painel, {
      childList: true, characterData: true, attributes: true, subtree: true,
    });
  function clicar(seletor) {
    const e = document.querySelector(seletor);
    if (!e) throw new Error("nada em " + seletor);
    e.click();
  }
  async function executar(ordem) {
    const i = ordem.indexOf(" ");
    const verbo = i < 0 ? ordem : ordem.slice(0, i), arg = i < 0 ? "" : ordem.slice(i + 1);
    if (verbo === "nada") return "";
    if (verbo === "secao") return clicar(`.menu-item[data-secao="${arg}"]`), "ok";
    if (verbo === "clicar") return clicar(arg), "ok";
    if (verbo === "contagem") return String(atualizacoes);
    if (verbo === "visitar") {
      for (const b of document.querySelectorAll(".menu-item[data-secao]")) {
        b.click();
        await esperar(Number(arg));
      }
      return "ok";
    }
    throw new Error("ordem desconhecida");
  }
  (async () => {
    let resposta = "pronta";
    for (;;) {
      let ordem;
      try {
        ordem = await (await fetch(endereco, { method: "POST", body: resposta })).text();
      } catch (e) {
        await esperar(1000);
        continue;
      }
      try {
        resposta = await executar(ordem);
      } catch (e) {
        resposta = "falha " + e;
      }
    }
  })();
})();
</script>
)JS";
}

// ---- the program under measurement ----

class Korvana {
public:
    Korvana() : display_(tela::usar_tela_virtual()) {
        fs::create_directories(pasta_ / "prog");
        fs::create_directories(pasta_ / "casa");
        fs::copy(ui_medida, pasta_ / "prog" / "ui", fs::copy_options::recursive);
        const auto pagina = pasta_ / "prog" / "ui" / "index.html";
        std::ifstream entrada(pagina);
        std::string html((std::istreambuf_iterator<char>(entrada)), {});
        const auto corpo = html.rfind("</body>");
        if (corpo == std::string::npos) throw std::runtime_error("index.html sem </body>");
        html.insert(corpo, script_condutor(condutor_.porta()));
        std::ofstream(pagina, std::ios::trunc) << html;
        const auto programa = pasta_ / "prog" / "korvana";
        fs::copy_file(programa_medido, programa);
        const auto ambiente = tela::ambiente_sem(
            {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"},
            {"DISPLAY=" + display_, "GDK_BACKEND=x11", "HOME=" + (pasta_ / "casa").string(),
             "APPDATA=" + (pasta_ / "casa" / "dados").string()});
        processo_ = std::make_unique<tela::Processo>(programa.string(), ambiente);
        pid_ = pid_do_programa(programa.string());
        if (!condutor_.esperar_pagina(60s)) throw std::runtime_error("a página do programa não começou");
        const auto j = tela::procurar_janela(display_, "Korvana PRO", 30s);
        if (!j) throw std::runtime_error("a janela principal não apareceu");
        janela_ = j->id;
        std::this_thread::sleep_for(assentar);
    }

    ~Korvana() {
        if (minimizada_) tela::minimizar(display_, janela_, false);
        tela::pedir_fechamento(display_, janela_);
        processo_->esperar(30s);
    }

    pid_t pid() const { return pid_; }
    const std::string& display() const { return display_; }
    Condutor& condutor() { return condutor_; }

    // Puts the program in a scene, once; waits for it to settle.
    void cena(const std::string& nome) {
        if (nome == cena_) return;
        if (minimizada_) {
            tela::minimizar(display_, janela_, false);
            minimizada_ = false;
        }
        if (nome == "painel") {
            condutor_.ordenar("secao painel");
        } else if (nome == "estatica") {
            condutor_.ordenar(std::string("secao ") + SECAO_ESTATICA);
        } else if (nome == "minimizada") {
            condutor_.ordenar("secao painel");
            tela::minimizar(display_, janela_, true);
            minimizada_ = true;
        } else if (nome == "todas") {
            condutor_.ordenar("visitar 3000", 300s);
            condutor_.ordenar(std::string("secao ") + SECAO_ESTATICA);
        } else if (nome == "overlay") {
            condutor_.ordenar("secao overlay");
            condutor_.ordenar("clicar #botao-overlay");
            if (!tela::procurar_janela(display_, "Korvana Overlay", 30s))
                throw std::runtime_error("o overlay não abriu");
            condutor_.ordenar(std::string("secao ") + SECAO_ESTATICA);
        }
        cena_ = nome;
        std::this_thread::sleep_for(ASSENTAR_CENA);
    }

private:
    // tela::Processo keeps its child's pid to itself: the program is the
    // child of this process that runs the copied executable.
    static pid_t pid_do_programa(const std::string& caminho) {
        for (int i = 0; i < 200; ++i) {
            for (const auto& p : todos_os_processos()) {
                if (p.pai != getpid()) continue;
                std::error_code e;
                if (fs::read_symlink("/proc/" + std::to_string(p.pid) + "/exe", e).string() == caminho) return p.pid;
            }
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("não achei o processo do programa");
    }

    std::string display_;
    apoio::PastaTemporaria pasta_;
    Condutor condutor_;
    std::unique_ptr<tela::Processo> processo_;
    pid_t pid_ = -1;
    unsigned long janela_ = 0;
    std::string cena_ = "painel";
    bool minimizada_ = false;
};

std::unique_ptr<Korvana> korvana;
double antes_do_overlay_mb = 0;

// This benchmark's own Xvfb, whose drawing work the program causes.
pid_t pid_do_xvfb() {
    for (const auto& p : todos_os_processos())
        if (p.pai == getpid() && p.nome == "Xvfb") return p.pid;
    return -1;
}

void medir(benchmark::State& state, const std::string& cena) {
    try {
        if (!korvana) korvana = std::make_unique<Korvana>();
        korvana->cena(cena);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        for (auto _ : state) {
        }
        return;
    }
    const pid_t xvfb = pid_do_xvfb();
    for (auto _ : state) {
        const long contagem0 = std::stol(korvana->condutor().ordenar("contagem"));
        const Cpu cpu0 = cpu_da_arvore(korvana->pid());
        const double x0 = xvfb > 0 ? ler_processo(xvfb)->cpu_s : 0;
        const auto t0 = Relogio::now();
        std::this_thread::sleep_for(janela_medida);
        const Cpu cpu1 = cpu_da_arvore(korvana->pid());
        const double x1 = xvfb > 0 ? ler_processo(xvfb)->cpu_s : 0;
        const double s = std::chrono::duration<double>(Relogio::now() - t0).count();
        const long contagem1 = std::stol(korvana->condutor().ordenar("contagem"));
        const Memoria m = memoria_da_arvore(korvana->pid());
        state.SetIterationTime(s);
        state.counters["cpu_pct"] = (cpu1.total - cpu0.total) / s * 100;
        state.counters["web_pct"] = (cpu1.web - cpu0.web) / s * 100;
        state.counters["xvfb_pct"] = (x1 - x0) / s * 100;
        // How often the dashboard showed a new sample.
        state.counters["atualiz_s"] = static_cast<double>(contagem1 - contagem0) / s;
        state.counters["rss_MB"] = m.rss_mb;
        state.counters["pss_MB"] = m.pss_mb;
        state.counters["unico_MB"] = m.unico_mb;
        state.counters["prog_MB"] = m.programa_mb;
        state.counters["web_MB"] = m.web_mb;
        state.counters["rede_MB"] = m.rede_mb;
        state.counters["n_web"] = m.web_processos;
        state.counters["n_proc"] = m.processos;
        if (cena == "todas") antes_do_overlay_mb = m.rss_mb;
        if (cena == "overlay" && antes_do_overlay_mb > 0) state.counters["overlay_MB"] = m.rss_mb - antes_do_overlay_mb;
    }
}

void Painel(benchmark::State& s) { medir(s, "painel"); }
void Estatica(benchmark::State& s) { medir(s, "estatica"); }
void Minimizada(benchmark::State& s) { medir(s, "minimizada"); }
void TodasSecoes(benchmark::State& s) { medir(s, "todas"); }
void Overlay(benchmark::State& s) { medir(s, "overlay"); }

// Runs this same program again inside a new network namespace with only
// loopback up, so that nothing the program does reaches another machine.
int na_rede_propria(int argc, char** argv) {
    const auto ambiente = tela::ambiente_sem({}, {});
    tela::Processo teste({"unshare", "--net", "true"}, ambiente);
    if (teste.esperar(10s) != std::optional<int>(0)) {
        std::fprintf(stderr, "sem permissão para criar uma rede própria (unshare --net): nada medido\n");
        return 1;
    }
    std::vector<std::string> args{"unshare", "--net", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\"",
                                  fs::read_symlink("/proc/self/exe").string(), DENTRO};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    std::vector<char*> a;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    execvp(a[0], a.data());
    std::perror("unshare");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool dentro = false;
    std::vector<char*> resto{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == DENTRO)
            dentro = true;
        else if (a.rfind("--janela=", 0) == 0)
            janela_medida = std::chrono::seconds(std::stoi(a.substr(9)));
        else if (a.rfind("--assentar=", 0) == 0)
            assentar = std::chrono::seconds(std::stoi(a.substr(11)));
        else if (a.rfind("--programa=", 0) == 0)
            programa_medido = fs::absolute(a.substr(11)), ui_medida = programa_medido.parent_path() / "ui";
        else
            resto.push_back(argv[i]);
    }
    if (!dentro) return na_rede_propria(argc, argv);
    int n = static_cast<int>(resto.size());
    benchmark::Initialize(&n, resto.data());
    if (benchmark::ReportUnrecognizedArguments(n, resto.data())) return 1;
    for (auto [nome, f] : {std::pair{"Painel", &Painel}, {"Estatica", &Estatica}, {"Minimizada", &Minimizada},
                           {"TodasSecoes", &TodasSecoes}, {"Overlay", &Overlay}})
        benchmark::RegisterBenchmark(nome, f)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->DisplayAggregatesOnly(true)
            ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    korvana.reset();
    return 0;
}
