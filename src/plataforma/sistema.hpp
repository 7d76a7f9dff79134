#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plataforma {

// Cumulative processor time over all logical processors, in seconds.
// `ocioso` counts the time spent waiting too (idle and, where the system
// reports it, I/O wait), so total - ocioso is the busy time.
struct TemposCpu {
    double ocioso = 0;
    double total = 0;
};

struct Memoria {
    std::uint64_t total = 0;
    std::uint64_t disponivel = 0;
    std::uint64_t usada = 0;
    double percentual = 0;  // of total, as the system counts "in use"
};

struct UsoDisco {
    std::uint64_t total = 0;
    std::uint64_t usado = 0;
    std::uint64_t livre = 0;
    double percentual = 0;
};

struct ContadoresRede {
    std::uint64_t enviados = 0;
    std::uint64_t recebidos = 0;
};

struct Bateria {
    double percentual = 0;
    std::optional<bool> na_tomada;  // nullopt when the system cannot tell
};

// One process as the process walk sees it. `memoria` is nullopt when the
// process refused access to its figures; `cpu` is the percentage of one logical
// processor used since this process was last read (0 on its first reading).
struct LeituraProcesso {
    std::uint32_t pid = 0;
    std::string nome;
    std::optional<std::uint64_t> memoria;
    double cpu = 0;
};

struct NomeProcesso {
    std::uint32_t pid = 0;
    std::string nome;
};

enum class Sinal { terminar, matar };

// A mounted file system on a storage device. `opcoes` holds the mount options
// as the system words them, joined with commas ("rw,cdrom", "rw,fixed"...).
struct Particao {
    std::string dispositivo;
    std::string ponto_montagem;
    std::string sistema_arquivos;  // empty when the system cannot tell
    std::string opcoes;
};

// Cumulative bytes read from and written to one disk.
struct ContadoresDisco {
    std::uint64_t lido = 0;
    std::uint64_t escrito = 0;
};

// One internet socket of the machine: TCP or UDP, over IPv4 or IPv6.
struct ConexaoRede {
    std::uint32_t pid = 0;  // owning process; 0 when the system does not tell
    std::string remoto;     // remote address; empty when there is none (listening, unconnected UDP)
};

// Input/output bytes of a process since it started. `outros` is what the
// system counts apart from reads and writes (0 where it counts nothing else).
struct ContadoresIo {
    std::uint64_t lidos = 0;
    std::uint64_t escritos = 0;
    std::uint64_t outros = 0;
};

struct ProcessoIo {
    std::string nome;
    std::optional<ContadoresIo> io;  // nullopt where the system keeps no counters
};

// The system and process information facility.
class Sistema {
public:
    virtual ~Sistema() = default;

    virtual TemposCpu tempos_cpu() = 0;

    // System-wide processor load since the previous call of this function, from
    // one baseline for the whole process; never waits. Rounded to one decimal.
    virtual double carga_cpu() = 0;

    virtual Memoria memoria() = 0;
    virtual UsoDisco uso_disco(const std::string& caminho) = 0;  // throws ErroSistema

    // The partitions of storage devices (not every mounted file system).
    // Throws ErroSistema when the list itself cannot be read.
    virtual std::vector<Particao> particoes() = 0;

    // Bytes read and written per physical disk, under the system's name for
    // each disk, in its order. Throws ErroSistema when they cannot be read.
    virtual std::vector<std::pair<std::string, ContadoresDisco>> contadores_discos() = 0;
    virtual ContadoresRede contadores_rede() = 0;
    virtual std::vector<std::uint32_t> pids() = 0;
    virtual double hora_boot() = 0;  // seconds since 1970
    virtual std::optional<Bateria> bateria() = 0;
    virtual std::optional<int> nucleos_logicos() = 0;
    virtual std::optional<int> nucleos_fisicos() = 0;
    virtual std::string nome_host() = 0;
    virtual std::string processador() = 0;   // the platform's processor description
    virtual std::string tipo_maquina() = 0;  // "x86_64", "AMD64", ...
    virtual std::string descricao_so() = 0;  // one line naming the operating system

    // One walk of the process list, every figure read in the same pass.
    // Processes that vanish while being read are left out.
    virtual std::vector<LeituraProcesso> processos() = 0;

    // Only pid and name of every process: a lighter walk that leaves the
    // per-process processor readings of processos() alone.
    virtual std::vector<NomeProcesso> nomes_processos() = 0;

    // Returns false when the process no longer exists or refused the signal.
    virtual bool sinalizar(std::uint32_t pid, Sinal sinal) = 0;

    // Waits until each of `pids` has ended or the time is up; returns those
    // still running (a process that cannot even be watched counts as running).
    virtual std::vector<std::uint32_t> esperar(const std::vector<std::uint32_t>& pids,
                                               std::chrono::milliseconds tempo) = 0;

    // Asks the system to take back the idle memory of one process; false when
    // the process cannot be opened or the system has no such thing.
    virtual bool aparar_memoria(std::uint32_t pid) = 0;

    // Every TCP and UDP socket over IPv4 and IPv6 with its owning process.
    // Throws ErroSistema when the system refuses or fails the listing.
    virtual std::vector<ConexaoRede> conexoes() = 0;

    // Name and input/output counters of each of `pids`, in the same order;
    // nullopt for a process that has ended or refuses access.
    virtual std::vector<std::optional<ProcessoIo>> ler_io(const std::vector<std::uint32_t>& pids) = 0;

    // Name and resident memory of every process (`cpu` stays 0): a walk that
    // leaves the per-process processor readings of processos() alone.
    virtual std::vector<LeituraProcesso> memorias() = 0;

    // Gives the process high priority (the high class on Windows, niceness -5
    // elsewhere); false when it has ended or the system refused.
    virtual bool elevar_prioridade(std::uint32_t pid) = 0;
};

}  // namespace plataforma
