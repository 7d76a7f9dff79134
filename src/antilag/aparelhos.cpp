/*
 * Lists the devices on this computer's IPv4 network. aparelhos_na_rede takes the adapter from
 * _minha_rede, derives the host range from its address and mask, pings that range from background
 * workers, and only then reads the neighbour table, which adds hosts that gave no ping reply. The
 * joined list gets reverse names from a second set of tasks, and _tipo guesses each kind. Both
 * sets of tasks share their state through a shared_ptr and a mutex, because the waits have a limit
 * and a late task may still write after the function has moved on.
 */
#include "antilag/aparelhos.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "antilag/sondas.hpp"
#include "backend/comando.hpp"
#include "backend/fundo.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "backend/varredura.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/rede.hpp"

namespace antilag {

namespace {

std::optional<std::uint32_t> ler_ipv4(const std::string& texto) {
    std::uint32_t v = 0;
    const char* p = texto.data();
    const char* fim = p + texto.size();
    for (int i = 0; i < 4; ++i) {
        unsigned octeto = 0;
        const auto [q, ec] = std::from_chars(p, fim, octeto);
        if (ec != std::errc{} || octeto > 255) return std::nullopt;
        v = (v << 8) | octeto;
        p = q;
        if (i < 3) {
            if (p == fim || *p != '.') return std::nullopt;
            ++p;
        }
    }
    if (p != fim) return std::nullopt;
    return v;
}

std::string texto_ipv4(std::uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
}

// Prefix length of a netmask whose one-bits are contiguous.
std::optional<int> prefixo(std::uint32_t mascara) {
    const std::uint32_t invertida = ~mascara;
    if ((invertida & (invertida + 1)) != 0) return std::nullopt;
    int n = 0;
    while (n < 32 && (mascara & (0x80000000u >> n))) ++n;
    return n;
}

std::string mac_normal(std::string mac) {
    for (char& c : mac) {
        if (c == ':') c = '-';
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return mac;
}

// Normalises first, since the filters below compare upper case with dashes. A repeated address
// keeps the last MAC seen.
void guardar_mac(std::map<std::string, std::string>& tabela, const std::string& ip, const std::string& mac_bruto) {
    const std::string mac = mac_normal(mac_bruto);
    if (mac == "FF-FF-FF-FF-FF-FF" || mac.starts_with("01-00-5E")) return;
    tabela[ip] = mac;
}

}  // namespace

std::pair<Json, std::string> _minha_rede() {
    const Json rota = gateway_e_interface();
    const auto texto = [&](const char* chave) {
        const Json v = rota.value(chave, Json(""));
        return v.is_string() ? v.get<std::string>() : std::string();
    };
    const std::string gateway = texto("gateway"), placa_rota = texto("nome");
    auto& rede = *plataforma::atual().rede;
    const auto estados = rede.estado_interfaces();
    const auto enderecos = rede.enderecos_interfaces();
    // The first usable adapter, returned only if none matches the default route's name, or the
    // route named none.
    Json reserva = nullptr;
    for (const auto& [nome, lista] : enderecos) {
        const auto estado = estados.find(nome);
        if (estado == estados.end() || !estado->second.ativa) continue;
        // Loopback and self-assigned 169.254 addresses lead to no shared network, and without a
        // mask the range cannot be worked out.
        for (const auto& e : lista) {
            if (e.familia != plataforma::FamiliaEndereco::ipv4 || e.endereco.starts_with("127.") ||
                e.endereco.starts_with("169.254.") || e.mascara.empty())
                continue;
            Json registro = {{"ip", e.endereco}, {"mascara", e.mascara}, {"placa", nome}};
            if (!placa_rota.empty() && placa_rota == nome) return {registro, gateway};
            if (reserva.is_null()) reserva = registro;
        }
    }
    return {reserva, gateway};
}

namespace {

// Where an entry "a.b.c.d", blanks, "xx-xx-xx-xx-xx-xx" (or with ":")
// starting at `i` ends, with the address and the MAC; nullopt when none does.
struct EntradaArp {
    std::size_t fim;
    std::string ip, mac;
};
std::optional<EntradaArp> entrada_arp(std::string_view s, std::size_t i) {
    using backend::digito;
    std::size_t p = i;
    for (int parte = 0; parte < 4; ++parte) {
        if (parte > 0) {
            if (!backend::tem(s, p, ".")) return std::nullopt;
            ++p;
        }
        const std::size_t inicio = p;
        p = backend::pular_digitos(s, p);
        if (p == inicio) return std::nullopt;
    }
    const std::size_t fim_ip = p;
    p = backend::pular_brancos(s, p);
    // At least one blank must part the address from the MAC.
    if (p == fim_ip) return std::nullopt;
    const std::size_t inicio_mac = p;
    for (int par = 0; par < 6; ++par) {
        if (par > 0) {
            if (p == s.size() || (s[p] != '-' && s[p] != ':')) return std::nullopt;
            ++p;
        }
        // `p` never exceeds the size, so the subtraction cannot wrap; it also guards the two reads
        // that follow.
        if (s.size() - p < 2 || !backend::hexadecimal(s[p]) || !backend::hexadecimal(s[p + 1])) return std::nullopt;
        p += 2;
    }
    return EntradaArp{p, std::string(s.substr(i, fim_ip - i)), std::string(s.substr(inicio_mac, p - inicio_mac))};
}

}  // namespace

std::map<std::string, std::string> ler_arp(const std::string& saida) {
    const std::string_view s = saida;
    std::map<std::string, std::string> tabela;
    std::size_t busca = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An entry can only begin where a run of digits begins (or where the
        // search resumes): from later in the same run it reads the same way.
        if (!backend::digito(s[i]) || (i > busca && backend::digito(s[i - 1]))) continue;
        if (auto e = entrada_arp(s, i)) {
            guardar_mac(tabela, e->ip, e->mac);
            // The next entry may start right at `fim` even when the MAC ended in a decimal digit,
            // which the run-of-digits test would otherwise skip. The loop's own ++i makes up for
            // the -1.
            busca = e->fim;
            i = e->fim - 1;
        }
    }
    return tabela;
}

std::map<std::string, std::string> _tabela_arp() {
    if (backend::WINDOWS()) return ler_arp(backend::rodar({"arp", "-a"}, 15).second);
    std::map<std::string, std::string> tabela;
    for (const auto& [ip, mac] : plataforma::atual().rede->tabela_arp()) guardar_mac(tabela, ip, mac);
    return tabela;
}

std::string _nome_do_aparelho(const std::string& ip) {
    try {
        std::string nome = plataforma::atual().rede->nome_reverso(ip);
        // A name that is not valid UTF-8 counts as no name.
        if (!backend::codigos_utf8(nome)) return "";
        // A home network's own suffix goes: the last label, dot included.
        if (const auto ponto = nome.rfind('.'); ponto != std::string::npos) {
            // Just one label is cut, and only on a whole match in any case: "tv-sala.LAN" becomes
            // "tv-sala", while "nas.home.lan" becomes "nas.home".
            const std::string_view sufixo = std::string_view(nome).substr(ponto + 1);
            for (const std::string_view s : {"lan", "home", "local", "localdomain", "router", "domain"})
                if (sufixo.size() == s.size() && backend::tem_sem_caixa(sufixo, 0, s)) {
                    nome.erase(ponto);
                    break;
                }
        }
        return nome;
    } catch (...) {
        return "";
    }
}

std::pair<std::string, std::string> _tipo(const std::string& nome, const std::string& mac, bool eh_roteador,
                                          bool eh_este) {
    struct Regra {
        const char* tipo;
        std::vector<const char*> chaves;
    };
    // The first rule with a key found anywhere in the name wins, so the order matters:
    // "desktop-hp" is a "pc" before "hp" can make it "casa". Keys must be lower case, as the name
    // is lowered before the search.
    static const std::vector<Regra> REGRAS = {
        {"celular", {"iphone", "android", "galaxy", "redmi", "xiaomi", "poco", "moto", "samsung-sm", "pixel"}},
        {"tv", {"tv", "chromecast", "roku", "firestick", "fire-tv", "bravia", "webos"}},
        {"console", {"xbox", "playstation", "ps4", "ps5", "nintendo", "switch"}},
        {"pc", {"desktop", "laptop", "notebook", "pc", "macbook", "imac"}},
        {"tablet", {"ipad", "tab"}},
        {"casa",
         {"echo", "alexa", "camera", "cam", "tapo", "positivo-casa", "smart", "lamp", "printer", "impressora", "epson",
          "hp"}},
    };
    const std::string n = backend::minusculas_unicode(nome);
    // The flags beat the name, and this computer beats the router when both are set.
    if (eh_este) return {"pc", "Este computador"};
    if (eh_roteador) return {"roteador", "Roteador"};
    for (const auto& r : REGRAS)
        for (const char* chave : r.chaves)
            if (n.find(chave) != std::string::npos) return {r.tipo, ""};
    // Bit 2 of a MAC's first octet marks a locally administered address, which phones use for
    // their random ones. DA has it (0xDA & 2 = 2), 3C does not. An empty or unreadable group falls
    // through to "outro".
    const std::string grupo = mac.substr(0, mac.find('-'));
    unsigned long long valor = 0;
    const auto [p, ec] = std::from_chars(grupo.data(), grupo.data() + grupo.size(), valor, 16);
    if (!grupo.empty() && ec == std::errc{} && p == grupo.data() + grupo.size() && (valor & 2))
        return {"celular", "Celular ou tablet (endereço privado)"};
    return {"outro", ""};
}

Json aparelhos_na_rede() {
    const auto [minha, gateway] = _minha_rede();
    if (minha.is_null()) return {{"ok", false}, {"erro", "Não achei a rede deste PC."}};
    const std::string meu_ip = minha["ip"].get<std::string>();
    const auto ip = ler_ipv4(meu_ip);
    const auto mascara = ler_ipv4(minha["mascara"].get<std::string>());
    const auto bits = mascara ? prefixo(*mascara) : std::nullopt;
    if (!ip || !bits) return {{"ok", false}, {"erro", "Rede inválida."}};
    int n = *bits;
    if (n < 22) n = 24;  // more than 1024 addresses: only this computer's /24
    const std::uint32_t m = n == 0 ? 0 : 0xFFFFFFFFu << (32 - n);
    const std::uint32_t rede = *ip & m;
    const std::uint64_t tamanho = 1ull << (32 - n);
    std::vector<std::string> hosts;
    // A /31 or /32 has no network or broadcast address to leave out, so every address is a host.
    if (tamanho <= 2) {
        for (std::uint64_t i = 0; i < tamanho; ++i) hosts.push_back(texto_ipv4(rede + static_cast<std::uint32_t>(i)));
    } else {
        for (std::uint64_t i = 1; i + 1 < tamanho; ++i) hosts.push_back(texto_ipv4(rede + static_cast<std::uint32_t>(i)));
    }

    // Ping sweep: 48 at once, from the highest address down.
    struct Varredura {
        std::mutex trava;
        std::vector<std::string> fila;
        std::set<std::string> vivos;
    };
    // Each worker holds its own reference, so the queue and the results stay alive for one that
    // outlasts the wait below.
    auto v = std::make_shared<Varredura>();
    v->fila = hosts;
    std::vector<std::future<void>> workers;
    for (int i = 0; i < 48; ++i) {
        workers.push_back(backend::em_fundo([v] {
            for (;;) {
                std::string alvo;
                {
                    std::lock_guard t(v->trava);
                    if (v->fila.empty()) return;
                    alvo = std::move(v->fila.back());
                    v->fila.pop_back();
                }
                // The ping runs outside the lock; holding it would make the workers ping one at a
                // time.
                if (ping_uma_vez(alvo, 400)) {
                    std::lock_guard t(v->trava);
                    v->vivos.insert(alvo);
                }
            }
        }));
    }
    // The limit applies to each worker in turn, not to the whole sweep. wait_for does not rethrow,
    // so a worker that failed merely adds no more hosts.
    for (auto& w : workers) w.wait_for(std::chrono::seconds(60));

    // Read after the sweep on purpose: pinging makes the system resolve each neighbour's MAC, so
    // devices that ignore pings can still show up here.
    const auto arp = _tabela_arp();
    std::set<std::string> vivos;
    {
        // Copied under the lock because a late worker may still be inserting. The copy also keeps
        // the online flags below in step with the list.
        std::lock_guard t(v->trava);
        vivos = v->vivos;
    }
    const std::set<std::string> dos_hosts(hosts.begin(), hosts.end());
    // Kept as numbers so the order is numeric: .9 comes before .10, which text order would
    // reverse.
    std::set<std::uint32_t> lista;
    for (const auto& a : vivos) lista.insert(*ler_ipv4(a));
    // The table may hold neighbours from other adapters' networks. The lookup in dos_hosts drops
    // them, and also ensures the text parses before it is dereferenced.
    for (const auto& [a, mac] : arp)
        if (dos_hosts.count(a)) lista.insert(*ler_ipv4(a));

    // The neighbour table describes other machines, so this computer's own MAC comes from the
    // link-level address of its adapter.
    std::string meu_mac;
    for (const auto& [nome, enderecos] : plataforma::atual().rede->enderecos_interfaces()) {
        if (nome != minha["placa"].get<std::string>()) continue;
        for (const auto& e : enderecos)
            if (e.familia == plataforma::FamiliaEndereco::enlace) meu_mac = mac_normal(e.endereco);
    }

    struct Nomes {
        std::mutex trava;
        std::map<std::string, std::string> nomes;
    };
    auto nomes = std::make_shared<Nomes>();
    std::vector<std::future<void>> buscas;
    for (std::uint32_t a : lista) {
        buscas.push_back(backend::em_fundo([nomes, a] {
            const std::string ip = texto_ipv4(a);
            // Resolved before taking the lock, so slow lookups run side by side and only the store
            // is serialised.
            std::string nome = _nome_do_aparelho(ip);
            std::lock_guard t(nomes->trava);
            nomes->nomes[ip] = std::move(nome);
        }));
    }
    // A name that comes too late is left out: the loop below finds no entry and shows "".
    for (auto& b : buscas) b.wait_for(std::chrono::seconds(4));

    Json aparelhos = Json::array();
    for (std::uint32_t a : lista) {
        const std::string endereco = texto_ipv4(a);
        const bool este = endereco == meu_ip, roteador = endereco == gateway;
        std::string mac;
        if (este) {
            mac = meu_mac;
        } else if (const auto it = arp.find(endereco); it != arp.end()) {
            mac = it->second;
        }
        std::string nome;
        {
            // Still needed after the waits, as a late lookup may be writing to the map.
            std::lock_guard t(nomes->trava);
            if (const auto it = nomes->nomes.find(endereco); it != nomes->nomes.end()) nome = it->second;
        }
        const auto [tipo, rotulo] = _tipo(nome, mac, roteador, este);
        aparelhos.push_back({{"ip", endereco},
                             {"mac", mac},
                             {"nome", nome},
                             {"tipo", tipo},
                             {"rotulo", rotulo},
                             {"este", este},
                             {"roteador", roteador},
                             {"online", vivos.count(endereco) > 0 || este}});
    }
    // Braced lists are evaluated left to right, so the total is read before the move empties the
    // array.
    return {{"ok", true},
            {"rede", texto_ipv4(rede) + "/" + std::to_string(n)},
            {"total", aparelhos.size()},
            {"aparelhos", std::move(aparelhos)}};
}

}  // namespace antilag
