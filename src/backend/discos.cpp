/*
 * Builds one storage snapshot: physical disks through a PowerShell query, then partitions and
 * transfer counters through the platform's system interface. Each disk record gets its display
 * labels from rotular_disco before it joins the list, while partitions and counters are copied
 * field by field. The disk list is filled on Windows alone; the other two are asked for on every
 * platform. A partition whose usage cannot be read is left out and failing counters leave their
 * object as it stands, so neither costs the rest.
 */
#include "backend/discos.hpp"

#include <exception>
#include <string>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/shell.hpp"
#include "backend/smart.hpp"
#include "backend/unicode.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"

namespace backend {

namespace {

// Each disk's reliability counter is read on its own, so a disk that refuses
// it is still listed, its counter fields null.
constexpr const char* SCRIPT_DISCOS =
    "Get-PhysicalDisk | ForEach-Object { $r = $null; try { $r = $_ | Get-StorageReliabilityCounter -ErrorAction Stop } "
    "catch {}; [pscustomobject]@{ nome=$_.FriendlyName; tipo=[string]$_.MediaType; barramento=[string]$_.BusType; "
    "tamanho=[int64]$_.Size; saude=[string]$_.HealthStatus; status=[string]($_.OperationalStatus -join ', '); "
    "temperatura=$r.Temperature; temp_max=$r.TemperatureMax; desgaste=$r.Wear; horas=$r.PowerOnHours; "
    "leitura_erros=$r.ReadErrorsUncorrected; escrita_erros=$r.WriteErrorsUncorrected; "
    "ligacoes=$r.StartStopCycleCount; serie=$_.SerialNumber; firmware=$_.FirmwareVersion; rpm=$_.SpindleSpeed; "
    "numero=$_.DeviceId } }";

constexpr double TEMPO_DISCOS = 40;

// A field as text: missing or null is empty; a number or other value as written.
std::string como_texto(const Json& disco, const char* chave) {
    const auto it = disco.find(chave);
    if (it == disco.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Changes ASCII letters only. The bytes of accented UTF-8 letters lie outside a to z and pass
// unchanged, which is enough for the English words compared below.
std::string maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

void rotular_disco(Json& disco) {
    const std::string tipo = maiusculas(como_texto(disco, "tipo"));
    const std::string barramento = maiusculas(como_texto(disco, "barramento"));
    // The bus is tested before the media type: bus "NVMe" with type "SSD" gives "SSD NVMe", not
    // "SSD SATA". Type "Unspecified" on bus "USB" matches nothing and gives "Disco USB".
    if (barramento == "NVME")
        disco["tipo_txt"] = "SSD NVMe";
    else if (tipo == "SSD")
        disco["tipo_txt"] = "SSD SATA";
    else if (tipo == "HDD")
        disco["tipo_txt"] = "HD";
    else
        disco["tipo_txt"] = "Disco " + barramento;

    // The original spelling is kept beside the upper-case key because a state with no translation
    // is shown as it came.
    const std::string saude = como_texto(disco, "saude");
    const std::string chave = maiusculas(saude);
    if (chave == "HEALTHY")
        disco["saude_txt"] = "Saudável";
    else if (chave == "WARNING")
        disco["saude_txt"] = "Atenção";
    else if (chave == "UNHEALTHY")
        disco["saude_txt"] = "Com defeito";
    else
        disco["saude_txt"] = saude.empty() ? "Desconhecida" : saude;
}

Json discos() {
    Json fisicos = Json::array();
    if (WINDOWS())
        for (Json& d : powershell_json(SCRIPT_DISCOS, TEMPO_DISCOS))
            if (d.is_object()) {
                // Labels are assigned by key, which throws on an array or a string; hence the
                // object check above.
                rotular_disco(d);
                fisicos.push_back(std::move(d));
            }

    auto& sistema = *plataforma::atual().sistema;
    Json particoes = Json::array();
    for (const auto& p : sistema.particoes()) {
        // On Windows, optical drives and volumes with no file system are dropped before their
        // usage is asked; elsewhere every entry goes on.
        if (WINDOWS() && (p.opcoes.find("cdrom") != std::string::npos || p.sistema_arquivos.empty())) continue;
        plataforma::UsoDisco uso;
        try {
            uso = sistema.uso_disco(p.ponto_montagem);
        } catch (const plataforma::ErroSistema&) {
            continue;  // a drive that is not ready
        }
        particoes.push_back({{"letra", p.ponto_montagem},
                             {"fs", p.sistema_arquivos},
                             {"total", uso.total},
                             {"usado", uso.usado},
                             {"livre", uso.livre},
                             {"pct", uso.percentual}});
    }

    Json io = Json::object();
    try {
        for (const auto& [nome, c] : sistema.contadores_discos()) io[nome] = {{"lido", c.lido}, {"escrito", c.escrito}};
    } catch (const std::exception&) {
        // The counters are a bonus: the rest of the picture stands without them.
    }

    return {{"fisicos", std::move(fisicos)},
            {"particoes", std::move(particoes)},
            {"io", std::move(io)},
            {"admin", is_admin()},
            {"smartctl", achar_smartctl().has_value()}};
}

}  // namespace backend
