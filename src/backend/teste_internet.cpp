/*
 * Runs one speed test at a time in the background. iniciar resets the shared JSON state and
 * launches _rodar, which goes through _ping, _download and _upload in that order, each merging its
 * results into the state under one lock, from which status takes its copy. Both transfer phases go
 * through _fase, which starts workers that add bytes to a shared Contador while it samples the
 * rate from the total. The runner holds its own reference to Interno and the workers hold copies
 * of their inputs, so neither needs the TesteInternet object to stay alive. An exception that
 * escapes a phase becomes the "erro" state.
 */
#include "backend/teste_internet.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "backend/fundo.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/http.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

using Relogio = std::chrono::steady_clock;

// Seconds on the steady clock, so a change of the system time cannot stretch or cut a phase. Only
// differences between two readings mean anything.
double agora() { return std::chrono::duration<double>(Relogio::now().time_since_epoch()).count(); }

void dormir(double segundos) { std::this_thread::sleep_for(std::chrono::duration<double>(segundos)); }

// Bytes asked for per download request. A worker that finishes one before the deadline asks for
// another, so this size does not cap the measured rate.
constexpr std::uint64_t TAM_DOWNLOAD = 25'000'000;
// Bytes per upload request, and also the step in which upload progress is counted: one finished
// request is 16 Mbit, or about 2.3 Mbit/s over a 7 s phase.
constexpr std::size_t TAM_PACOTE = 2'000'000;

// A final status outside 200-299.
class StatusRuim : public std::runtime_error {
public:
    explicit StatusRuim(int status) : std::runtime_error("HTTP " + std::to_string(status)), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A phase in which every transfer failed.
class ErroFase : public std::runtime_error {
public:
    // The base class is initialised first and copies tipo, so moving it into tipo_ afterwards is
    // fine. Swapping the two roles would leave what() empty.
    explicit ErroFase(std::string tipo) : std::runtime_error(tipo), tipo_(std::move(tipo)) {}
    const std::string& tipo() const { return tipo_; }

private:
    std::string tipo_;
};

// Turns a caught exception into the short name shown in the error message: a 503 status gives
// "HTTP503", and a type not listed here gives "Erro". An ErroFase already carries such a name,
// taken from the last transfer that failed, and hands it on unchanged.
std::string nome_da_falha(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const ErroFase& f) {
        return f.tipo();
    } catch (const StatusRuim& s) {
        return "HTTP" + std::to_string(s.status());
    } catch (const plataforma::ErroHttp& h) {
        return plataforma::nome_tipo(h.tipo());
    } catch (const std::system_error&) {
        return "ErroDeSistema";
    } catch (...) {
    }
    return "Erro";
}

// What the workers retry: the connection-level failures and bad statuses.
bool transporte(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const StatusRuim&) {
        return true;
    } catch (const plataforma::ErroHttp& h) {
        using T = plataforma::TipoErroHttp;
        // Any other kind of ErroHttp gives false, which makes repetir_ate rethrow and so ends the
        // worker instead of trying again.
        return h.tipo() == T::resolucao || h.tipo() == T::conexao || h.tipo() == T::tls ||
               h.tipo() == T::tempo_esgotado || h.tipo() == T::envio;
    } catch (...) {
    }
    return false;
}

// The byte counter of one phase call, shared with its workers.
struct Contador {
    std::mutex trava;
    std::uint64_t total = 0;
    std::uint64_t falhas = 0;
    std::string ultima_falha;

    void somar(std::uint64_t n) {
        std::lock_guard t(trava);
        total += n;
    }
    void falhou(const std::exception_ptr& e) {
        // The name is worked out before the lock is taken, so other workers adding bytes do not
        // wait for it.
        const std::string nome = nome_da_falha(e);
        std::lock_guard t(trava);
        ++falhas;
        ultima_falha = nome;
    }
};

// Repeats one transfer until the deadline. Transport failures are counted and
// retried after 0.2 s; any other failure ends the worker.
template <typename Transferir>
void repetir_ate(Contador& c, double fim, Transferir transferir) {
    // The deadline is checked only between transfers. One that should stop midway has to watch fim
    // itself, as the download does; an upload runs to its end.
    while (agora() < fim && !parada_pedida()) {
        try {
            transferir();
        } catch (...) {
            const auto e = std::current_exception();
            if (!transporte(e)) throw;
            c.falhou(e);
            // The pause keeps a worker from spinning when the connection fails at once, for
            // example with no network.
            dormir(0.2);
        }
    }
}

}  // namespace

struct TesteInternet::Interno {
    std::string baixar;  // with "{}" for the byte count
    std::string enviar;
    std::string ca_pem;
    // Atomic because duracoes may be called while a test runs. Each length is read when its phase
    // starts, so a change made during the ping still counts for both transfers.
    std::atomic<double> dur_download{8.0};
    std::atomic<double> dur_upload{7.0};

    // Guards estado alone. The strings above are set in the constructor, before a runner exists,
    // and only read afterwards.
    mutable std::mutex trava;
    Json estado = {{"fase", "parado"}};

    // Merges the given keys and leaves the others as they are, so the ping stays readable during
    // the download. Keys passed in one call change together for anyone polling.
    void _set(const Json& pares) {
        std::lock_guard t(trava);
        for (const auto& [k, v] : pares.items()) estado[k] = v;
    }

    std::string url_baixar(std::uint64_t bytes) const {
        std::string u = baixar;
        // The text must contain "{}", which the constructor puts there; without it find gives npos
        // and replace throws. With 0 bytes the address ends in "bytes=0".
        u.replace(u.find("{}"), 2, std::to_string(bytes));
        return u;
    }

    // One request on a new connection: GET, or POST of `dados`. Throws on a
    // transport failure or a status outside 200-299.
    static std::unique_ptr<plataforma::RespostaHttp> _abrir(const std::string& url, const std::string& ca_pem,
                                                            std::shared_ptr<const std::string> dados = nullptr,
                                                            double timeout = 15) {
        plataforma::PedidoHttp p;
        p.url = url;
        p.cabecalhos = {{"User-Agent", AGENTE}};
        // The same limit applies separately to connecting and to waiting: 15 gives 15000 ms for
        // each.
        p.tempo_conexao = p.tempo_espera = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
        p.ca_pem = ca_pem;
        p.cancelado = parada_pedida;  // the program is ending
        if (dados) {
            // The read position lives on the heap so that copies of the source function share it.
            // The function also holds dados, which keeps the payload alive as long as it can be
            // asked for more.
            auto enviados = std::make_shared<std::size_t>(0);
            p.tamanho_fonte = dados->size();
            p.fonte = [dados, enviados](char* destino, std::size_t n) {
                // Gives at most what is left: with 2,000,000 bytes and 1,990,000 sent, a request
                // for 65536 gets 10,000, and the next one gets 0.
                const std::size_t k = std::min(n, dados->size() - *enviados);
                std::memcpy(destino, dados->data() + *enviados, k);
                *enviados += k;
                return k;
            };
        }
        auto r = plataforma::atual().http->abrir(p);
        if (r->status() < 200 || r->status() > 299) throw StatusRuim(r->status());
        return r;
    }

    // Times eight complete empty downloads, each with its own connection, reading and closing. Any
    // failure here is not retried and ends the whole test.
    void _ping() {
        std::vector<double> tempos;
        bool tem_servidor = false;
        for (int i = 0; i < 8; ++i) {
            const double t0 = agora();
            auto r = _abrir(url_baixar(0), ca_pem);
            r->ler_tudo();
            if (!tem_servidor) {
                std::string ray = r->cabecalho("cf-ray").value_or("");
                // Keeps what follows the last dash: "abc123-GRU" gives "Cloudflare GRU". Without
                // the header only "Cloudflare " is left, and the trim below removes its trailing
                // blank.
                if (const auto traco = ray.rfind('-'); traco != std::string::npos) ray = ray.substr(traco + 1);
                std::string servidor = "Cloudflare " + ray;
                servidor.erase(servidor.find_last_not_of(" \t\r\n") + 1);
                _set({{"servidor", servidor}});
                tem_servidor = true;
            }
            r.reset();
            tempos.push_back((agora() - t0) * 1000);
        }
        // Sorting lets the loop below use the six fastest times and drop the two slowest, so a
        // slow first connection does not weigh on the average.
        std::sort(tempos.begin(), tempos.end());
        double soma = 0, jitter = 0;
        for (int i = 0; i < 6; ++i) {
            soma += tempos[i];
            if (i > 0) jitter += std::abs(tempos[i] - tempos[i - 1]);
        }
        _set({{"ping", static_cast<long long>(plataforma::arredondar(soma / 6))},
              {"jitter", plataforma::arredondar1(jitter / 5)},
              {"fase", "download"}});
    }

    // Runs `n` workers of `trabalho` until `fim`, sampling the rate four times
    // a second; returns the final rate in Mbit/s. A phase that moved nothing
    // because every transfer failed throws.
    template <typename Trabalho>
    double _fase(double duracao, int n, double espera_join, int base_progresso, Trabalho trabalho,
                 std::shared_ptr<Contador> c, double inicio) {
        const double fim = inicio + duracao;
        // The futures are only waited on, never asked for a result, so an exception held in one
        // does not reach this thread.
        std::vector<std::future<void>> feitos;
        // Anything but a transport failure ends that worker only.
        for (int i = 0; i < n; ++i) feitos.push_back(em_fundo([trabalho, c, fim] { trabalho(*c, fim); }));
        while (agora() < fim && !parada_pedida()) {
            dormir(0.25);
            const double dt = agora() - inicio;
            double taxa;
            {
                std::lock_guard t(c->trava);
                taxa = static_cast<double>(c->total) * 8 / dt / 1e6;
            }
            // Each transfer phase covers 50 points of progress: 4 s into an 8 s download gives 25,
            // and halfway through the upload gives 50 + 25 = 75.
            _set({{"atual", plataforma::arredondar1(taxa)},
                  {"progresso", base_progresso + static_cast<long long>(plataforma::arredondar(dt / duracao * 50))}});
        }
        // The limit applies to each worker in turn, so the wait can add up to 4 x 2 s for the
        // download and 3 x 5 s for the upload. A worker still running after that is left to finish
        // by itself.
        for (auto& f : feitos) f.wait_for(std::chrono::duration<double>(espera_join));
        const double dt = agora() - inicio;
        // Workers left behind may still write to the counter, so the final reading needs the lock
        // too. The time is measured again because bytes that arrived during the wait are in the
        // total.
        std::lock_guard t(c->trava);
        if (c->total == 0 && c->falhas > 0) throw ErroFase(c->ultima_falha);
        return static_cast<double>(c->total) * 8 / dt / 1e6;
    }

    void _download(double duracao) {
        auto c = std::make_shared<Contador>();
        const double inicio = agora();
        const std::string url = url_baixar(TAM_DOWNLOAD);
        // Workers may outlive the phase and the test: they keep copies of what they use.
        auto trabalho = [url, ca = ca_pem](Contador& c, double fim) {
            repetir_ate(c, fim, [&] {
                auto r = _abrir(url, ca);
                char bloco[65536];
                // Checked per block, so a large download stops close to the deadline; the bytes
                // already read stay counted.
                while (agora() < fim) {
                    const std::size_t n = r->ler(bloco, sizeof bloco);
                    if (n == 0) break;
                    c.somar(n);
                }
            });
        };
        const double taxa = _fase(duracao, 4, 2.0, 0, trabalho, c, inicio);
        _set({{"download", plataforma::arredondar1(taxa)}, {"fase", "upload"}, {"atual", 0}});
    }

    void _upload(double duracao) {
        auto c = std::make_shared<Contador>();
        const double inicio = agora();
        // Incompressible payload, made once per phase and shared by every request.
        auto pacote = std::make_shared<std::string>(TAM_PACOTE, '\0');
        std::mt19937_64 gerador{std::random_device{}()};
        // Fills eight bytes at a time. The size has to be a multiple of 8, as 2,000,000 is, or the
        // last bytes would stay zero.
        for (std::size_t i = 0; i + 8 <= pacote->size(); i += 8) {
            const std::uint64_t v = gerador();
            std::memcpy(pacote->data() + i, &v, 8);
        }
        const std::shared_ptr<const std::string> dados = pacote;
        auto trabalho = [url = enviar, ca = ca_pem, dados](Contador& c, double fim) {
            repetir_ate(c, fim, [&] {
                _abrir(url, ca, dados, 20)->ler_tudo();
                // Counted only after the reply has been read, so an upload that fails midway adds
                // nothing.
                c.somar(dados->size());
            });
        };
        const double taxa = _fase(duracao, 3, 5.0, 50, trabalho, c, inicio);
        _set({{"upload", plataforma::arredondar1(taxa)}});
    }

    // Catches everything, since it is the top of the background thread. Results of phases that
    // finished before the failure stay in the state beside the error.
    void _rodar() {
        try {
            _ping();
            _download(dur_download);
            _upload(dur_upload);
            _set({{"fase", "pronto"}, {"atual", 0}, {"progresso", 100}});
        } catch (...) {
            _set({{"fase", "erro"},
                  {"erro", "Sem conexão com o servidor de teste (" + nome_da_falha(std::current_exception()) + ")."}});
        }
    }
};

TesteInternet::TesteInternet(std::string base, std::string ca_pem) : _interno(std::make_shared<Interno>()) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    _interno->baixar = base + "/__down?bytes={}";
    _interno->enviar = base + "/__up";
    _interno->ca_pem = std::move(ca_pem);
}

// Does not stop a running test: the runner's reference keeps Interno until it returns.
TesteInternet::~TesteInternet() = default;

void TesteInternet::duracoes(double download, double upload) {
    _interno->dur_download = download;
    _interno->dur_upload = upload;
}

bool TesteInternet::iniciar() {
    {
        // The check and the switch to "ping" happen under one lock, so of two simultaneous calls
        // only one starts a runner.
        std::lock_guard t(_interno->trava);
        const std::string fase = _interno->estado.value("fase", "");
        if (fase == "ping" || fase == "download" || fase == "upload") return false;
        // Replaces the whole object, so results and errors of the previous test do not show up in
        // the new one.
        _interno->estado = {{"fase", "ping"}, {"ping", nullptr},  {"jitter", nullptr}, {"download", nullptr},
                            {"upload", nullptr}, {"atual", 0}, {"progresso", 0}, {"erro", nullptr},
                            {"servidor", ""}};
    }
    try {
        // The runner owns the state with the object: a test outlives nothing it needs.
        if (!lancar_em_fundo([interno = _interno] { interno->_rodar(); })) throw std::runtime_error("sem thread");
    } catch (...) {
        // The state already says "ping" here; without this change every later call would take the
        // test as running and refuse.
        _interno->_set({{"fase", "erro"},
                        {"erro", "Sem conexão com o servidor de teste (" +
                                     nome_da_falha(std::current_exception()) + ")."}});
        return false;
    }
    return true;
}

Json TesteInternet::status() const {
    std::lock_guard t(_interno->trava);
    return _interno->estado;
}

}  // namespace backend
