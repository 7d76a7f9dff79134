/*
 * Examines the PC section by section and turns the findings into a scored report. One list of
 * items and one list of skipped checks pass through the section functions in turn; a section adds
 * items built by _item, or notes why it could not look. The order of the calls is the order of the
 * report, except that the processor is put in front at the end. The score is taken last, from the
 * items alone. The disk and startup sections catch their own errors; an exception from another
 * section ends the whole checkup.
 */
#include "turbo/checkup.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "backend/comando.hpp"
#include "backend/discos.hpp"
#include "backend/inicializacao.hpp"
#include "backend/modulo.hpp"
#include "backend/sistema.hpp"
#include "backend/unicode.hpp"
#include "backend/varredura.hpp"
#include "backend/verdade.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/arredondar.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "turbo/ajustes.hpp"
#include "turbo/gpu.hpp"
#include "turbo/monitor.hpp"

namespace turbo {

std::string _nome_entre_parenteses(std::string_view texto) {
    // Line by line: from the line's first "(" to its last ")", when at least
    // one character lies between.
    for (std::size_t inicio = 0; inicio < texto.size();) {
        // The min matters on the last line: find_first_of then gives npos, and npos + 1 wraps to
        // 0, which would start the loop again for ever.
        const std::size_t fim = std::min(texto.find_first_of("\r\n", inicio), texto.size());
        const std::string_view linha = texto.substr(inicio, fim - inicio);
        const std::size_t abre = linha.find('('), fecha = linha.rfind(')');
        // At least one character between the brackets also rules out ")(", where the length below
        // would wrap. Taking the last ")" keeps inner brackets: "(Jogos (PC))" gives "Jogos (PC)".
        if (abre != std::string_view::npos && fecha != std::string_view::npos && fecha >= abre + 2)
            return std::string(linha.substr(abre + 1, fecha - abre - 1));
        inicio = fim + 1;
    }
    return {};
}

namespace {

constexpr double TEMPO_CIM = 30;
constexpr double GIB = 1073741824.0;
constexpr double DIA = 86400;

constexpr const char* SCRIPT_PENTES =
    "Get-CimInstance Win32_PhysicalMemory | Select-Object Capacity, Speed, ConfiguredClockSpeed, Manufacturer, "
    "PartNumber, DeviceLocator";
// The date is formatted here because meia_noite_local accepts only the "yyyy-MM-dd" form.
constexpr const char* SCRIPT_PLACAS =
    "Get-CimInstance Win32_VideoController | Select-Object Name, DriverVersion, "
    "@{n='Data';e={$_.DriverDate.ToString('yyyy-MM-dd')}}";

constexpr const char* SO_NO_WINDOWS = "Só dá para verificar no Windows.";

constexpr const char* ACAO_DRIVER = "ms-settings:windowsupdate-optionalupdates";
constexpr const char* TXT_DRIVER = "Procurar driver";

// A whole number as text, written plainly.
std::string n(double x) {
    const double r = plataforma::arredondar(x);
    return std::to_string(static_cast<long long>(r == 0 ? 0 : r));  // never "-0"
}

// Whole units of 1024³ bytes: 17179869184 reads "16".
std::string gb(double bytes) { return n(bytes / GIB); }

// A number field of a query's object; missing, null or not a number is 0.
double numero_de(const Json& o, const char* chave) {
    const auto it = o.find(chave);
    return it != o.end() && it->is_number() ? it->get<double>() : 0;
}

// A text field of a query's object; missing or null is empty.
std::string txt(const Json& o, const char* chave) {
    // A value that is neither text nor null comes out as its JSON text, so a number 42 gives "42".
    const auto it = o.find(chave);
    if (it == o.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A value inserted into a text: numbers whole, texts as they are; a value
// that is missing reads "?".
std::string inserir(const Json& v) {
    if (v.is_number()) return n(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    return "?";
}

bool contem(const std::string& texto, std::string_view pedaco) { return texto.find(pedaco) != std::string::npos; }

// NVIDIA numbers its drivers by the last five digits of Windows' version:
// 31.0.15.5222 is 552.22.
std::string versao_nvidia(const std::string& ver) {
    // Only the four-part Windows form is converted; any other text is returned as it came.
    if (std::count(ver.begin(), ver.end(), '.') != 3) return ver;
    std::string digitos;
    for (char c : ver)
        if (c != '.') digitos += c;
    if (digitos.size() > 5) digitos = digitos.substr(digitos.size() - 5);
    // The min keeps the second substr in range when fewer than three digits were found, since a
    // start beyond the end throws.
    return digitos.substr(0, 3) + "." + digitos.substr(std::min<std::size_t>(3, digitos.size()));
}

// Seconds since 1970 of local midnight at the start of a "yyyy-MM-dd" date;
// none when the text is not such a date.
std::optional<double> meia_noite_local(const std::string& data) {
    // Reads `n` digits from position `de`, or gives -1 at the first character that is not a digit.
    // It does not check the length, so it may only be called after the size test below.
    const auto digitos = [&](std::size_t de, std::size_t n) {
        int v = 0;
        for (std::size_t i = de; i < de + n; ++i) {
            if (!backend::digito(data[i])) return -1;
            v = v * 10 + (data[i] - '0');
        }
        return v;
    };
    if (data.size() != 10 || data[4] != '-' || data[7] != '-') return std::nullopt;
    const int ano = digitos(0, 4), mes = digitos(5, 2), dia = digitos(8, 2);
    if (ano < 0 || mes < 0 || dia < 0) return std::nullopt;
    // The calendar check is needed because mktime accepts impossible days and moves them on:
    // 2023-02-30 would quietly become 2 March.
    const std::chrono::year_month_day ymd{std::chrono::year(ano), std::chrono::month(static_cast<unsigned>(mes)),
                                          std::chrono::day(static_cast<unsigned>(dia))};
    if (!ymd.ok() || ano < 1) return std::nullopt;
    std::tm tm{};
    tm.tm_year = ano - 1900;
    tm.tm_mon = mes - 1;
    tm.tm_mday = dia;
    tm.tm_isdst = -1;  // whatever daylight saving says for that day
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<double>(t);
}

// The checks that could not run, each with what it would have looked at and
// why: never counted in the score, never shown as a pass.
class Pulados {
public:
    void operator()(const char* grupo, const char* titulo, const char* motivo) {
        lista_.push_back({{"grupo", grupo}, {"titulo", titulo}, {"motivo", motivo}});
    }
    // Callable only on an object being given up, because it moves the list out; checkup does so
    // once, after the last section.
    Json lista() && { return std::move(lista_); }

private:
    Json lista_ = Json::array();
};

// The objects of a CIM query that ran and found them; none, with the reason
// noted, when the query could not run or found nothing (every PC has memory
// modules and an adapter, so an empty answer is a failed one).
std::optional<Json> consulta_cim(const char* script, Pulados& pulados, const char* grupo, const char* titulo,
                                 const char* sem_resposta) {
    if (!backend::WINDOWS()) {
        pulados(grupo, titulo, SO_NO_WINDOWS);
        return std::nullopt;
    }
    const auto lista = backend::powershell_consulta(script, TEMPO_CIM);
    Json objetos = Json::array();
    // Entries that are not objects are dropped, so the sections can look up fields without
    // checking. A list that holds nothing else counts as no answer.
    if (lista)
        for (const auto& o : *lista)
            if (o.is_object()) objetos.push_back(o);
    if (objetos.empty()) {
        pulados(grupo, titulo, sem_resposta);
        return std::nullopt;
    }
    return objetos;
}

// Compares the speed the modules are rated for with the speed they run at. Without an answer from
// the query the reason is already noted, and no item is added.
void memoria(Json& itens, Pulados& pulados) {
    const auto consulta = consulta_cim(SCRIPT_PENTES, pulados, "Memória", "Pentes de memória",
                                       "O Windows não informou os pentes de memória.");
    if (!consulta) return;
    const Json& pentes = *consulta;

    double total = 0, vel = 0;
    for (const auto& p : pentes) {
        total += numero_de(p, "Capacity");
        // The highest rated speed has to be known before the next loop, which uses it for modules
        // that do not report a configured speed.
        vel = std::max(vel, numero_de(p, "Speed"));
    }
    // Ends as the lowest configured speed, with -1 meaning no module seen yet. Two modules rated
    // 3200, one configured at 2133 and one reporting 0, give min(2133, 3200) = 2133, so a missing
    // reading never looks like a slow module.
    double conf = -1;
    for (const auto& p : pentes) {
        const double c = numero_de(p, "ConfiguredClockSpeed");
        conf = conf < 0 ? (c != 0 ? c : vel) : std::min(conf, c != 0 ? c : vel);
    }
    itens.push_back(_item("Memória", "Memória RAM", "ok",
                          std::to_string(pentes.size()) + " pente(s), " + gb(total) + " GB, rodando a " + n(conf) +
                              " MT/s"));
    // The margin of 50 lets small differences pass: rated 3600, a module at 3550 raises nothing
    // and one at 3549 does. A speed of 0 means unknown and is not compared.
    if (conf != 0 && vel != 0 && conf + 50 < vel)
        itens.push_back(_item("Memória", "XMP/DOCP/EXPO desligado", "ruim",
                              "Sua memória aguenta " + n(vel) + " MT/s mas está rodando a " + n(conf) +
                                  ". Ative o perfil XMP (Intel) ou DOCP/EXPO (AMD) na BIOS: ganho grátis de FPS."));
    if (pentes.size() == 1)
        itens.push_back(_item("Memória", "Memória em canal único", "aviso",
                              "Com um pente só a memória trabalha pela metade. Dois pentes iguais (dual channel) dão "
                              "bem mais FPS, principalmente em processadores AMD Ryzen."));
}

void monitor(Json& itens, Pulados& pulados) {
    const Json hz = monitor_hz();
    if (!hz.is_object()) {
        pulados("Monitor", "Taxa de atualização",
                backend::WINDOWS() ? "Não consegui ler a taxa de atualização da tela." : SO_NO_WINDOWS);
        return;
    }
    const double atual = hz.at("atual").get<double>(), maxima = hz.at("maxima").get<double>();
    // One hertz of slack covers rates reported just under the nominal one: 59 of 60 passes, while
    // 60 of 144 is flagged.
    if (atual + 1 < maxima)
        itens.push_back(_item("Monitor", "Monitor de " + n(maxima) + " Hz rodando a " + n(atual) + " Hz", "ruim",
                              "Você está perdendo fluidez. Em Configurações > Sistema > Tela > Tela avançada, escolha " +
                                  n(maxima) + " Hz.",
                              "ms-settings:display", "Abrir configurações de tela"));
    else
        itens.push_back(_item("Monitor", "Taxa de atualização", "ok",
                              inserir(hz.at("resolucao")) + " a " + n(atual) + " Hz (o máximo do monitor)."));
}

// Adds one item per adapter, so a PC with two adapters has two entries that both weigh in the
// score.
void placas(Json& itens, double agora, Pulados& pulados) {
    const auto consulta = consulta_cim(SCRIPT_PLACAS, pulados, "Placa de vídeo", "Driver da placa de vídeo",
                                       "O Windows não informou as placas de vídeo.");
    if (!consulta) return;
    for (const auto& placa : *consulta) {
        std::string nome = txt(placa, "Name");
        if (nome.empty()) nome = "Placa de vídeo";
        const std::string baixo = backend::minusculas_unicode(nome);
        // Windows' own fallback driver shows up as "Microsoft Basic Display Adapter". Its version
        // and date say nothing about the card's driver, so the age check is skipped.
        if (contem(baixo, "basic") || contem(baixo, "microsoft")) {
            itens.push_back(_item("Placa de vídeo", nome, "ruim", "Sem driver da placa de vídeo! Instale o driver oficial.",
                                  ACAO_DRIVER, TXT_DRIVER));
            continue;
        }
        const bool nvidia = contem(baixo, "nvidia");
        std::string ver = txt(placa, "DriverVersion");
        if (nvidia) ver = versao_nvidia(ver);

        std::string idade, st = "ok";
        // A date that is missing or cannot be read leaves the status at "ok" and the text without
        // an age.
        if (const auto meia_noite = meia_noite_local(txt(placa, "Data"))) {
            // Both limits are strict and months are counted as 30 days, rounded down. A driver 100
            // days old reads "3 meses" and stays "ok"; one of 250 days reads "8 meses" and becomes
            // "aviso"; at 60 days or less no age is shown.
            const double dias = (agora - *meia_noite) / DIA;
            if (dias > 60) idade = ", de " + std::to_string(static_cast<long long>(dias / 30)) + " meses atrás";
            if (dias > 240) st = "aviso";
        }
        std::string texto = "Driver " + ver + idade + ".";
        if (st == "ok") {
            itens.push_back(_item("Placa de vídeo", nome, st, texto));
            continue;
        }
        texto += " Atualize para ter mais FPS e correções.";
        if (nvidia)
            itens.push_back(_item("Placa de vídeo", nome, st, texto, "nvidia", "Abrir NVIDIA App"));
        else
            itens.push_back(_item("Placa de vídeo", nome, st, texto, ACAO_DRIVER, TXT_DRIVER));
    }
}

void temperatura_gpu(Json& itens, Pulados& pulados) {
    const Json gi = gpu_info();
    if (!gi.is_object() || !gi.contains("temp") || !gi["temp"].is_number()) {
        pulados("Placa de vídeo", "Temperatura da placa de vídeo",
                "A placa de vídeo não informou a temperatura (só placas NVIDIA a informam aqui).");
        return;
    }
    const double temp = gi["temp"].get<double>();
    // Judged on the unrounded reading, while the text shows it rounded: 77.6 is shown as 78 °C and
    // is still "ok". From 78 it is "aviso", from 85 "ruim".
    const std::string status = temp >= 85 ? "ruim" : temp >= 78 ? "aviso" : "ok";
    std::string texto = n(temp) + " °C agora, " + inserir(gi.value("uso", Json())) + "% de uso.";
    if (status != "ok") texto += " Muito quente: limpe a poeira e melhore a ventilação.";
    itens.push_back(_item("Placa de vídeo", "Temperatura da placa de vídeo", status, texto));
}

void plano_energia(Json& itens, Pulados& pulados) {
    if (!backend::WINDOWS()) {
        pulados("Windows", "Plano de energia", SO_NO_WINDOWS);
        return;
    }
    // powercfg prints the scheme's identifier and then its name in parentheses, so the name can be
    // taken out without knowing the language of the words before it.
    const std::string plano = backend::rodar({"powercfg", "/getactivescheme"}).second;
    const std::string nome_plano = _nome_entre_parenteses(plano);
    // No plan named: nothing was checked, which is neither good nor neutral.
    if (nome_plano.empty()) {
        pulados("Windows", "Plano de energia", "O Windows não informou o plano de energia ativo.");
        return;
    }
    // Matching is done in lower case, against Portuguese and English words. A name with none of
    // them, such as "Equilibrado", stays "info": it gets the advice to switch but loses no points.
    const std::string baixo = backend::minusculas_unicode(nome_plano);
    // The saving words first: "Economia de desempenho" is no plan for games.
    std::string status = "info";
    if (contem(baixo, "econom") || contem(baixo, "saver"))
        status = "ruim";
    else
        for (const char* rapido : {"alto", "high", "máximo", "ultimate", "desempenho"})
            if (contem(baixo, rapido)) status = "ok";
    const std::string texto = nome_plano + ".";
    if (status == "ok")
        itens.push_back(_item("Windows", "Plano de energia", status, texto));
    else
        itens.push_back(_item("Windows", "Plano de energia", status,
                              texto + " Use Alto desempenho para jogar (o Modo Jogo troca sozinho).", "energia",
                              "Opções de energia"));
}

void ajustes(Json& itens, Pulados& pulados) {
    if (!backend::WINDOWS()) {
        pulados("Windows", "Ajustes do Windows para jogos", SO_NO_WINDOWS);
        return;
    }
    const std::pair<const char*, const char*> pares[] = {
        {"game_mode", "Windows"}, {"dvr", "Windows"}, {"hags", "Placa de vídeo"}};
    // These keys must exist in the AJUSTES table. Removing or renaming one there makes the lookup
    // throw, and since nothing here catches it, the whole checkup fails.
    for (const auto& [chave, grupo] : pares) {
        const Json lista = ajustes_lista();
        // The capture is spelled out because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        const auto linha =
            std::find_if(lista.begin(), lista.end(), [&chave = chave](const Json& l) { return l.at("chave") == chave; });
        if (linha == lista.end()) throw std::logic_error(std::string("ajuste ausente do catálogo: ") + chave);
        const std::string titulo = linha->at("titulo").get<std::string>();
        if (linha->at("ligado").get<bool>())
            itens.push_back(_item(grupo, titulo, "ok", "Ligado."));
        else
            itens.push_back(_item(grupo, titulo, "aviso", linha->at("descricao").get<std::string>(),
                                  std::string("ajuste:") + chave, "Ligar"));
    }
}

// The match is on the exact text. Anything else, null included, gives "info", which costs no
// points.
std::string status_saude(const Json& saude) {
    if (saude == "Saudável") return "ok";
    if (saude == "Atenção") return "aviso";
    if (saude == "Com defeito") return "ruim";
    return "info";
}

// A failure half-way keeps the items added before it: the disks are a bonus
// of the report, never a reason to lose it.
void discos(Json& itens, Pulados& pulados) {
    try {
        const Json r = backend::discos();
        const Json fisicos = r.value("fisicos", Json::array());
        // Every PC has a disk: none listed means their health was not read.
        if (fisicos.empty())
            pulados("Discos", "Saúde dos discos",
                    backend::WINDOWS() ? "O Windows não informou os discos físicos." : SO_NO_WINDOWS);
        // Set by any disk whose type text contains "SSD". The warning at the end also needs a
        // non-empty disk list; otherwise a failed reading would be reported as a PC without an
        // SSD.
        bool ssd = false;
        for (const auto& d : fisicos) {
            const std::string nome = d.contains("nome") && d["nome"].is_string() ? d["nome"].get<std::string>() : "Disco";
            const std::string tipo = txt(d, "tipo_txt");
            if (contem(tipo, "SSD")) ssd = true;
            const Json temp = d.value("temperatura", Json());
            // A temperature that backend::verdade does not accept is left out of the text instead
            // of being shown as "?".
            const std::string extra = backend::verdade(temp) ? ", " + inserir(temp) + " °C" : "";
            itens.push_back(_item("Discos", nome + " (" + tipo + ")", status_saude(d.value("saude_txt", Json())),
                                  "Saúde: " + inserir(d.value("saude_txt", Json())) + extra + "."));
        }
        for (const auto& p : r.value("particoes", Json::array())) {
            // A partition without this field, or with one that is not a number, throws and ends
            // the section through the catch below.
            const double pct = p.at("pct").get<double>();
            // Under 90 percent nothing is added, so healthy partitions do not raise the score.
            // From 90 the item is "aviso", from 95 "ruim".
            if (pct < 90) continue;
            itens.push_back(_item("Discos", "Disco " + p.at("letra").get<std::string>() + " quase cheio",
                                  pct >= 95 ? "ruim" : "aviso",
                                  "Só " + gb(p.at("livre").get<double>()) +
                                      " GB livres. Disco cheio deixa o PC e os jogos lentos.",
                                  "limpeza", "Abrir Limpeza"));
        }
        if (!fisicos.empty() && !ssd)
            itens.push_back(_item("Discos", "Sem SSD", "aviso",
                                  "Instalar o Windows e os jogos num SSD é a maior melhoria de velocidade possível."));
    } catch (const std::exception&) {
        // Can stand next to disk items already added, which remain in the report and in the score.
        pulados("Discos", "Discos", "Não consegui ler os discos.");
    }
}

void tempo_ligado(Json& itens, double agora, double boot) {
    // Both times are in seconds. Up to exactly three days no item is added; beyond that, whole
    // days are shown, so 5.9 days read "5 dias".
    const double ligado = agora - boot;
    if (ligado <= 3 * DIA) return;
    itens.push_back(_item("Windows", "PC ligado há muitos dias", "aviso",
                          "Ligado há " + std::to_string(static_cast<long long>(ligado / DIA)) +
                              " dias: reinicie para limpar a memória."));
}

void inicializacao(Json& itens, Pulados& pulados) {
    if (!backend::WINDOWS()) {
        pulados("Windows", "Apps que abrem com o Windows", SO_NO_WINDOWS);
        return;
    }
    try {
        int ligados = 0;
        // An entry without the "ligado" field counts as off. Eight enabled programs still pass;
        // the ninth turns the item into a warning.
        for (const auto& e : backend::inicializacao())
            if (e.value("ligado", false)) ++ligados;
        const std::string texto = std::to_string(ligados) + " ligados.";
        if (ligados > 8)
            itens.push_back(_item("Windows", "Apps que abrem com o Windows", "aviso", texto, "inicio2", "Ver lista"));
        else
            itens.push_back(_item("Windows", "Apps que abrem com o Windows", "ok", texto));
    } catch (const std::exception&) {
        pulados("Windows", "Apps que abrem com o Windows", "Não consegui ler os programas que abrem com o Windows.");
    }
}

}  // namespace

// Every item has the same six fields. Without an action the last two are null and not left out, so
// a reader can rely on their presence.
Json _item(const std::string& grupo, const std::string& titulo, const std::string& status, const std::string& texto,
           const std::optional<std::string>& acao, const std::optional<std::string>& acao_txt) {
    Json item = Json::object();
    item["grupo"] = grupo;
    item["titulo"] = titulo;
    item["status"] = status;
    item["texto"] = texto;
    item["acao"] = acao ? Json(*acao) : Json(nullptr);
    item["acao_txt"] = acao_txt ? Json(*acao_txt) : Json(nullptr);
    return item;
}

// The mean of the items' points, as a whole number from 0 to 100: "ok" and "info" give 1, "aviso"
// a half, anything else 0. Three "ok", one "aviso" and one "ruim" make 3.5 of 5, a score of 70.
int nota_checkup(const Json& itens) {
    double soma = 0;
    for (const auto& item : itens) {
        const auto& st = item.at("status");
        soma += st == "ok" || st == "info" ? 1 : st == "aviso" ? 0.5 : 0;
    }
    // Dividing by at least 1 gives an empty list the score 0 instead of dividing by zero.
    const double media = soma / static_cast<double>(std::max<std::size_t>(itens.size(), 1));
    return static_cast<int>(plataforma::arredondar(media * 100));
}

Json checkup() {
    const auto& p = plataforma::atual();
    Json itens = Json::array();
    const Json info = backend::info_sistema();
    const double ram_total = static_cast<double>(p.sistema->memoria().total);

    Pulados pulados;
    memoria(itens, pulados);
    // The limit is 12 GiB. It is tested on the total that the system reports, so this check works
    // even when the query for the modules failed.
    if (ram_total < 12884901888.0)
        itens.push_back(_item("Memória", "Pouca memória para jogos atuais", "aviso",
                              gb(ram_total) + " GB. Hoje o ideal para jogar é 16 GB."));
    monitor(itens, pulados);
    placas(itens, p.relogio->agora(), pulados);
    temperatura_gpu(itens, pulados);
    plano_energia(itens, pulados);
    ajustes(itens, pulados);
    discos(itens, pulados);
    tempo_ligado(itens, p.relogio->agora(), p.sistema->hora_boot());
    inicializacao(itens, pulados);

    std::string cpu = txt(info, "cpu");
    if (cpu.empty()) cpu = "Processador";
    // Put in front only now, but before the score is taken, so it counts as one more "ok".
    itens.insert(itens.begin(), _item("Processador", cpu, "ok",
                                      inserir(info.value("nucleos", Json(0))) + " núcleos / " +
                                          inserir(info.value("threads", Json(0))) + " threads."));
    Json r = Json::object();
    // The score must be computed before the next line, which moves the items away and leaves
    // nothing to count.
    r["nota"] = nota_checkup(itens);
    r["itens"] = std::move(itens);
    r["nao_verificado"] = std::move(pulados).lista();
    return r;
}

}  // namespace turbo
