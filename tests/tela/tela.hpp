#pragma once
// Support for tests and benchmarks that show real windows: an X server of
// their own (Xvfb), a look at the windows on it, child programs, and a
// loopback receiver for what test pages report.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tela {

using namespace std::chrono_literals;

// An Xvfb on a display number of its own, claimed by the X servers' lock
// file convention, stopped with the object.
class TelaVirtual {
public:
    TelaVirtual();
    ~TelaVirtual();
    TelaVirtual(const TelaVirtual&) = delete;
    TelaVirtual& operator=(const TelaVirtual&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    int numero_ = -1;
    std::string display_;
};

// Starts this process's Xvfb on first use and points DISPLAY at it, so that
// GTK opens its windows there and never on a developer's desktop.
const std::string& usar_tela_virtual();

struct InfoJanela {
    unsigned long id = 0;
    int largura = 0;
    int altura = 0;
    int largura_minima = 0;
    int altura_minima = 0;
    bool icone = false;
    int x = 0, y = 0;            // top-left corner on the screen
    bool decorada = true;        // no Motif hint that takes the frame away
    bool acima = false;          // _NET_WM_STATE_ABOVE
    bool fora_da_barra = false;  // _NET_WM_STATE_SKIP_TASKBAR
    bool aceita_foco = true;     // WM_HINTS input
};

// Waits for a top-level window with that title on `display`.
std::optional<InfoJanela> procurar_janela(const std::string& display, const std::string& titulo,
                                          std::chrono::milliseconds espera);

// How many shown top-level windows carry that title.
int contar_janelas(const std::string& display, const std::string& titulo);

// Asks a window to close, as a window manager does when the user clicks X.
void pedir_fechamento(const std::string& display, unsigned long janela);

// Resizes a window, as a user dragging its border does (no window manager
// stands between on the test's own X server).
void redimensionar(const std::string& display, unsigned long janela, int largura, int altura);

// Takes a window off the screen or puts it back, as a window manager does
// when it minimises or restores it: with no window manager to tell it
// otherwise, GTK takes the unmap for a minimised window.
void minimizar(const std::string& display, unsigned long janela, bool minimizada);

// A child program; its standard output is kept in `saida` once it ended.
// What it writes to its standard error goes on to this process's, as it
// comes, and is kept in `erros`.
class Processo {
public:
    // `ambiente` replaces the whole environment.
    Processo(const std::string& programa, const std::vector<std::string>& ambiente);
    Processo(const std::vector<std::string>& argv, const std::vector<std::string>& ambiente);
    ~Processo();  // kills a child still running
    Processo(const Processo&) = delete;
    Processo& operator=(const Processo&) = delete;

    // Exit code, or nullopt if still running when the time is up.
    std::optional<int> esperar(std::chrono::milliseconds tempo);
    const std::string& saida() const { return saida_; }
    // Its standard error up to its end (complete once `esperar` gave a code).
    std::string erros() const;

private:
    void parar_leitor();

    pid_t pid_ = -1;
    int leitura_ = -1;
    std::string saida_;
    std::optional<int> codigo_;
    // Read on a thread of its own: the child must never block on it, and the
    // programs it starts may keep it open after it ended.
    int leitura_erros_ = -1;
    mutable std::mutex mutex_erros_;
    std::string erros_;
    bool fim_erros_ = false;
    std::thread leitor_erros_;
};

// This process's environment less the named variables, plus `extras`.
std::vector<std::string> ambiente_sem(const std::vector<std::string>& tirar, const std::vector<std::string>& extras);

// Accepts HTTP POSTs on 127.0.0.1 and keeps their bodies, in order. A GET
// tells a page whether the test let it go on: 204 before liberar(), 200 after.
class Receptor {
public:
    Receptor();
    ~Receptor();
    Receptor(const Receptor&) = delete;
    Receptor& operator=(const Receptor&) = delete;

    int porta() const { return porta_; }
    // The next body not yet taken, waiting up to `tempo` for it.
    std::optional<std::string> proximo(std::chrono::milliseconds tempo);
    // Lets pages that wait on a GET go on.
    void liberar();

private:
    void atender(int conexao);

    int escuta_ = -1;
    int porta_ = 0;
    int parar_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> corpos_;
    bool liberado_ = false;
};

}  // namespace tela
