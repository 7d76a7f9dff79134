/*
 * Runs smartctl on one physical disk and turns its JSON report into attribute rows, warnings and a
 * verdict. smart_detalhado drives the steps: find the tool, run it, cut the JSON out of the
 * output, check that something was read from the disk, then analyse. analisar_smart fills the
 * common fields and lets either nvme or ata add rows, totals and remaining life to the same
 * object. The verdict comes last because it is drawn from what those two leave behind.
 */
#include "backend/smart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "backend/achar_programa.hpp"
#include "backend/comando.hpp"
#include "backend/console.hpp"
#include "backend/inteiro.hpp"
#include "backend/membros.hpp"
#include "backend/modulo.hpp"
#include "plataforma/texto.hpp"

namespace backend {

// Labels by ATA attribute id, shown in place of the tool's own name; an id not listed shows the
// tool's name with blanks for underscores. Several ids may share a label, as 171 and 181 do, so a
// label does not identify an attribute.
const std::map<int, std::string> NOMES_SMART = {
    {1, "Taxa de erros de leitura"},
    {3, "Tempo para girar"},
    {4, "Partidas/paradas"},
    {5, "Setores realocados"},
    {7, "Taxa de erros de busca"},
    {9, "Horas ligado"},
    {10, "Tentativas de giro"},
    {12, "Vezes ligado"},
    {170, "Blocos reserva disponíveis"},
    {171, "Falhas de programação"},
    {172, "Falhas de apagamento"},
    {173, "Desgaste médio"},
    {174, "Desligamentos inesperados"},
    {177, "Contagem de desgaste"},
    {179, "Blocos reserva usados"},
    {181, "Falhas de programação"},
    {182, "Falhas de apagamento"},
    {183, "Downshift SATA"},
    {184, "Erros fim a fim"},
    {187, "Erros não corrigidos"},
    {188, "Comandos com timeout"},
    {190, "Temperatura do ar"},
    {192, "Desligamentos bruscos"},
    {193, "Ciclos da cabeça"},
    {194, "Temperatura"},
    {195, "Erros corrigidos (ECC)"},
    {196, "Eventos de realocação"},
    {197, "Setores pendentes"},
    {198, "Setores incorrigíveis"},
    {199, "Erros de cabo (CRC)"},
    {200, "Erros de escrita"},
    {202, "Vida útil usada"},
    {231, "Vida útil restante"},
    {232, "Reserva disponível"},
    {233, "Desgaste da memória"},
    {235, "Desligamentos bruscos"},
    {241, "Total escrito"},
    {242, "Total lido"},
};

// A count other than 0 in one of these adds a warning, and marks the row "atencao" unless its
// threshold already made it "ruim".
const std::set<int> CRITICOS = {5, 187, 196, 197, 198};

namespace {

constexpr const char* ERRO_LEITURA = "Não consegui ler o disco (abra o app como administrador).";

// Life attributes; 202 counts the life used instead of the life left.
const std::set<int> VIDA = {231, 233, 177, 202};

// The order here is the order of the rows; a field absent from the log gives no row.
constexpr std::array<std::pair<const char*, const char*>, 12> CAMPOS_NVME = {{
    {"critical_warning", "Aviso crítico"},
    {"temperature", "Temperatura (°C)"},
    {"available_spare", "Reserva disponível (%)"},
    {"available_spare_threshold", "Limite da reserva (%)"},
    {"percentage_used", "Vida útil usada (%)"},
    {"data_units_read", "Unidades lidas"},
    {"data_units_written", "Unidades escritas"},
    {"power_cycles", "Vezes ligado"},
    {"power_on_hours", "Horas ligado"},
    {"unsafe_shutdowns", "Desligamentos bruscos"},
    {"media_errors", "Erros de mídia"},
    {"num_err_log_entries", "Registros de erro"},
}};

// An NVMe data unit is 1000 blocks of 512 bytes, so 2,000,000 units are 1,024,000,000,000 bytes.
constexpr std::uint64_t BYTES_UNIDADE_NVME = 512000;
constexpr std::uint64_t BYTES_BLOCO_ATA = 512;

// The object under `chave`; missing or not an object reads as empty.
const Json& objeto(const Json& d, const char* chave) {
    static const Json vazio = Json::object();
    const auto it = d.find(chave);
    return it != d.end() && it->is_object() ? *it : vazio;
}

Json ou_nulo(const Json& d, const char* chave) {
    const auto it = d.find(chave);
    return it != d.end() ? *it : Json(nullptr);
}

// A count as a number; anything else (missing, text, null) counts as 0.
double numero(const Json& v) { return v.is_number() ? v.get<double>() : 0.0; }

bool nao_zero(const Json& v) { return numero(v) != 0.0; }

// A whole number in decimal, as the report wrote it.
std::string decimal(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// count × unit, exact while it fits in 64 bits.
Json vezes(const Json& contagem, std::uint64_t unidade) {
    if (contagem.is_number_unsigned() || (contagem.is_number_integer() && contagem.get<std::int64_t>() >= 0)) {
        const auto n = contagem.get<std::uint64_t>();
        // Tested by division, since the product itself could wrap around. A count too large goes
        // on to the floating-point product, which is approximate.
        if (n <= std::numeric_limits<std::uint64_t>::max() / unidade) return n * unidade;
    }
    return numero(contagem) * static_cast<double>(unidade);
}

// 100 minus a percentage used (missing counts as 0), from 0 to 100: a drive
// may count its use past 100 %, and a value below 0 % means nothing.
Json resto_de_100(const Json& usado) {
    if (usado.is_number_float()) return std::clamp(100 - usado.get<double>(), 0.0, 100.0);
    std::int64_t n = 0;
    // Capped before the cast, as a large unsigned value could turn negative in a signed integer.
    // 130 used leaves 0; null or text leaves n at 0 and so gives 100.
    if (usado.is_number_unsigned())
        n = static_cast<std::int64_t>(std::min<std::uint64_t>(usado.get<std::uint64_t>(), 100));
    else if (usado.is_number_integer())
        n = std::clamp<std::int64_t>(usado.get<std::int64_t>(), 0, 100);
    return 100 - n;
}

// Bytes per count of a total-written or total-read attribute, from the unit
// that ends its name as the tool gives it (Lifetime_Writes_GiB,
// Host_Writes_32MiB); 512-byte blocks when the name holds none
// (Total_LBAs_Written).
std::uint64_t bytes_por_contagem(const std::string& nome) {
    static const std::map<std::string, std::uint64_t, std::less<>> UNIDADES = {
        {"KiB", 1ull << 10}, {"MiB", 1ull << 20}, {"GiB", 1ull << 30}, {"TiB", 1ull << 40},
        {"KB", 1000ull}, {"MB", 1000000ull}, {"GB", 1000000000ull}, {"TB", 1000000000000ull},
    };
    // "Host_Writes_32MiB" leaves "32MiB" here: the digits give 32, the rest is looked up as the
    // unit, and the result is 32 × 1,048,576 = 33,554,432 bytes.
    const std::string_view fim = std::string_view(nome).substr(nome.find_last_of('_') + 1);  // npos + 1 is 0
    std::size_t i = 0;
    std::uint64_t vezes_unidade = 0;
    // A multiple of the unit such as 32MiB; a few digits at most.
    while (i < fim.size() && i < 6 && fim[i] >= '0' && fim[i] <= '9') vezes_unidade = vezes_unidade * 10 + (fim[i++] - '0');
    const auto unidade = UNIDADES.find(fim.substr(i));
    if (unidade == UNIDADES.end()) return BYTES_BLOCO_ATA;
    // A bare unit such as "GiB" counts once; a written multiple of 0 is treated like a name
    // without a unit.
    if (i == 0) vezes_unidade = 1;
    return vezes_unidade == 0 ? BYTES_BLOCO_ATA : vezes_unidade * unidade->second;
}

// The count the tool shows for a raw value: the leading whole number of its
// text ("2111 (12437 0)" for a value packed with other fields), else the
// value itself.
Json contagem_mostrada(const Json& raw, const Json& bruto) {
    const std::string s = texto(raw, "string");
    std::size_t i = 0;
    std::uint64_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Stops unless one more digit is sure to fit in 64 bits; longer numbers fall back to the
        // raw value.
        if (n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return bruto;
        n = n * 10 + static_cast<std::uint64_t>(s[i++] - '0');
    }
    // The digits must end at a blank or at the end of the text: "2111 (12437 0)" gives 2111, but
    // "35h" gives bruto.
    const bool inteira = i > 0 && (i == s.size() || s[i] == ' ');
    return inteira ? Json(n) : bruto;
}

// From this raw count on, a total is no count the drive keeps, whatever its unit.
constexpr double MAX_CONTAGEM_TOTAL = 1e12;

Json linha(Json id, Json nome, Json atual, Json pior, Json limite, Json bruto, const char* status) {
    return {{"id", std::move(id)},       {"nome", std::move(nome)},   {"atual", std::move(atual)},
            {"pior", std::move(pior)},   {"limite", std::move(limite)}, {"bruto", std::move(bruto)},
            {"status", status}};
}

// Fills r from an NVMe health log. Totals and life are set even when their fields are missing (to
// 0 and 100), while hours and power cycles replace the general ones only if the log has them.
void nvme(const Json& log, Json& r) {
    r["interface"] = "NVMe";
    r["escrito"] = vezes(ou_nulo(log, "data_units_written"), BYTES_UNIDADE_NVME);
    r["lido"] = vezes(ou_nulo(log, "data_units_read"), BYTES_UNIDADE_NVME);
    r["vida"] = resto_de_100(ou_nulo(log, "percentage_used"));
    if (log.contains("power_cycles")) r["ligacoes"] = log["power_cycles"];
    if (log.contains("power_on_hours")) r["horas"] = log["power_on_hours"];

    const double limite_reserva = log.contains("available_spare_threshold") ? numero(log["available_spare_threshold"]) : 10;
    for (const auto& [campo, rotulo] : CAMPOS_NVME) {
        if (!log.contains(campo)) continue;
        const Json& v = log[campo];
        const std::string c = campo;
        // A critical warning or media error other than 0 is bad, and so is a reserve strictly
        // below the limit: with a limit of 10, a reserve of 10 is still "ok".
        const bool ruim = ((c == "critical_warning" || c == "media_errors") && nao_zero(v)) ||
                          (c == "available_spare" && v.is_number() && numero(v) < limite_reserva);
        r["atributos"].push_back(linha("", rotulo, "", "", "", v, ruim ? "ruim" : "ok"));
    }
    if (nao_zero(ou_nulo(log, "media_errors")))
        r["avisos"].push_back(decimal(log["media_errors"]) + " erros de mídia registrados.");
    if (nao_zero(ou_nulo(log, "critical_warning"))) r["avisos"].push_back("O SSD está reportando um aviso crítico.");
    if (numero(r["vida"]) < 10) r["avisos"].push_back("Vida útil do SSD quase no fim.");
}

// At least two digits, in capitals: 5 gives "05", 194 gives "C2", and 0, which skips the first
// loop, gives "00".
std::string hex2(std::int64_t id) {
    static constexpr char DIGITOS[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint64_t n = static_cast<std::uint64_t>(id); n; n /= 16) s.insert(s.begin(), DIGITOS[n % 16]);
    while (s.size() < 2) s.insert(s.begin(), '0');
    return s;
}

// Turns the entries of the ATA attribute table into rows, picking out warnings, totals and life on
// the way. Without a table, r keeps its nulls and empty lists.
void ata(const Json& d, Json& r) {
    const Json& tabela = objeto(d, "ata_smart_attributes");
    const auto it = tabela.find("table");
    if (it == tabela.end() || !it->is_array()) return;
    for (const Json& a : *it) {
        if (!a.is_object()) continue;
        const Json& raw = objeto(a, "raw");
        const Json bruto = ou_nulo(raw, "value").is_null() ? Json(0) : raw["value"];
        const Json atual = ou_nulo(a, "value"), pior = ou_nulo(a, "worst"), limite = ou_nulo(a, "thresh");
        const Json id = ou_nulo(a, "id");
        // The attribute's id when it is one (-1 otherwise).
        const int num = id.is_number_integer() && id.get<std::int64_t>() >= 0 && id.get<std::int64_t>() <= 255
                            ? id.get<int>()
                            : -1;
        // A raw value packed with other fields can be huge while the count shown is 0, so the
        // critical test and its warning use the shown count.
        const Json contagem = contagem_mostrada(raw, bruto);
        const bool critico = CRITICOS.contains(num) && nao_zero(contagem);

        const char* status = "ok";
        // Normalised SMART values fall as a drive gets worse, so at or below the threshold is bad;
        // a threshold of 0 sets no limit. Tested first, so that a critical count cannot soften a
        // failed row to "atencao".
        if (limite.is_number() && numero(limite) != 0 && atual.is_number() && numero(atual) <= numero(limite))
            status = "ruim";
        else if (critico)
            status = "atencao";

        std::string nome;
        if (const auto conhecido = NOMES_SMART.find(num); conhecido != NOMES_SMART.end()) {
            nome = conhecido->second;
        } else {
            nome = texto(a, "name");
            for (char& c : nome)
                if (c == '_') c = ' ';
        }
        // Ids above 255 are still shown in hexadecimal, although num is -1 for them; an id that is
        // no whole number from 0 up is shown as it came.
        const Json id_txt = id.is_number_integer() && id.get<std::int64_t>() >= 0 ? Json(hex2(id.get<std::int64_t>())) : id;
        r["atributos"].push_back(
            linha(id_txt, nome, atual, pior, limite, raw.contains("string") ? raw["string"] : bruto, status));

        if (critico) r["avisos"].push_back(nome + ": " + decimal(contagem));
        if (num == 241 || num == 242) {
            // The unit comes from the tool's name, not from the label: 2000 counts are 1,024,000
            // bytes under Total_LBAs_Written but 2,147,483,648,000 under Lifetime_Writes_GiB.
            r[num == 241 ? "escrito" : "lido"] = numero(bruto) < MAX_CONTAGEM_TOTAL
                                                     ? vezes(bruto, bytes_por_contagem(texto(a, "name")))
                                                     : Json(nullptr);
        }
        // The first life attribute in table order with a numeric value wins. That value is taken
        // as the percentage left, except for 202, where 3 used gives 97.
        if (VIDA.contains(num) && r["vida"].is_null() && atual.is_number()) {
            r["vida"] = num == 202 ? resto_de_100(atual) : atual;
        }
    }
}

// Whether the report holds anything read from the disk: the device, its
// identity, its self-assessment or any attribute.
bool leu_o_disco(const Json& d) {
    for (const char* chave : {"device", "smart_status", "nvme_smart_health_information_log"})
        if (!objeto(d, chave).empty()) return true;
    for (const char* chave : {"model_name", "model_family", "serial_number"})
        if (!texto(d, chave).empty()) return true;
    const Json& ata = objeto(d, "ata_smart_attributes");
    const auto tabela = ata.find("table");
    return tabela != ata.end() && tabela->is_array() && !tabela->empty();
}

}  // namespace

std::optional<std::string> achar_smartctl() {
    if (auto p = achar_programa("smartctl")) return p;
    if (WINDOWS())
        for (const char* p : {"C:\\Program Files\\smartmontools\\bin\\smartctl.exe",
                              "C:\\Program Files (x86)\\smartmontools\\bin\\smartctl.exe"}) {
            // With an error code, a path that cannot be checked counts as not found instead of
            // throwing, and the search goes on.
            std::error_code ec;
            if (std::filesystem::is_regular_file(plataforma::caminho(p), ec)) return p;
        }
    return std::nullopt;
}

// Parses from the first brace to the end, so text printed before the JSON is skipped. No brace,
// broken JSON or a top level that is no object gives none.
std::optional<Json> ler_relatorio_smart(const std::string& saida) {
    const auto inicio = saida.find('{');
    if (inicio == std::string::npos) return std::nullopt;
    Json d = plataforma::ler_json_externo(std::string_view(saida).substr(inicio));
    if (d.is_discarded() || !d.is_object()) return std::nullopt;
    return d;
}

// Works on the parsed report alone and never runs the tool. The lists start empty rather than
// null, so the result holds lists even when no row or warning is added.
Json analisar_smart(const Json& d) {
    std::string modelo = texto(d, "model_name");
    if (modelo.empty()) modelo = texto(d, "model_family");
    Json r = {
        {"ok", true},
        {"modelo", modelo},
        {"serie", texto(d, "serial_number")},
        {"firmware", texto(d, "firmware_version")},
        {"interface", texto(objeto(d, "device"), "protocol")},
        {"temperatura", ou_nulo(objeto(d, "temperature"), "current")},
        {"horas", ou_nulo(objeto(d, "power_on_time"), "hours")},
        {"ligacoes", ou_nulo(d, "power_cycle_count")},
        {"aprovado", ou_nulo(objeto(d, "smart_status"), "passed")},
        {"atributos", Json::array()},
        {"avisos", Json::array()},
        {"escrito", nullptr},
        {"lido", nullptr},
        {"vida", nullptr},
        {"saude", ""},
    };
    // A log with content marks the disk as NVMe; other reports go through ata.
    if (const Json& log = objeto(d, "nvme_smart_health_information_log"); !log.empty())
        nvme(log, r);
    else
        ata(d, r);

    // A missing self-assessment is null, which does not equal false, so it does not count as
    // failed.
    bool ruim = r["aprovado"] == false;
    for (const auto& a : r["atributos"]) ruim = ruim || a["status"] == "ruim";
    // The worst finding wins: a failed assessment or bad row, then a warning or less than 20 %
    // life left. Exactly 20 without warnings is still "Bom", and an unknown life does not lower
    // the verdict.
    if (ruim)
        r["saude"] = "Ruim";
    else if (!r["avisos"].empty() || (r["vida"].is_number() && numero(r["vida"]) < 20))
        r["saude"] = "Atenção";
    else
        r["saude"] = "Bom";
    return r;
}

// A missing tool or an unreadable disk gives an error object, while an invalid disk number throws.
// The tool is looked for first, so without it even a bad number gets the "smartctl" answer.
Json smart_detalhado(const Json& numero) {
    const auto programa = achar_smartctl();
    if (!programa) return {{"ok", false}, {"erro", "smartctl"}};
    const auto n = inteiro_json(numero);
    if (!n) throw std::invalid_argument("Número de disco inválido: " + numero.dump() + ".");
    // On Windows smartctl calls physical disk 0 /dev/pd0; -a asks for all SMART data and -j for
    // JSON.
    const auto [codigo, saida] = rodar({*programa, "-a", "-j", "/dev/pd" + std::to_string(*n)}, 40, "utf-8");
    (void)codigo;  // smartctl's exit code is a bit mask of findings, not a failure
    const auto relatorio = ler_relatorio_smart(saida);
    // Without rights the tool cannot open the disk and answers with its own
    // messages only: nothing of the disk was read, so there is no verdict.
    if (!relatorio || !leu_o_disco(*relatorio)) return {{"ok", false}, {"erro", ERRO_LEITURA}};
    return analisar_smart(*relatorio);
}

// The two accept flags keep winget from stopping to ask about its agreements; the result is
// whatever abrir_console returns.
bool instalar_smartmontools() {
    return abrir_console(
        "winget install --id smartmontools.smartmontools -e --accept-source-agreements --accept-package-agreements",
        "Korvana - instalando smartmontools");
}

}  // namespace backend
