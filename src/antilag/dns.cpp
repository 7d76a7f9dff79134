/*
 * Times DNS servers with hand-built UDP queries and switches the adapter's DNS through PowerShell.
 * testar_dns measures each server on its own thread: medir calls _consulta_dns for each test name,
 * which sends what montar_consulta_dns built and waits for a datagram that responde_consulta
 * accepts. The results are then ranked by median time. usar_dns and dns_automatico both pass
 * through placa_para_trocar, which checks rights and finds the adapter, before trocar runs the
 * script. Values that enter a script are checked first, by indice_valido or ipv4_estrito.
 */
#include "antilag/dns.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>
#include <stdexcept>
#include <thread>
#include <variant>

#include "antilag/sondas.hpp"
#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/udp.hpp"

namespace antilag {

const std::vector<ServidorDns> DNS_SERVIDORES = {
    {"Cloudflare", "1.1.1.1", "1.0.0.1"},
    {"Google", "8.8.8.8", "8.8.4.4"},
    {"Quad9", "9.9.9.9", "149.112.112.112"},
    {"OpenDNS", "208.67.222.222", "208.67.220.220"},
    {"AdGuard", "94.140.14.14", "94.140.15.15"},
};

// Each server is asked for all of these in each pass, so a server's falhas runs from 0 to 8.
const std::vector<std::string> DOMINIOS_TESTE = {
    "riotgames.com", "steampowered.com", "epicgames.com", "youtube.com",
    "google.com",    "discord.com",      "playvalorant.com", "ea.com",
};

namespace {

constexpr std::uint16_t TIPO_A = 1;
constexpr std::uint16_t CLASSE_IN = 1;
// Bytes in the six 16-bit fields that open a message; used here to reserve space.
constexpr std::size_t CABECALHO = 12;
constexpr std::size_t TAMANHO_RESPOSTA = 1024;
constexpr int RCODE_OK = 0;
constexpr int RCODE_NOME_INEXISTENTE = 3;

// Network order, high byte first: 0x0100 is written as 01 00.
void escrever16(std::string& m, std::uint16_t v) {
    m.push_back(static_cast<char>(v >> 8));
    m.push_back(static_cast<char>(v & 0xFF));
}

// Reads DNS fields front to back; any read past the end marks it broken.
class Leitor {
public:
    explicit Leitor(std::string_view m) : m_(m) {}

    bool ok() const { return ok_; }

    // Does no bounds check of its own; callers test the position first.
    std::uint8_t byte(std::size_t pos) const { return static_cast<std::uint8_t>(m_[pos]); }

    // Gives 0 once the reader is broken, and it stays broken, so a caller can read several fields
    // in a row and test ok() once at the end.
    std::uint16_t u16() {
        if (!cabe(2)) return 0;
        const std::uint16_t v = static_cast<std::uint16_t>(byte(pos_) << 8 | byte(pos_ + 1));
        pos_ += 2;
        return v;
    }

    std::uint32_t u32() {
        // Read in its own statement because the operands of | have no fixed order, and each u16
        // moves the position.
        const std::uint32_t alto = u16();
        return alto << 16 | u16();
    }

    std::string_view bytes(std::size_t n) {
        if (!cabe(n)) return {};
        const auto v = m_.substr(pos_, n);
        pos_ += n;
        return v;
    }

    // A name, following compression pointers; the position moves past the
    // name as written here (up to its first pointer).
    std::string nome() {
        // `p` walks the labels and may jump around the message, while pos_ is the reader's place
        // in the record and moves only once.
        std::string nome;
        std::size_t p = pos_;
        bool saltou = false;
        // Each pointer must lead somewhere new; a message cannot hold more
        // distinct labels than it has bytes.
        for (std::size_t saltos = 0; ok_;) {
            if (p >= m_.size()) return falhar();
            const std::uint8_t n = byte(p);
            if ((n & 0xC0) == 0xC0) {
                // Counting the jumps ends a chain of pointers that loops back on itself.
                if (p + 1 >= m_.size() || ++saltos > m_.size()) return falhar();
                if (!saltou) pos_ = p + 2;
                saltou = true;
                // The low 14 bits are an offset from the start of the message: C0 0C points to
                // byte 12, right after the header.
                p = static_cast<std::size_t>(n & 0x3F) << 8 | byte(p + 1);
                continue;
            }
            if (n & 0xC0) return falhar();  // label kinds nobody uses
            if (n == 0) {
                if (!saltou) pos_ = p + 1;
                return nome;
            }
            // The length byte and the whole label must lie inside the message before it is copied.
            if (p + 1 + n > m_.size()) return falhar();
            if (!nome.empty()) nome += '.';
            nome.append(m_.substr(p + 1, n));
            // Besides holding names to the protocol's limit, this stops a loop that passes through
            // labels, since each round makes the name longer.
            if (nome.size() > 255) return falhar();
            p += 1 + n;
        }
        return {};
    }

private:
    bool cabe(std::size_t n) {
        // pos_ never goes beyond the size, so the subtraction cannot wrap.
        if (ok_ && m_.size() - pos_ >= n) return true;
        ok_ = false;
        return false;
    }
    std::string falhar() {
        ok_ = false;
        return {};
    }

    std::string_view m_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

bool mesmo_nome(std::string_view a, std::string_view b) {
    // Resolvers may echo the name in another case (0x20 mixing).
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto baixa = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return baixa(x) == baixa(y);
    });
}

std::string_view sem_ponto_final(std::string_view dominio) {
    if (!dominio.empty() && dominio.back() == '.') dominio.remove_suffix(1);
    return dominio;
}

std::uint16_t sortear_id() {
    // One generator per thread, so the parallel measurements of testar_dns need no lock here.
    thread_local std::mt19937 gerador{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<unsigned>(0, 65535)(gerador));
}

// What one thread leaves for testar_dns: the median, empty when no query of the second pass was
// answered, that pass's failures, and any exception.
struct Medida {
    std::optional<double> ms;
    int falhas = 0;
    std::exception_ptr erro;
};

// Two passes over the test names; the first warms the resolver's cache and
// the path to it, the second is measured.
void medir(const std::string& servidor, const OpcoesTesteDns& opcoes, Medida& medida) {
    // An exception that left a thread's function would end the process, so it is kept here and
    // rethrown by testar_dns after the join.
    try {
        std::vector<double> tempos;
        for (int passada = 0; passada < 2; ++passada) {
            // Reset at the start of each pass, so only the second pass's times and failures remain
            // after the loop.
            tempos.clear();
            medida.falhas = 0;
            for (const auto& dominio : DOMINIOS_TESTE) {
                if (const auto t = _consulta_dns(servidor, dominio, opcoes.timeout, opcoes.porta))
                    tempos.push_back(*t);
                else
                    ++medida.falhas;
            }
        }
        medida.ms = _mediana_ms(std::move(tempos));
    } catch (...) {
        medida.erro = std::current_exception();
    }
}

Json registro(const ServidorDns& s) { return {{"nome", s.nome}, {"p", s.p}, {"s", s.s}}; }

// An interface index that may go into a script: a whole number above 0 that
// fits the system's 32 bits. The route query hands its JSON on unchecked.
std::optional<std::uint32_t> indice_valido(const Json& indice) {
    // Both integer kinds are tested because the JSON type stores them apart: a parsed positive
    // number is unsigned, one built from a C++ int is signed. A fraction, a text or null gives
    // nullopt.
    if (indice.is_number_unsigned()) {
        const auto v = indice.get<std::uint64_t>();
        if (v > 0 && v <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(v);
    } else if (indice.is_number_integer()) {
        const auto v = indice.get<std::int64_t>();
        if (v > 0 && v <= 0xFFFFFFFFll) return static_cast<std::uint32_t>(v);
    }
    return std::nullopt;
}

const Json SEM_PLACA = {{"ok", false}, {"erro", "Não achei a placa de rede."}};

// The checks before any switch: rights first, then the internet adapter.
std::variant<std::uint32_t, Json> placa_para_trocar() {
    if (!backend::is_admin()) return Json{{"ok", false}, {"erro", "admin"}};
    const Json rota = gateway_e_interface();
    const auto indice = indice_valido(rota.is_object() ? rota.value("indice", Json(nullptr)) : Json(nullptr));
    if (!indice) return SEM_PLACA;
    return *indice;
}

// Runs a switch; the first failing command ends the script with an error, so
// a switch that did not happen is never reported as done.
Json trocar(const std::string& comando) {
    const auto [codigo, saida] = backend::powershell("$ErrorActionPreference = 'Stop'; " + comando, 30);
    return {{"ok", codigo == 0}};
}

}  // namespace

std::string montar_consulta_dns(std::uint16_t id, std::string_view dominio) {
    std::string m;
    // The 6 covers the first length byte, the closing zero, and two bytes each for type and class;
    // every dot turns into the next label's length byte. "ea.com" takes 12 + 6 + 6 = 24 bytes.
    m.reserve(CABECALHO + dominio.size() + 6);
    escrever16(m, id);
    escrever16(m, 0x0100);  // standard query, recursion desired
    escrever16(m, 1);       // one question
    escrever16(m, 0);
    escrever16(m, 0);
    escrever16(m, 0);
    dominio = sem_ponto_final(dominio);
    std::size_t inicio = 0;
    for (;;) {
        // With no dot left, find returns npos and min turns it into the end of the name, which
        // makes this the last label. "ea.com" is written as 2 "ea" 3 "com" 0.
        const std::size_t ponto = std::min(dominio.find('.', inicio), dominio.size());
        const std::size_t n = ponto - inicio;
        // A zero length catches an empty name, a leading dot and two dots in a row. 63 is the
        // longest label, as the top two bits of the length byte mark pointers.
        if (n == 0 || n > 63) throw std::invalid_argument("Nome de domínio inválido: " + std::string(dominio));
        m.push_back(static_cast<char>(n));
        m.append(dominio.substr(inicio, n));
        if (ponto == dominio.size()) break;
        inicio = ponto + 1;
    }
    m.push_back('\0');
    escrever16(m, TIPO_A);
    escrever16(m, CLASSE_IN);
    return m;
}

std::optional<RespostaDns> ler_resposta_dns(std::string_view datagrama) {
    Leitor l(datagrama);
    RespostaDns r;
    r.id = l.u16();
    const std::uint16_t flags = l.u16();
    r.resposta = (flags & 0x8000) != 0;
    r.rcode = flags & 0x000F;
    const std::uint16_t perguntas = l.u16();
    const std::uint16_t respostas = l.u16();
    l.u16();  // authority and additional records are not read
    l.u16();
    // The count comes from the datagram itself, so the loop also stops at the first read past the
    // end, however many records the header claims.
    for (std::uint16_t i = 0; i < perguntas && l.ok(); ++i) {
        std::string nome = l.nome();
        const std::uint16_t tipo = l.u16();
        const std::uint16_t classe = l.u16();
        // Only the first question is kept for comparison; further ones are read just to get past
        // them.
        if (i == 0) {
            r.pergunta = std::move(nome);
            r.tipo = tipo;
            r.classe = classe;
        }
    }
    for (std::uint16_t i = 0; i < respostas && l.ok(); ++i) {
        // The owner name is dropped, but the call is needed to move on to the record's fields.
        l.nome();
        const std::uint16_t tipo = l.u16();
        const std::uint16_t classe = l.u16();
        l.u32();  // TTL
        const std::uint16_t tamanho = l.u16();
        // Taken for every record type, so that a CNAME, for example, is stepped over and the next
        // record starts at the right place.
        const std::string_view dados = l.bytes(tamanho);
        // ok() has to be tested before the bytes are used: a record cut short may claim length 4
        // while dados is empty.
        if (l.ok() && tipo == TIPO_A && classe == CLASSE_IN && tamanho == 4) {
            // The cast matters where char is signed: byte 200 would otherwise print as -56.
            auto b = [&](int k) { return std::to_string(static_cast<std::uint8_t>(dados[k])); };
            r.enderecos.push_back(b(0) + "." + b(1) + "." + b(2) + "." + b(3));
        }
    }
    // One broken record voids the whole message, including addresses already read.
    if (!l.ok()) return std::nullopt;
    return r;
}

bool responde_consulta(std::string_view datagrama, std::uint16_t id, std::string_view dominio) {
    const auto r = ler_resposta_dns(datagrama);
    // The id, the response bit and the echoed question must all match the query. A "no such name"
    // reply counts, as the server did answer and its time is valid; other error codes do not.
    return r && r->id == id && r->resposta && (r->rcode == RCODE_OK || r->rcode == RCODE_NOME_INEXISTENTE) &&
           mesmo_nome(r->pergunta, sem_ponto_final(dominio)) && r->tipo == TIPO_A && r->classe == CLASSE_IN;
}

std::optional<double> _consulta_dns(const std::string& servidor, const std::string& dominio, double timeout,
                                    std::uint16_t porta) {
    using namespace std::chrono;
    const std::uint16_t id = sortear_id();
    const std::string consulta = montar_consulta_dns(id, dominio);
    plataforma::SoqueteUdp soquete;
    if (!soquete.conectar(servidor, porta)) return std::nullopt;
    // The timeout is in seconds: 1.5 gives 1500 ms. A negative one becomes 0.
    const double prazo_ms = std::max(0.0, timeout) * 1000;
    auto& relogio = *plataforma::atual().relogio;
    const double inicio = relogio.monotono();
    // One limit for the whole query, so stray datagrams cannot stretch it.
    const auto limite = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double, std::milli>(prazo_ms));
    if (!soquete.enviar(consulta)) return std::nullopt;
    for (;;) {
        const auto datagrama = soquete.receber(limite, TAMANHO_RESPOSTA);
        if (!datagrama) return std::nullopt;
        // Not the answer to this query, perhaps a late reply to an older one; waiting goes on
        // within the same limit.
        if (!responde_consulta(*datagrama, id, dominio)) continue;
        // An answer read past the limit (the thread ran late on a busy PC)
        // is no answer: no time above the limit may be ranked.
        const double ms = (relogio.monotono() - inicio) * 1000;
        if (ms > prazo_ms) return std::nullopt;
        return ms;
    }
}

bool ipv4_estrito(std::string_view texto) {
    int partes = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t inicio = i;
        unsigned valor = 0;
        // At most three digits are taken, so valor stays below 1000. In "1234.1.1.1" the fourth
        // digit is then found where a dot must be, and the text is refused.
        while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9' && i - inicio < 3)
            valor = valor * 10 + static_cast<unsigned>(texto[i++] - '0');
        const std::size_t digitos = i - inicio;
        // Leading zeros are refused because some address parsers read them as octal, where "010"
        // means 8.
        if (digitos == 0 || valor > 255 || (digitos > 1 && texto[inicio] == '0')) return false;
        // The fourth number must end the text, so nothing can trail a valid address into a script.
        if (++partes == 4) return i == texto.size();
        if (i >= texto.size() || texto[i] != '.') return false;
        ++i;
    }
}

std::vector<std::string> dns_atual(const Json& indice) {
    if (!backend::WINDOWS()) return {};
    const auto n = indice_valido(indice);
    // Without a valid index the query covers all interfaces, and the script takes the first one
    // that has addresses.
    const std::string filtro = n ? "-InterfaceIndex " + std::to_string(*n) : "";
    const Json r = backend::powershell_json("Get-DnsClientServerAddress " + filtro +
                                                " -AddressFamily IPv4 | Where-Object { $_.ServerAddresses } | "
                                                "Select-Object -First 1 @{n='s';e={$_.ServerAddresses -join ','}}",
                                            20);
    if (r.empty()) return {};
    const Json& s = r[0].is_object() ? r[0].value("s", Json(nullptr)) : Json(nullptr);
    const std::string texto = s.is_string() ? s.get<std::string>() : "";
    std::vector<std::string> enderecos;
    for (std::size_t inicio = 0;;) {
        const std::size_t virgula = texto.find(',', inicio);
        // On the last piece virgula is npos, and the huge count makes substr run to the end. An
        // empty text yields a single empty string, which testar_dns filters out.
        enderecos.push_back(texto.substr(inicio, virgula - inicio));
        if (virgula == std::string::npos) return enderecos;
        inicio = virgula + 1;
    }
}

Json usar_dns(const Json& primario, const Json& secundario) {
    const auto placa = placa_para_trocar();
    if (const Json* recusa = std::get_if<Json>(&placa)) return *recusa;
    std::string lista;
    for (const Json* e : {&primario, &secundario}) {
        if (e->is_null() || (e->is_string() && e->get_ref<const std::string&>().empty())) continue;
        // Only a strict dotted address goes into the script, quoted.
        if (!e->is_string() || !ipv4_estrito(e->get_ref<const std::string&>()))
            return {{"ok", false}, {"erro", "Endereço de DNS inválido. Use quatro números de 0 a 255 separados por pontos."}};
        if (!lista.empty()) lista += ",";
        lista += "'" + e->get<std::string>() + "'";
    }
    return trocar("Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(std::get<std::uint32_t>(placa)) +
                  " -ServerAddresses (" + lista + "); Clear-DnsClientCache");
}

Json dns_automatico() {
    const auto placa = placa_para_trocar();
    if (const Json* recusa = std::get_if<Json>(&placa)) return *recusa;
    return trocar("Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(std::get<std::uint32_t>(placa)) +
                  " -ResetServerAddresses; Clear-DnsClientCache");
}

std::optional<double> _mediana_ms(std::vector<double> tempos) {
    if (tempos.empty()) return std::nullopt;
    std::sort(tempos.begin(), tempos.end());
    // For an even count this is the upper of the two middle values: of 10, 20, 30 and 40 it picks
    // 30.
    return plataforma::arredondar1(tempos[tempos.size() / 2]);
}

Json testar_dns(const OpcoesTesteDns& opcoes) {
    std::vector<std::string> atuais;
    {
        const Json rota = gateway_e_interface();
        for (auto& a : dns_atual(rota.is_object() ? rota.value("indice", Json(nullptr)) : Json(nullptr)))
            if (!a.empty()) atuais.push_back(std::move(a));
    }

    Json lista = Json::array();
    bool atual_listado = false;
    // Only the first current address is compared, and only with each server's primary one.
    for (const auto& s : opcoes.servidores) atual_listado = atual_listado || (!atuais.empty() && s.p == atuais[0]);
    if (!atuais.empty() && !atual_listado)
        lista.push_back({{"nome", "Atual (operadora/roteador)"}, {"p", atuais[0]}, {"s", ""}, {"atual", true}});
    for (const auto& s : opcoes.servidores) {
        // When the current server was put in front, positions in lista are one ahead of
        // opcoes.servidores; from here on, medidas and ordem follow lista.
        Json r = registro(s);
        if (std::find(atuais.begin(), atuais.end(), s.p) != atuais.end()) r["atual"] = true;
        lista.push_back(std::move(r));
    }

    // Sized before any thread starts and not resized after, so each thread can write its own
    // element without a lock.
    std::vector<Medida> medidas(lista.size());
    {
        std::vector<std::jthread> trabalhadores;  // joined when this block ends, even if a start fails
        for (std::size_t i = 0; i < lista.size(); ++i)
            trabalhadores.emplace_back(
                [&, i, servidor = lista[i]["p"].get<std::string>()] { medir(servidor, opcoes, medidas[i]); });
    }
    // All threads have been joined by now. The first error in list order is the one passed on.
    for (const auto& m : medidas)
        if (m.erro) std::rethrow_exception(m.erro);

    std::vector<std::size_t> ordem(lista.size());
    for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    // Sorts positions rather than entries, so lista and medidas stay matched. Measured servers
    // come first, fastest on top; equal times and servers without a time keep their listed order.
    std::stable_sort(ordem.begin(), ordem.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = medidas[a].ms;
        const auto& y = medidas[b].ms;
        if (x.has_value() != y.has_value()) return x.has_value();
        // Both have a time here or neither does; with neither, false makes them equal, as the sort
        // requires.
        return x && *x < *y;
    });
    Json resultado = Json::array();
    for (const std::size_t i : ordem) {
        // Each position occurs once in ordem, so no entry is moved from twice.
        Json r = std::move(lista[i]);
        r["ms"] = medidas[i].ms ? Json(*medidas[i].ms) : Json(nullptr);
        r["falhas"] = medidas[i].falhas;
        resultado.push_back(std::move(r));
    }
    return {{"resultado", std::move(resultado)}, {"atuais", atuais}};
}

}  // namespace antilag
