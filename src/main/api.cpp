/*
 * Answers the page's calls by name. chamar finds the method's row in one static table, turns the
 * JSON argument text into a list and runs the row's lambda, which converts the arguments and calls
 * the Api method; the result goes back as JSON text. The methods here cover startup, the elevated
 * relaunch, processes and links, and mostly check their input before handing over to the backend.
 * Two pieces of state link them: the startup count, stored by iniciar and inicializacao and read
 * by metricas, and the window id, stored by _definir_janela and used by reabrir_admin. chamar
 * itself catches nothing.
 */
#include "main/api.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "backend/fundo.hpp"
#include "backend/inicializacao.hpp"
#include "backend/modulo.hpp"
#include "backend/processos.hpp"
#include "backend/shell.hpp"
#include "backend/sistema.hpp"
#include "backend/unicode.hpp"
#include "main/despacho.hpp"
#include "main/programa.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

namespace korvana {

namespace {

// One callable method: its signature and the code that runs it. A plain function pointer is enough
// because the lambdas in the table capture nothing; they get the Api, the signature and the
// argument list on each call.
struct Metodo {
    Assinatura assinatura;
    Json (*executar)(Api&, const Assinatura&, const Json&);
};

// The single list of what the page can call: a method without a row here cannot be reached through
// chamar. The index given to texto, booleano and the like is the parameter's place in the row's
// list of names, so reordering the names means changing the indexes too. Rows that pass l[0] as it
// stands leave the type check to the method, as abrir_ms does.
const std::vector<Metodo>& tabela() {
    using A = const Assinatura&;
    using L = const Json&;
    // Built on the first call and kept for the life of the program, so references into it stay
    // valid. The language makes this first construction happen once even when several threads
    // arrive together.
    static const std::vector<Metodo> metodos = {
        {{"iniciar", {}, {}}, [](Api& api, A, L) -> Json { return api.iniciar(); }},
        {{"metricas", {}, {}}, [](Api& api, A, L) -> Json { return api.metricas(); }},
        {{"reabrir_admin", {}, {}}, [](Api& api, A, L) -> Json { return api.reabrir_admin(); }},
        {{"processos", {}, {}}, [](Api& api, A, L) -> Json { return api.processos(); }},
        {{"encerrar", {"nome"}, {}}, [](Api& api, A a, L l) -> Json { return api.encerrar(texto(a, l, 0)); }},
        {{"liberar_ram", {}, {}}, [](Api& api, A, L) -> Json { return api.liberar_ram(); }},
        {{"inicializacao", {}, {}}, [](Api& api, A, L) -> Json { return api.inicializacao(); }},
        {{"alternar_inicio", {"nome", "chave", "aprov", "ligar"}, {}},
         [](Api& api, A a, L l) -> Json {
             // The first three arguments are texts that look alike to the compiler, so a swapped
             // index here would still build and send the wrong value to the backend.
             return api.alternar_inicio(texto(a, l, 0), texto(a, l, 1), texto(a, l, 2), booleano(a, l, 3));
         }},
        {{"abrir_ms", {"uri"}, {}}, [](Api& api, A, L l) -> Json { return api.abrir_ms(l[0]); }},
        {{"abrir_link", {"url"}, {}}, [](Api& api, A a, L l) -> Json { return api.abrir_link(texto(a, l, 0)); }},
        {{"overlay_fechar", {}, {}}, [](Api& api, A, L) -> Json { return api.overlay_fechar(); }},
        // Overlay window and readouts.
        {{"overlay_estado", {}, {}}, [](Api& api, A, L) -> Json { return api.overlay_estado(); }},
        {{"overlay_abrir", {}, {}}, [](Api& api, A, L) -> Json { return api.overlay_abrir(); }},
        {{"overlay_ajustar", {"largura_css", "altura_css", "vista_l", "vista_a"}, {}},
         [](Api& api, A a, L l) -> Json {
             // The first two sizes must be numbers, while vista_l and vista_a may arrive as null.
             return api.overlay_ajustar(numero(a, l, 0), numero(a, l, 1), numero_ou_nulo(a, l, 2),
                                        numero_ou_nulo(a, l, 3));
         }},
        {{"overlay_dados", {}, {}}, [](Api& api, A, L) -> Json { return api.overlay_dados(); }},
        // Tweaks, boost, preinstalled apps and game profiles.
        {{"ajustes_lista", {"categoria"}, {nullptr}},
         [](Api& api, A a, L l) -> Json { return api.ajustes_lista(texto_ou_nulo(a, l, 0)); }},
        {{"ajuste_turbo", {"chave", "ligar"}, {}},
         [](Api& api, A a, L l) -> Json { return api.ajuste_turbo(texto(a, l, 0), booleano(a, l, 1)); }},
        {{"ajustes_recomendados", {"categoria"}, {nullptr}},
         [](Api& api, A a, L l) -> Json { return api.ajustes_recomendados(texto_ou_nulo(a, l, 0)); }},
        {{"debloat_lista", {}, {}}, [](Api& api, A, L) -> Json { return api.debloat_lista(); }},
        {{"debloat_remover", {"pacotes"}, {}},
         [](Api& api, A a, L l) -> Json { return api.debloat_remover(lista_textos(a, l, 0)); }},
        {{"boost", {}, {}}, [](Api& api, A, L) -> Json { return api.boost(); }},
        {{"perfil_ler", {"jogo"}, {}}, [](Api& api, A a, L l) -> Json { return api.perfil_ler(objeto(a, l, 0)); }},
        {{"perfil_salvar", {"jogo_id", "perfil"}, {}},
         [](Api& api, A a, L l) -> Json { return api.perfil_salvar(texto(a, l, 0), objeto(a, l, 1)); }},
        // Game library and game mode.
        {{"jogos", {}, {}}, [](Api& api, A, L) -> Json { return api.jogos(); }},
        {{"adicionar_jogo", {}, {}}, [](Api& api, A, L) -> Json { return api.adicionar_jogo(); }},
        {{"escolher_exe", {}, {}}, [](Api& api, A, L) -> Json { return api.escolher_exe(); }},
        {{"remover_jogo", {"jogo_id"}, {}}, [](Api& api, A a, L l) -> Json { return api.remover_jogo(texto(a, l, 0)); }},
        {{"abrir_jogo", {"jogo"}, {}}, [](Api& api, A a, L l) -> Json { return api.abrir_jogo(objeto(a, l, 0)); }},
        {{"modo_jogo_config", {}, {}}, [](Api& api, A, L) -> Json { return api.modo_jogo_config(); }},
        {{"modo_jogo_salvar", {"opcoes", "fechar", "jogo_com_modo"}, {}},
         [](Api& api, A a, L l) -> Json { return api.modo_jogo_salvar(objeto(a, l, 0), lista_textos(a, l, 1), l[2]); }},
        {{"modo_jogo", {"ligar"}, {}}, [](Api& api, A, L l) -> Json { return api.modo_jogo(l[0]); }},
        // Network configuration
        {{"dns_testar", {}, {}}, [](Api& api, A, L) -> Json { return api.dns_testar(); }},
        {{"dns_usar", {"p", "s"}, {}}, [](Api& api, A, L l) -> Json { return api.dns_usar(l[0], l[1]); }},
        {{"dns_automatico", {}, {}}, [](Api& api, A, L) -> Json { return api.dns_automatico(); }},
        {{"ajustes_status", {}, {}}, [](Api& api, A, L) -> Json { return api.ajustes_status(); }},
        {{"ajuste", {"nome", "ligar"}, {}},
         [](Api& api, A a, L l) -> Json { return api.ajuste(texto(a, l, 0), booleano(a, l, 1)); }},
        {{"apps_na_internet", {}, {}}, [](Api& api, A, L) -> Json { return api.apps_na_internet(); }},
        {{"processos_prioridade", {}, {}}, [](Api& api, A, L) -> Json { return api.processos_prioridade(); }},
        {{"prioridade_alta", {"nome"}, {}},
         [](Api& api, A a, L l) -> Json { return api.prioridade_alta(texto(a, l, 0)); }},
        {{"reparar_rede", {}, {}}, [](Api& api, A, L) -> Json { return api.reparar_rede(); }},
        // System care: cleanup, disks and SMART, maintenance, program updates.
        {{"analisar_limpeza", {}, {}}, [](Api& api, A, L) -> Json { return api.analisar_limpeza(); }},
        {{"limpar", {"temp", "lixeira", "dns"}, {}},
         [](Api& api, A a, L l) -> Json { return api.limpar(booleano(a, l, 0), booleano(a, l, 1), booleano(a, l, 2)); }},
        {{"discos", {}, {}}, [](Api& api, A, L) -> Json { return api.discos(); }},
        {{"smart", {"numero"}, {}}, [](Api& api, A, L l) -> Json { return api.smart(l[0]); }},
        {{"instalar_smartmontools", {}, {}}, [](Api& api, A, L) -> Json { return api.instalar_smartmontools(); }},
        {{"limpar_dns", {}, {}}, [](Api& api, A, L) -> Json { return api.limpar_dns(); }},
        {{"drivers_com_problema", {}, {}}, [](Api& api, A, L) -> Json { return api.drivers_com_problema(); }},
        {{"programas_desatualizados", {}, {}}, [](Api& api, A, L) -> Json { return api.programas_desatualizados(); }},
        {{"atualizar_programa", {"pid"}, {nullptr}}, [](Api& api, A, L l) -> Json { return api.atualizar_programa(l[0]); }},
        {{"reparar_windows", {}, {}}, [](Api& api, A, L) -> Json { return api.reparar_windows(); }},
        {{"abrir_nvidia", {}, {}}, [](Api& api, A, L) -> Json { return api.abrir_nvidia(); }},
        {{"abrir_ferramenta", {"chave"}, {}}, [](Api& api, A, L l) -> Json { return api.abrir_ferramenta(l[0]); }},
        {{"ponto_restauracao", {}, {}}, [](Api& api, A, L) -> Json { return api.ponto_restauracao(); }},
        {{"reiniciar_explorer", {}, {}}, [](Api& api, A, L) -> Json { return api.reiniciar_explorer(); }},
        {{"agendar_desligamento", {"minutos"}, {}},
         [](Api& api, A, L l) -> Json { return api.agendar_desligamento(l[0]); }},
        {{"cancelar_desligamento", {}, {}}, [](Api& api, A, L) -> Json { return api.cancelar_desligamento(); }},
        // Latency, speed and network.
        {{"teste_iniciar", {}, {}}, [](Api& api, A, L) -> Json { return api.teste_iniciar(); }},
        {{"teste_status", {}, {}}, [](Api& api, A, L) -> Json { return api.teste_status(); }},
        {{"rede_info", {}, {}}, [](Api& api, A, L) -> Json { return api.rede_info(); }},
        {{"lag_alvos", {}, {}}, [](Api& api, A, L) -> Json { return api.lag_alvos(); }},
        {{"lag_add_alvo", {"nome", "host"}, {}},
         [](Api& api, A a, L l) -> Json { return api.lag_add_alvo(l[0], texto(a, l, 1)); }},
        {{"lag_iniciar", {"host", "nome"}, {}},
         [](Api& api, A a, L l) -> Json { return api.lag_iniciar(texto(a, l, 0), texto(a, l, 1)); }},
        {{"lag_parar", {}, {}}, [](Api& api, A, L) -> Json { return api.lag_parar(); }},
        {{"lag_status", {}, {}}, [](Api& api, A, L) -> Json { return api.lag_status(); }},
        {{"regioes_medir", {}, {}}, [](Api& api, A, L) -> Json { return api.regioes_medir(); }},
        {{"aparelhos", {}, {}}, [](Api& api, A, L) -> Json { return api.aparelhos(); }},
        // Cover art
        {{"trocar_capa", {"jogo_id"}, {}}, [](Api& api, A a, L l) -> Json { return api.trocar_capa(texto(a, l, 0)); }},
        {{"remover_capa", {"jogo_id"}, {}}, [](Api& api, A a, L l) -> Json { return api.remover_capa(texto(a, l, 0)); }},
        {{"buscar_capas", {"termo"}, {}},
         [](Api& api, A a, L l) -> Json { return api.buscar_capas(texto_ou_nulo(a, l, 0) ? l[0] : nullptr); }},
        {{"baixar_capa", {"jogo_id", "url", "reserva"}, {""}},
         [](Api& api, A a, L l) -> Json { return api.baixar_capa(texto(a, l, 0), texto(a, l, 1), texto(a, l, 2)); }},
        {{"salvar_chave_sgdb", {"chave"}, {}},
         [](Api& api, A a, L l) -> Json { return api.salvar_chave_sgdb(texto_ou_nulo(a, l, 0) ? l[0] : nullptr); }},
        // PC check-up and post-install programs.
        {{"checkup", {}, {}}, [](Api& api, A, L) -> Json { return api.checkup(); }},
        {{"pos_lista", {}, {}}, [](Api& api, A, L) -> Json { return api.pos_lista(); }},
        {{"pos_instalar", {"ids"}, {}}, [](Api& api, A, L l) -> Json { return api.pos_instalar(l[0]); }},
        // Region covers
        {{"regioes_capas", {}, {}}, [](Api& api, A, L) -> Json { return api.regioes_capas(); }},
        // Frame-time tool download.
        {{"overlay_baixar_presentmon", {}, {}}, [](Api& api, A, L) -> Json { return api.overlay_baixar_presentmon(); }},
    };
    return metodos;
}

// Throws when an item has no "ligado" or when it is not a boolean. iniciar catches that and leaves
// the count unknown; inicializacao lets it reach the caller.
int contar_ligados(const Json& itens) {
    int n = 0;
    for (const auto& item : itens)
        if (item.at("ligado").get<bool>()) ++n;
    return n;
}

// The folder part of a Windows path (both slashes count).
std::string pasta_de(const std::string& arquivo) {
    // Searches for the last slash of either kind: "C:\Apps\k.exe" gives "C:\Apps", and a bare file
    // name gives the empty text.
    const auto barra = arquivo.find_last_of("\\/");
    return barra == std::string::npos ? std::string() : arquivo.substr(0, barra);
}

// The first range takes the ASCII controls and the blank, the second DEL, the C1 controls and the
// no-break space. The others are the wider Unicode spaces and the line and paragraph separators,
// which a test for ASCII blanks alone would let through.
bool espaco_ou_controle(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// "https://", a host, and nothing that could end the link early or be read
// as more than one argument by whatever the shell hands it to.
bool link_seguro(const std::string& url) {
    static constexpr std::string_view ESQUEMA = "https://";
    if (!url.starts_with(ESQUEMA)) return false;
    // Works on code points rather than bytes, because the wide spaces take several bytes in UTF-8.
    // Text that is not valid UTF-8 is refused outright.
    const auto codigos = backend::codigos_utf8(url);
    if (!codigos) return false;
    for (char32_t c : *codigos)
        if (espaco_ou_controle(c) || c == U'"' || c == U'\'' || c == U'<' || c == U'>' || c == U'\\') return false;

    std::string_view autoridade = std::string_view(url).substr(ESQUEMA.size());
    autoridade = autoridade.substr(0, autoridade.find_first_of("/?#"));
    if (const auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) autoridade.remove_prefix(arroba + 1);
    // An IPv6 host is full of colons, so cutting at the first one, as done below, would not find
    // its end. The closing bracket must exist and have something before it: "[::1]" passes, while
    // "[]" has it at position 1 and fails.
    if (autoridade.starts_with('[')) {
        const auto fecha = autoridade.find(']');
        return fecha != std::string_view::npos && fecha > 1;
    }
    // Cuts off the port and wants something left: "host:8080" gives "host", while ":8080" gives
    // nothing and is refused, as is a link with no host at all.
    return !autoridade.substr(0, autoridade.find(':')).empty();
}

}  // namespace

// The names come from the same table that chamar searches, in table order, so the two cannot
// disagree.
std::vector<std::string> Api::metodos() const {
    std::vector<std::string> nomes;
    for (const auto& m : tabela()) nomes.push_back(m.assinatura.nome);
    return nomes;
}

// The method runs on the calling thread, and whatever it throws passes through to the caller.
std::string Api::chamar(const std::string& metodo, const std::string& argumentos_json) {
    const auto& t = tabela();
    const auto m = std::find_if(t.begin(), t.end(), [&](const Metodo& m) { return m.assinatura.nome == metodo; });
    if (m == t.end()) throw std::invalid_argument("Método desconhecido: " + metodo + ".");
    // The arguments are read against the signature before the method starts, so a failure at this
    // step has changed nothing.
    const Json lista = argumentos(m->assinatura, argumentos_json);
    // Writes compact JSON and keeps accents as UTF-8. With the replace handler, invalid bytes in a
    // result, such as an oddly encoded process name, become the replacement character; the default
    // handler would throw and lose the whole answer.
    return m->executar(*this, m->assinatura, lista).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gathers what the page needs to start. A startup count that could not be made reaches the page as
// null rather than 0, so it can tell unknown from none.
Json Api::iniciar() {
    Json info = backend::info_sistema();
    // Off Windows the list is empty because there is nothing to read, not
    // because nothing starts with the system: no count, as the check-up says.
    // Counted aside and stored once, so that a concurrent reading sees the
    // old count or the new one, never a count not yet made.
    int n_inicio = NAO_CONTADO;
    if (backend::WINDOWS()) {
        try {
            n_inicio = contar_ligados(backend::inicializacao());
        } catch (...) {
            // The page must still start; the count stays unknown.
        }
    }
    // Stored even when the count failed, so a repeated call replaces an old number with unknown
    // instead of leaving it to metricas.
    _n_inicio = n_inicio;
    const bool admin = backend::is_admin();
    // `windows` tells the page whether the Windows-only features, the
    // elevated relaunch among them, exist here, before anyone clicks them.
    return {{"info", std::move(info)},
            {"versao", VERSAO},
            {"admin", admin},
            {"n_inicio", n_inicio == NAO_CONTADO ? Json(nullptr) : Json(n_inicio)},
            {"windows", backend::WINDOWS()}};
}

// A count not made costs the score nothing: 0 items is below the five that
// the score lets pass.
Json Api::metricas() { return backend::metricas(std::max(0, _n_inicio.load())); }

// Starts an elevated copy of this program and then closes this window. True means that a copy was
// started, now or by an earlier call; false means not on Windows or that the elevated start
// failed.
bool Api::reabrir_admin() {
    if (!backend::WINDOWS()) return false;
    // Held through the elevated start, so a second click waits for the first. It then finds
    // _relancado set and returns true without starting another copy.
    std::lock_guard trava(_relancamento);
    if (_relancado) return true;
    const auto& p = plataforma::atual();
    const std::string exe = plataforma::utf8(p.ambiente->executavel());
    // No arguments are passed on, and the new copy starts in the program's own folder. When this
    // fails _relancado stays false, so the page can try again.
    if (!p.shell->executar_elevado(exe, "", pasta_de(exe))) return false;
    _relancado = true;
    // The window may be gone already; nothing else depends on this timer.
    backend::lancar_em_fundo([this] {
        // The wait runs on another thread, so this call can return true to the page before its
        // window goes. The lambda uses this, so the Api has to outlive the half second.
        plataforma::atual().relogio->dormir(std::chrono::milliseconds(500));
        // The id is read after the wait, not before it, and nothing is destroyed when none is
        // recorded.
        if (const auto janela = _janela.ler()) plataforma::atual().janelas->destruir(*janela);
    });
    return true;
}

Json Api::processos() { return backend::processos(); }

Json Api::encerrar(const std::string& nome) { return backend::encerrar(nome); }

Json Api::liberar_ram() { return backend::liberar_ram(); }

// Besides returning the list it refreshes the count that metricas uses, so opening the startup
// page also brings the score up to date. If the backend throws, the previous count stays.
Json Api::inicializacao() {
    Json itens = backend::inicializacao();
    if (backend::WINDOWS()) _n_inicio = contar_ligados(itens);
    return itens;
}

// Does not touch _n_inicio itself; the count follows when inicializacao or iniciar next reads the
// list.
Json Api::alternar_inicio(const std::string& nome, const std::string& chave, const std::string& aprov, bool ligar) {
    return backend::alternar_inicio(nome, chave, aprov, ligar);
}

// Opens a Windows settings page. The argument comes as raw JSON so that null or a number gives
// false instead of an exception.
bool Api::abrir_ms(const Json& uri) {
    static constexpr std::string_view ESQUEMA = "ms-settings:";
    if (!uri.is_string()) return false;
    const auto& texto = uri.get_ref<const std::string&>();
    // The prefix alone is refused too, since it names no page.
    if (!texto.starts_with(ESQUEMA) || texto.size() == ESQUEMA.size()) return false;
    // Only the part after the prefix is checked, because the prefix has a colon that the loop
    // below would reject.
    const auto tela = backend::codigos_utf8(std::string_view(texto).substr(ESQUEMA.size()));
    if (!tela) return false;
    // Allows letters and digits of any script, underscore and hyphen. "ms-settings:display"
    // passes; "ms-settings:a?b" stops at the question mark, so no query can be added to the page
    // name.
    for (char32_t c : *tela)
        if (c != U'_' && c != U'-' && !backend::alfanumerico(c)) return false;
    return backend::abrir(texto);
}

// A refused link gives false without reaching the shell; otherwise the answer is that of the
// backend's attempt to open it.
bool Api::abrir_link(const std::string& url) {
    if (!link_seguro(url)) return false;
    return backend::abrir(url);
}

// Until this has been called, the timer in reabrir_admin finds no window to close.
void Api::_definir_janela(plataforma::IdJanela janela) { _janela.gravar(janela); }

// Runs when the main window has closed: frame measuring stops first, then the overlay closes, so
// the overlay does not stay on screen without the program's window.
void Api::_janela_fechou() {
    try {
        _fps.parar();
    } catch (...) {
        // The overlay must close all the same.
    }
    overlay_fechar();
}

}  // namespace korvana
