/*
 * Measures network latency once per distinct target and turns the results into a ranked region
 * list for each game. medir_regioes gathers the targets of both tables under text keys, hands each
 * to a background task running _medir_alvo, and waits with a time limit. The tasks share one
 * mutex-guarded map; a copy of it feeds the second half, which looks regions up by the same keys.
 * A region with no result by then is still listed, with null latency and full loss.
 */
#include "antilag/regioes.hpp"

#include <algorithm>
#include <ctime>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "antilag/sondas.hpp"
#include "backend/fundo.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/rede.hpp"

namespace antilag {

namespace {

// Leaves host empty, so the region is looked up by its Datacenter id and adds no target of its
// own.
Regiao no_dc(const char* nome, const char* dc) { return {nome, dc, "", false}; }
Regiao servidor(const char* nome, const char* host) { return {nome, "", host, true}; }

}  // namespace

// The ids must match those given to no_dc; a region whose id is not here shows the bare id and
// 100% loss.
const std::vector<Datacenter> DATACENTERS = {
    {"sp", "São Paulo", "dynamodb.sa-east-1.amazonaws.com"},
    {"va", "Virgínia (EUA)", "dynamodb.us-east-1.amazonaws.com"},
    {"oh", "Ohio (EUA)", "dynamodb.us-east-2.amazonaws.com"},
    {"or", "Oregon (EUA)", "dynamodb.us-west-2.amazonaws.com"},
    {"fr", "Frankfurt (Europa)", "dynamodb.eu-central-1.amazonaws.com"},
};

const std::vector<JogoRegioes> JOGOS_REGIOES = {
    {"fortnite", "Fortnite", {"fortnite"}, true, std::nullopt,
     "No Fortnite: Configurações (engrenagem) > Jogo > Região de matchmaking. Escolha a região indicada.",
     {no_dc("Brasil", "sp"), no_dc("NA-Leste", "va"), no_dc("NA-Central", "oh"), no_dc("NA-Oeste", "or"), no_dc("Europa", "fr")}},
    {"rocket", "Rocket League", {"rocket league"}, true, 252950,
     "No Rocket League: Jogar > botão de Regiões (canto da tela). Marque só a região indicada.",
     {no_dc("América do Sul", "sp"), no_dc("EUA-Leste", "va"), no_dc("EUA-Oeste", "or"), no_dc("Europa", "fr")}},
    {"lol", "League of Legends", {"league of legends"}, false, std::nullopt,
     "No LoL o servidor é o da sua conta (BR). Trocar só com transferência de conta paga na loja do jogo, então use "
     "isto para confirmar que o BR é o melhor para você e acompanhar o ping no monitor acima.",
     {servidor("Brasil (BR)", "104.160.152.3"),
      servidor("América Latina Norte (LAN)", "104.160.136.3"),
      servidor("América do Norte (NA)", "104.160.131.3"),
      servidor("Europa Oeste (EUW)", "104.160.141.3")}},
    {"valorant", "Valorant", {"valorant"}, false, std::nullopt,
     "No Valorant a região vem da sua conta e o jogo escolhe o servidor de menor ping dentro dela. Se o Brasil não "
     "for o melhor aqui, o problema é a rota da operadora até São Paulo.",
     {no_dc("Brasil (São Paulo)", "sp"), no_dc("América do Norte (Leste)", "va")}},
    {"roblox", "Roblox", {"roblox"}, false, std::nullopt,
     "O Roblox escolhe o servidor sozinho, não há opção de região no jogo. Ping alto aqui indica rota ruim da "
     "operadora.",
     {no_dc("Brasil (São Paulo)", "sp"), no_dc("EUA (Leste)", "va")}},
    {"cod", "Call of Duty", {"call of duty"}, false, 1938090,
     "O Call of Duty escolhe o servidor sozinho pelo ping, não há opção de região. Use isto para ver se a rota até "
     "São Paulo está boa; se não estiver, reinicie o modem ou fale com a operadora.",
     {no_dc("Brasil (São Paulo)", "sp"), no_dc("EUA (Leste)", "va")}},
};

// Failed tries are dropped before sorting, so they count in the loss but do not shift the median:
// {30, null, 10, 20, null} sorts to 10, 20, 30 and index 3 / 2 = 1 gives 20.
Json _mediana(const std::vector<std::optional<double>>& valores) {
    std::vector<double> v;
    for (const auto& x : valores)
        if (x) v.push_back(*x);
    if (v.empty()) return nullptr;
    std::sort(v.begin(), v.end());
    return plataforma::arredondar1(v[v.size() / 2]);
}

// Keeps a null for each failed try, so one vector yields both figures. vezes must be above zero,
// as it divides the loss. Five pings at up to 4 seconds each take at most 20 seconds, the time
// medir_regioes waits.
Json _medir_alvo(const std::string& host, bool icmp, int vezes, std::uint16_t porta) {
    std::vector<std::optional<double>> r;
    for (int i = 0; i < vezes; ++i) {
        if (icmp) {
            r.push_back(ping_uma_vez(host, 1000));
        } else {
            r.push_back(plataforma::atual().rede->conectar_tcp(host, porta, 2.0));
            plataforma::atual().relogio->dormir(std::chrono::milliseconds(150));
        }
    }
    const auto falhas = std::count(r.begin(), r.end(), std::nullopt);
    return {{"ms", _mediana(r)},
            {"perda", static_cast<int>(plataforma::arredondar(100.0 * static_cast<double>(falhas) / vezes))}};
}

namespace {

// Gives "" when localtime cannot convert the time, since the buffer starts zeroed.
std::string hora_local(double segundos) {
    static std::mutex trava;  // localtime shares one buffer
    const std::time_t t = static_cast<std::time_t>(segundos);
    char texto[8] = {};
    std::lock_guard l(trava);
    if (const std::tm* tm = std::localtime(&t)) std::strftime(texto, sizeof texto, "%H:%M", tm);
    return texto;
}

}  // namespace

Json medir_regioes(const std::vector<Datacenter>& datacenters, const std::vector<JogoRegioes>& jogos,
                   std::uint16_t porta) {
    struct Alvo {
        std::string chave, host;
        bool icmp;
    };
    std::vector<Alvo> alvos;
    // Adds a target or, when the key exists, overwrites it in place, so two games naming the same
    // address cost one measurement. The "dc:" and "ip:" prefixes keep an id from clashing with a
    // host.
    auto entrar = [&](std::string chave, std::string host, bool icmp) {
        const auto it = std::find_if(alvos.begin(), alvos.end(), [&](const Alvo& a) { return a.chave == chave; });
        if (it == alvos.end())
            alvos.push_back({std::move(chave), std::move(host), icmp});
        else
            *it = {std::move(chave), std::move(host), icmp};
    };
    for (const auto& d : datacenters) entrar("dc:" + d.id, d.host, false);
    for (const auto& j : jogos)
        for (const auto& r : j.regioes)
            if (!r.host.empty()) entrar("ip:" + r.host, r.host, r.icmp);

    struct Medidas {
        std::mutex trava;
        std::map<std::string, Json> valores;
    };
    // Shared ownership: a task that runs past the wait below still writes into a live map after
    // this function has returned.
    auto medidas = std::make_shared<Medidas>();
    std::vector<std::future<void>> workers;
    for (const auto& a : alvos) {
        workers.push_back(backend::em_fundo([medidas, a, porta] {
            // Measured before taking the lock; otherwise the tasks would queue and run one at a
            // time.
            Json m = _medir_alvo(a.host, a.icmp, 5, porta);
            std::lock_guard t(medidas->trava);
            medidas->valores[a.chave] = std::move(m);
        }));
    }
    // The limit applies to each future in turn. get is not called, so an exception stored in a
    // future is not rethrown here and its target simply has no entry.
    for (auto& w : workers) w.wait_for(std::chrono::seconds(20));
    std::map<std::string, Json> valores;
    {
        // Late tasks may still be writing, so the map is copied under the lock and read freely
        // afterwards.
        std::lock_guard t(medidas->trava);
        valores = medidas->valores;
    }

    Json lista = Json::array();
    for (const auto& j : jogos) {
        Json regioes = Json::array();
        int melhor = -1;
        double melhor_ms = 0;
        for (const auto& r : j.regioes) {
            const std::string chave = !r.dc.empty() ? "dc:" + r.dc : "ip:" + r.host;
            const auto it = valores.find(chave);
            const Json m = it != valores.end() ? it->second : Json{{"ms", nullptr}, {"perda", 100}};
            std::string local = r.host;
            if (!r.dc.empty()) {
                const auto d = std::find_if(datacenters.begin(), datacenters.end(),
                                            [&](const Datacenter& d) { return d.id == r.dc; });
                local = d != datacenters.end() ? d->nome : r.dc;
            }
            // The strict comparison keeps the earlier region on a tie. size() is read before the
            // push_back below, so it is the index this region is about to get.
            if (m["ms"].is_number() && (melhor < 0 || m["ms"].get<double>() < melhor_ms)) {
                melhor = static_cast<int>(regioes.size());
                melhor_ms = m["ms"].get<double>();
            }
            regioes.push_back({{"nome", r.nome}, {"local", local}, {"ms", m["ms"]}, {"perda", m["perda"]}});
        }
        // melhor indexes table order, so the flag and the name must be taken before the sort.
        for (std::size_t i = 0; i < regioes.size(); ++i) regioes[i]["melhor"] = static_cast<int>(i) == melhor;
        Json nome_melhor = melhor >= 0 ? regioes[melhor]["nome"] : Json(nullptr);
        std::vector<Json> ordem(regioes.begin(), regioes.end());
        // Measured regions come first, quickest on top; unmeasured ones compare equal and keep
        // their table order. With 130, null, 12 the result is 12, 130, null.
        std::stable_sort(ordem.begin(), ordem.end(), [](const Json& a, const Json& b) {
            const bool an = a["ms"].is_null(), bn = b["ms"].is_null();
            if (an != bn) return !an;
            return (an ? 0.0 : a["ms"].get<double>()) < (bn ? 0.0 : b["ms"].get<double>());
        });
        lista.push_back({{"id", j.id},
                         {"nome", j.nome},
                         {"pode_escolher", j.pode_escolher},
                         {"como", j.como},
                         {"regioes", Json(ordem)},
                         {"melhor", nome_melhor},
                         {"steam", j.steam ? Json(*j.steam) : Json(nullptr)},
                         {"chaves", j.chaves}});
    }
    return {{"jogos", std::move(lista)}, {"quando", hora_local(plataforma::atual().relogio->agora())}};
}

}  // namespace antilag
