/*
 * Measures frame rates by running PresentMon and digesting the CSV it prints. Once started, a
 * background thread reads the output line by line, LeitorQuadros turns each line into an
 * application and a frame time, and TabelaQuadros stores it with the time it was read. Asking for
 * data computes the figures from that table on the spot. Two locks are at work: one guards the
 * process handle, the other the table that reader and callers share. The reader co-owns process
 * and table, so it may outlive the meter.
 */
#include "turbo/medidor_fps.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <numeric>
#include <string_view>

#include "backend/comando.hpp"
#include "backend/fundo.hpp"
#include "backend/shell.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "turbo/presentmon.hpp"

namespace turbo {

namespace {

// The frame-time columns, in order of preference.
constexpr std::array<std::string_view, 4> COLUNAS_MS = {"FrameTime", "MsBetweenPresents", "msBetweenPresents",
                                                         "MsBetweenDisplayChange"};

// The 4001st sample removes the 1000 oldest in one go and leaves 3001, so trimming happens once
// per thousand frames instead of at each one.
constexpr std::size_t MAXIMO_POR_APP = 4000;
constexpr std::size_t DESCARTE = 1000;

// Desktop compositor, the web view of this very program and the shell present
// frames too, and are never the game.
bool ignorado(std::string nome) {
    for (char& c : nome)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return nome == "dwm.exe" || nome == "msedgewebview2.exe" || nome == "explorer.exe";
}

// The views point into `linha` and must not outlive it. There is at least one field, even for an
// empty line, so callers may use front().
std::vector<std::string_view> campos(std::string_view linha) {
    std::vector<std::string_view> saida;
    std::size_t inicio = 0;
    for (;;) {
        const auto virgula = linha.find(',', inicio);
        saida.push_back(linha.substr(inicio, virgula - inicio));
        if (virgula == std::string_view::npos) return saida;
        inicio = virgula + 1;
    }
}

// A decimal number, blanks around it allowed; nothing else in the field.
std::optional<double> numero_csv(std::string_view t) {
    constexpr std::string_view brancos = " \t\r\n\f\v";
    const auto ini = t.find_first_not_of(brancos);
    if (ini == std::string_view::npos) return std::nullopt;
    t = t.substr(ini, t.find_last_not_of(brancos) - ini + 1);
    if (t.starts_with('+')) t.remove_prefix(1);
    double v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (erro != std::errc() || fim != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The parser is local because each stream brings its own header. Samples are stamped on the same
// steady clock that dados passes as `agora`; the two must stay the same for the time windows to
// work.
void ler_saida(const std::shared_ptr<plataforma::ProcessoFluxo>& fluxo, const std::shared_ptr<TabelaQuadros>& quadros) {
    try {
        LeitorQuadros leitor;
        auto& relogio = *plataforma::atual().relogio;
        while (const auto linha = fluxo->linha()) {
            // Bytes that are not UTF-8 are dropped; the line still counts.
            if (auto quadro = leitor.ler(backend::decodificar(*linha, "utf-8")))
                quadros->anotar(quadro->first, relogio.monotono(), quadro->second);
        }
    } catch (...) {
        // The reader ends with its stream; nothing it meets may end the program.
    }
}

}  // namespace

std::optional<std::pair<std::string, double>> LeitorQuadros::ler(const std::string& linha) {
    std::string_view texto = linha;
    if (texto.starts_with("\xEF\xBB\xBF")) texto.remove_prefix(3);  // a byte-order mark before the header
    const auto f = campos(texto);
    if (!cabecalho_) {
        // Every build names "Application" first; a frame line of the 2.x
        // builds holds "Application" too, further on, as its frame type.
        if (f.front() != "Application") return std::nullopt;
        cabecalho_ = true;
        pos_app_ = 0;
        // The outer loop runs over the preferences, so the order of the columns in the header does
        // not matter. With "Application,ProcessID,FrameTime" pos_ms_ becomes 2, and
        // "jogo.exe,12,16.7" then yields jogo.exe and 16.7. If no known column is there, pos_ms_
        // stays empty and each later line is dropped.
        for (const auto nome : COLUNAS_MS)
            if (const auto ms = std::find(f.begin(), f.end(), nome); ms != f.end()) {
                pos_ms_ = static_cast<std::size_t>(ms - f.begin());
                break;
            }
        return std::nullopt;
    }
    if (!pos_ms_ || f.size() <= std::max(pos_app_, *pos_ms_)) return std::nullopt;
    const auto ms = numero_csv(f[*pos_ms_]);
    // Zero must not pass, since leitura divides by the mean; a gap of more than a second is not
    // counted as a frame.
    if (!ms || !(*ms > 0) || *ms > 1000) return std::nullopt;
    return std::pair{std::string(f[pos_app_]), *ms};
}

void TabelaQuadros::anotar(const std::string& app, double instante, double ms) {
    std::lock_guard trava(trava_);
    // indice_ holds positions in listas_, so entries must not be removed or reordered there.
    auto [it, novo] = indice_.try_emplace(app, listas_.size());
    if (novo) listas_.emplace_back(app, std::deque<std::pair<double, double>>{});
    auto& lista = listas_[it->second].second;
    lista.emplace_back(instante, ms);
    if (lista.size() > MAXIMO_POR_APP) lista.erase(lista.begin(), lista.begin() + DESCARTE);
}

// Picks the application with the most frames in the last second; on a tie the one seen first
// stays, as the comparison is strict. The lock covers only the choice and the copying, so the
// reader is not held up by the arithmetic.
Json TabelaQuadros::leitura(double agora) const {
    std::vector<double> ult;
    std::size_t contagem = 0;
    std::string melhor;
    {
        std::lock_guard trava(trava_);
        const std::deque<std::pair<double, double>>* escolhida = nullptr;
        for (const auto& [app, lista] : listas_) {
            // Samples stamped after `agora` (a racing reader) count too.
            const auto n = static_cast<std::size_t>(
                std::count_if(lista.begin(), lista.end(), [agora](const auto& s) { return agora - s.first <= 1.0; }));
            if (n > contagem && !ignorado(app)) {
                contagem = n;
                melhor = app;
                escolhida = &lista;
            }
        }
        if (!escolhida || melhor.empty()) return nullptr;
        for (const auto& [instante, ms] : *escolhida)
            if (agora - instante <= 10.0) ult.push_back(ms);
    }
    // The newest samples sit at the end, so this mean has to be taken before partial_sort reorders
    // them. A chosen list has at least one recent frame, so n_rec is not zero.
    const std::size_t n_rec = std::min(contagem, ult.size());
    const double media = std::accumulate(ult.end() - static_cast<std::ptrdiff_t>(n_rec), ult.end(), 0.0) /
                         static_cast<double>(n_rec);
    // The slowest hundredth of the last ten seconds, but at least one frame: 600 samples give 6,
    // and if those average 40 ms, low1 is 25.
    const std::size_t n_piores = std::max<std::size_t>(1, ult.size() / 100);
    std::partial_sort(ult.begin(), ult.begin() + static_cast<std::ptrdiff_t>(n_piores), ult.end(), std::greater<>());
    const double media_piores =
        std::accumulate(ult.begin(), ult.begin() + static_cast<std::ptrdiff_t>(n_piores), 0.0) /
        static_cast<double>(n_piores);
    return {{"app", melhor},
            {"fps", static_cast<long long>(plataforma::arredondar(1000.0 / media))},
            {"ms", plataforma::arredondar1(media)},
            {"low1", static_cast<long long>(plataforma::arredondar(1000.0 / media_piores))}};
}

MedidorFPS::MedidorFPS() : _quadros(std::make_shared<TabelaQuadros>()) {}

Json MedidorFPS::iniciar() {
    // Held through the whole start, so two callers cannot launch two processes. A process that has
    // ended does not count as running and is replaced.
    std::lock_guard trava(_trava_proc);
    if (_proc && !_proc->terminou()) return {{"ok", true}};
    const std::string caminho = presentmon_caminho();
    if (caminho.empty()) return {{"ok", false}, {"erro", "presentmon"}};
    if (!backend::is_admin()) return {{"ok", false}, {"erro", "admin"}};
    // The tool lies in a folder the user can write to: it runs elevated only
    // as the publisher signed it, checked again before every start.
    if (!plataforma::atual().shell->assinado_por(caminho, EDITOR_PRESENTMON))
        return {{"ok", false},
                {"erro", "O PresentMon da pasta bin não tem a assinatura válida da Intel. Baixe-o de novo."}};
    std::shared_ptr<plataforma::ProcessoFluxo> proc;
    try {
        proc = plataforma::atual().executor->iniciar_fluxo(
            {caminho, "--output_stdout", "--stop_existing_session", "--session_name", "KorvanaFPS", "--no_console_stats"});
    } catch (const std::exception& e) {
        return {{"ok", false}, {"erro", e.what()}};
    }
    // Without a reader nobody would take the output, so the process is ended again. _proc is set
    // only after both steps succeed.
    try {
        if (!backend::lancar_em_fundo([proc, quadros = _quadros] { ler_saida(proc, quadros); }))
            throw std::runtime_error("sem thread para ler o PresentMon");
    } catch (const std::exception& e) {
        proc->terminar();
        return {{"ok", false}, {"erro", e.what()}};
    }
    _proc = std::move(proc);
    return {{"ok", true}};
}

MedidorFPS::~MedidorFPS() { parar(); }

// The swap empties _proc before the process is ended, so a second call does nothing. The
// destructor relies on no exception leaving here. The samples stay: dados turns null once the
// newest is over a second old.
void MedidorFPS::parar() {
    std::shared_ptr<plataforma::ProcessoFluxo> proc;
    {
        std::lock_guard trava(_trava_proc);
        proc.swap(_proc);
        if (!proc) return;
        try {
            proc->terminar();
        } catch (...) {
            // Already gone, or refused: either way it is forgotten.
        }
    }
}

bool MedidorFPS::rodando() {
    std::lock_guard trava(_trava_proc);
    return _proc && !_proc->terminou();
}

// Takes only the table's lock, so a slow start does not block it.
Json MedidorFPS::dados() const { return _quadros->leitura(plataforma::atual().relogio->monotono()); }

}  // namespace turbo
