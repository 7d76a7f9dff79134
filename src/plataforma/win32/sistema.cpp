// The system and process information facility on Windows.
// The interface table needs the socket headers before windows.h.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <psapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "plataforma/arredondar.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/medidas.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/sistema.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

namespace {

constexpr double SEGUNDOS_POR_TIQUE = 1e-7;  // FILETIME counts 100 ns

// The tick count becomes a double in seconds: 10,000,000 ticks give 1.0.
double segundos(const FILETIME& ft) {
    return static_cast<double>(win32::como_numero(ft)) * SEGUNDOS_POR_TIQUE;
}

// One entry of the SystemProcessInformation list that NtQuerySystemInformation
// returns: every process with its name, times and memory in one call, none of
// them needing to be opened (so system processes are there too).
struct InfoProcessoNt {
    // The system writes these records, so the order, type and width of the fields must stay as
    // they are, including those that no code here reads. A field added, dropped or resized would
    // shift all that follow it.
    ULONG proxima;  // offset of the next entry, 0 on the last
    ULONG n_threads;
    LARGE_INTEGER privado_ws;
    ULONG falhas_duras;
    ULONG n_threads_pico;
    ULONGLONG ciclos;
    // Handed to the CPU meter together with the pid, because Windows reuses pids and the number
    // alone does not identify a process over time.
    LARGE_INTEGER criacao;
    LARGE_INTEGER tempo_usuario;
    LARGE_INTEGER tempo_nucleo;
    // Counts bytes, not characters, and covers no terminator: a name of 11 characters has 22 here.
    USHORT nome_bytes;
    USHORT nome_capacidade;
    // Points to text held in the same buffer as the entries, so it must be copied before
    // cada_processo returns.
    PWSTR nome;
    LONG prioridade;
    // A number in a handle's type. It is not an open handle and must not be closed.
    HANDLE pid;
    HANDLE pid_pai;
    ULONG n_handles;
    ULONG sessao;
    ULONG_PTR chave;
    SIZE_T virtual_pico;
    SIZE_T virtual_atual;
    ULONG falhas_pagina;
    SIZE_T ws_pico;
    SIZE_T ws;
    SIZE_T cota_paginada_pico;
    SIZE_T cota_paginada;
    SIZE_T cota_nao_paginada_pico;
    SIZE_T cota_nao_paginada;
    SIZE_T arquivo_paginacao;
    SIZE_T arquivo_paginacao_pico;
    SIZE_T paginas_privadas;
    LARGE_INTEGER n_leituras;
    LARGE_INTEGER n_escritas;
    LARGE_INTEGER n_outras;
    LARGE_INTEGER bytes_lidos;
    LARGE_INTEGER bytes_escritos;
    LARGE_INTEGER bytes_outros;
};

using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG SYSTEM_PROCESS_INFORMATION = 5;
// The top bit is set, so as a LONG the value is negative and also passes for a plain failure. The
// test for it therefore has to come before the test for a negative status.
constexpr LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004);

NtQuerySystemInformationFn consulta_nt() {
    // Looked up once, on the first call, and kept even when null. ntdll is mapped into every
    // Windows process, so its module handle can be asked for without loading it.
    static const auto f = reinterpret_cast<NtQuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    return f;
}

// Calls `f(const InfoProcessoNt&)` for every process on the system.
template <typename F>
void cada_processo(F&& f) {
    const auto consultar = consulta_nt();
    if (!consultar) win32::falhar(ERROR_PROC_NOT_FOUND, "NtQuerySystemInformation");
    // The list grows between the size query and the read: ask with room to spare.
    static std::atomic<ULONG> tamanho_visto{256 * 1024};
    // The size that worked last is shared by all calls, so later ones start there and skip the
    // failed attempts.
    ULONG tamanho = tamanho_visto.load();
    std::unique_ptr<std::byte[]> buffer;
    // There is room for eight retries. If the ninth attempt still finds the buffer too small, the
    // status goes on to the failure test below and throws.
    for (int tentativa = 0;; ++tentativa) {
        buffer = std::make_unique<std::byte[]>(tamanho);
        ULONG preciso = 0;
        const LONG status = consultar(SYSTEM_PROCESS_INFORMATION, buffer.get(), tamanho, &preciso);
        if (status == STATUS_INFO_LENGTH_MISMATCH && tentativa < 8) {
            // Takes the larger of twice the size and the reported need plus 64 KiB. With 256 KiB
            // tried and 600 KiB needed, 664 KiB beats 512 KiB; if the reported need is 0, doubling
            // still makes progress.
            tamanho = std::max(tamanho * 2, preciso + 64 * 1024);
            // Threads that grow the size at the same time may overwrite each other's value, which
            // costs at worst another retry.
            tamanho_visto.store(tamanho);
            continue;
        }
        // The status is an NTSTATUS, not a Win32 error code, so a general Win32 error is reported
        // in its place.
        if (status < 0) win32::falhar(ERROR_GEN_FAILURE, "NtQuerySystemInformation");
        break;
    }
    const std::byte* p = buffer.get();
    for (;;) {
        const auto* info = reinterpret_cast<const InfoProcessoNt*>(p);
        // The entry lives in the local buffer: the callback may keep copies, but no reference or
        // pointer to it. If the callback throws, the walk ends and the buffer is still released.
        f(*info);
        if (info->proxima == 0) break;
        // The offset counts from the current entry, not from the start of the buffer, so the steps
        // add up.
        p += info->proxima;
    }
}

std::uint32_t pid_de(const InfoProcessoNt& info) {
    // A handle is 64 bits wide in a 64-bit build, so it first becomes an integer of its own width
    // and is then narrowed to the 32-bit pid.
    return static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(info.pid));
}

std::string nome_de(const InfoProcessoNt& info) {
    const std::uint32_t pid = pid_de(info);
    // The names Task Manager shows for the two processes without an image.
    if (pid == 0) return "System Idle Process";
    // Only pid 4 gets a substitute name; another process without one yields an empty string.
    if (!info.nome || info.nome_bytes == 0) return pid == 4 ? "System" : "";
    // The view takes its length from the byte count, so the text needs no terminator: 22 bytes
    // make 11 characters.
    return win32::utf8(std::wstring_view(info.nome, info.nome_bytes / sizeof(wchar_t)));
}

using win32::Alca;

// One of the extended socket tables (TCP or UDP, one address family), asked
// again with a bigger buffer while it grows between the size query and the read.
template <typename Consulta>
std::unique_ptr<std::byte[]> tabela_soquetes(Consulta&& consultar, const char* nome) {
    // Both input and output: the query reads the buffer size from here and, when that is too
    // small, writes back the size it needs.
    DWORD tamanho = 16 * 1024;
    for (int tentativa = 0;; ++tentativa) {
        // A new block for each attempt. The successful one passes to the caller, who must keep it
        // alive while reading the table through a cast pointer.
        auto buffer = std::make_unique<std::byte[]>(tamanho);
        const DWORD e = consultar(buffer.get(), &tamanho);
        if (e == NO_ERROR) return buffer;
        // Only a buffer that is too small is worth another try, and after the ninth attempt that
        // counts as a failure too.
        if (e != ERROR_INSUFFICIENT_BUFFER || tentativa == 8) win32::falhar(e, nome);
        // The query has already put the needed size here, and the extra bytes leave room for
        // sockets opened meanwhile. A need of 20,000 bytes leads to a buffer of 24,096.
        tamanho += 4096;
    }
}

std::string texto_endereco(int familia, const void* endereco) {
    // Sized for the longest IPv6 text, which leaves room for an IPv4 address as well.
    char texto[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(familia, const_cast<void*>(endereco), texto, sizeof texto)) return {};
    return texto;
}

// The remote side of a TCP row, empty where there is no peer (listening).
template <typename Linha>
std::string remoto_tcp(const Linha& linha, int familia, const void* endereco, DWORD porta) {
    // The port sits in network byte order in the low 16 bits of the DWORD, hence the cast before
    // ntohs. An established connection keeps its address whatever the port says.
    if (ntohs(static_cast<u_short>(porta)) == 0 && linha.dwState != MIB_TCP_STATE_ESTAB) return {};
    return texto_endereco(familia, endereco);
}

double agora_monotonico() {
    using namespace std::chrono;
    // A steady clock does not jump when the system time is set, so differences between two
    // readings stay valid. A single value means nothing as a date.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The only state in the object is the two CPU meters at the end of the class. The other methods
// ask Windows anew on each call, and failures either throw through win32::falhar or come back as
// an empty optional, an empty string or false, depending on the method.
class SistemaWin32 : public Sistema {
public:
    TemposCpu tempos_cpu() override {
        FILETIME ocioso, nucleo, usuario;
        if (!GetSystemTimes(&ocioso, &nucleo, &usuario)) win32::falhar(GetLastError(), "GetSystemTimes");
        // Kernel time already holds the idle time.
        return TemposCpu{segundos(ocioso), segundos(nucleo) + segundos(usuario)};
    }

    double carga_cpu() override {
        // The meter gets a function that reads the times, not a finished reading, so it takes its
        // samples itself.
        return carga_.medir([this] { return tempos_cpu(); });
    }

    Memoria memoria() override {
        MEMORYSTATUSEX st{};
        // Windows checks this size and fails the call if it is not set first.
        st.dwLength = sizeof st;
        if (!GlobalMemoryStatusEx(&st)) win32::falhar(GetLastError(), "GlobalMemoryStatusEx");
        Memoria m;
        m.total = st.ullTotalPhys;
        // The limit keeps the unsigned subtraction on the next line from wrapping round to a huge
        // figure.
        m.disponivel = std::min(st.ullAvailPhys, st.ullTotalPhys);
        m.usada = m.total - m.disponivel;
        // A total of 0 gives 0.0 instead of a division by zero. With 16 GiB in total and 4 GiB
        // available the result is 75.0.
        m.percentual = m.total ? arredondar1(100.0 * static_cast<double>(m.usada) / static_cast<double>(m.total)) : 0.0;
        return m;
    }

    UsoDisco uso_disco(const std::string& caminho) override {
        ULARGE_INTEGER livre_usuario, total, livre_total;
        // The path itself is the context of the error, so the message can tell which disk failed.
        if (!GetDiskFreeSpaceExW(win32::utf16(caminho).c_str(), &livre_usuario, &total, &livre_total))
            win32::falhar(GetLastError(), caminho);
        UsoDisco u;
        u.total = total.QuadPart;
        // Free space of the whole volume, which can be more than a quota leaves to the current
        // user.
        u.livre = livre_total.QuadPart;
        // Free space above the total would wrap the unsigned result, so it is capped and the used
        // space becomes 0.
        u.usado = u.total - std::min(u.total, u.livre);
        u.percentual = u.total ? arredondar1(100.0 * static_cast<double>(u.usado) / static_cast<double>(u.total)) : 0.0;
        return u;
    }

    std::vector<Particao> particoes() override {
        std::wstring unidades(512, L'\0');
        for (;;) {
            // On success the result is the length without the final terminator: C and D alone give
            // 8, four characters each. When the buffer is too small it is the size needed, which
            // is not below the current size.
            const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(unidades.size()), unidades.data());
            if (n == 0) win32::falhar(GetLastError(), "GetLogicalDriveStrings");
            if (n < unidades.size()) break;
            // One more than needed, so that the result of the next call is strictly below the size
            // and the loop ends.
            unidades.resize(n + 1);
        }
        // An empty card reader or optical drive must not make Windows ask for a disk.
        DWORD modo_anterior = 0;
        // The mode belongs to this thread alone. The previous one is saved and put back after the
        // loop.
        SetThreadErrorMode(SEM_FAILCRITICALERRORS, &modo_anterior);
        std::vector<Particao> lista;
        // The roots lie one after another, each with its own terminator, and an empty string ends
        // the list. The step of length plus one lands on the next root.
        for (const wchar_t* raiz = unidades.c_str(); *raiz; raiz += wcslen(raiz) + 1) {
            const UINT tipo = GetDriveTypeW(raiz);
            const char* genero = nullptr;
            // The continue in the default case acts on the enclosing for loop, so a drive of
            // another kind is left out before its volume is queried.
            switch (tipo) {
                case DRIVE_FIXED: genero = "fixed"; break;
                case DRIVE_REMOVABLE: genero = "removable"; break;
                case DRIVE_CDROM: genero = "cdrom"; break;
                default: continue;  // network shares, RAM disks, unknown kinds
            }
            wchar_t sistema[MAX_PATH + 1] = {};
            DWORD flags = 0;
            // Fails for a drive without a medium. Such a drive is still listed, with an empty file
            // system name and, as flags stays 0, with "rw,".
            const bool pronto =
                GetVolumeInformationW(raiz, nullptr, 0, nullptr, nullptr, &flags, sistema, MAX_PATH + 1) != 0;
            const std::string ponto = win32::utf8(raiz);
            // The root serves as both device and mount point. The options join access and kind, as
            // in "ro,cdrom" for a read-only disc.
            lista.push_back({ponto, ponto, pronto ? win32::utf8(sistema) : std::string(),
                             std::string((flags & FILE_READ_ONLY_VOLUME) ? "ro," : "rw,") + genero});
        }
        SetThreadErrorMode(modo_anterior, nullptr);
        return lista;
    }

    std::vector<std::pair<std::string, ContadoresDisco>> contadores_discos() override {
        std::vector<std::pair<std::string, ContadoresDisco>> discos;
        // Asking a disk for its counters needs no access right to its data.
        for (int n = 0; n < 32; ++n) {
            const std::wstring nome = L"PhysicalDrive" + std::to_wstring(n);
            // Access 0 allows queries about the device but no reading of its contents. Sharing
            // both ways lets the open succeed beside other users of the disk.
            HANDLE disco = CreateFileW((L"\\\\.\\" + nome).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
            if (disco == INVALID_HANDLE_VALUE) continue;
            DISK_PERFORMANCE desempenho{};
            DWORD lidos = 0;
            const bool ok = DeviceIoControl(disco, IOCTL_DISK_PERFORMANCE, nullptr, 0, &desempenho, sizeof desempenho,
                                            &lidos, nullptr) != 0;
            // Closed before the result is looked at, so that the handle is released on both paths.
            CloseHandle(disco);
            if (!ok) continue;
            // The name goes out without the device prefix, as in "PhysicalDrive0".
            discos.emplace_back(win32::utf8(nome),
                                ContadoresDisco{static_cast<std::uint64_t>(desempenho.BytesRead.QuadPart),
                                                static_cast<std::uint64_t>(desempenho.BytesWritten.QuadPart)});
        }
        return discos;
    }

    ContadoresRede contadores_rede() override {
        MIB_IF_TABLE2* tabela = nullptr;
        // Windows allocates the table and this method must give it back with FreeMibTable, once
        // the sums are done.
        if (const DWORD e = GetIfTable2(&tabela); e != NO_ERROR) win32::falhar(e, "GetIfTable2");
        ContadoresRede r;
        for (ULONG i = 0; i < tabela->NumEntries; ++i) {
            const MIB_IF_ROW2& linha = tabela->Table[i];
            // Filter drivers stacked on an adapter repeat its counters.
            if (linha.InterfaceAndOperStatusFlags.FilterInterface) continue;
            r.recebidos += linha.InOctets;
            r.enviados += linha.OutOctets;
        }
        FreeMibTable(tabela);
        return r;
    }

    std::vector<std::uint32_t> pids() override {
        std::vector<DWORD> ids(1024);
        for (;;) {
            DWORD bytes = 0;
            if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
                win32::falhar(GetLastError(), "EnumProcesses");
            // EnumProcesses does not say when the list was cut, so only a buffer with space left
            // proves it complete. With 1024 slots, 4096 bytes returned means trying again with
            // 2048, while 1200 bytes means 300 pids.
            if (bytes < ids.size() * sizeof(DWORD)) {
                ids.resize(bytes / sizeof(DWORD));
                break;
            }
            ids.resize(ids.size() * 2);  // a full buffer may have cut the list
        }
        return {ids.begin(), ids.end()};
    }

    double hora_boot() override {
        using namespace std::chrono;
        // Boot time is the current time minus the uptime in milliseconds: at second 1,000,000 with
        // 5,000 ms of uptime it is 999,995. It is worked out on each call, so results can differ
        // slightly, and they move when the system clock is set.
        const double agora = duration<double>(system_clock::now().time_since_epoch()).count();
        return agora - static_cast<double>(GetTickCount64()) / 1000.0;
    }

    std::optional<Bateria> bateria() override {
        SYSTEM_POWER_STATUS st{};
        if (!GetSystemPowerStatus(&st)) win32::falhar(GetLastError(), "GetSystemPowerStatus");
        constexpr BYTE SEM_BATERIA = 128, DESCONHECIDO = 255;
        // An unknown charge is reported as 255, so the test for more than 100 catches it along
        // with any other value that is not a percentage.
        if (st.BatteryFlag == DESCONHECIDO || (st.BatteryFlag & SEM_BATERIA) || st.BatteryLifePercent > 100)
            return std::nullopt;
        Bateria b;
        b.percentual = st.BatteryLifePercent;
        // When the mains state is unknown, the field keeps the value it has in a new Bateria.
        if (st.ACLineStatus != DESCONHECIDO) b.na_tomada = st.ACLineStatus == 1;
        return b;
    }

    std::optional<int> nucleos_logicos() override {
        // Counting over all processor groups matters on machines with more than 64 logical
        // processors, since one group holds no more than that.
        const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        if (n == 0) return std::nullopt;
        return static_cast<int>(n);
    }

    std::optional<int> nucleos_fisicos() override {
        DWORD tamanho = 0;
        // This call is meant to fail: with no buffer it only reports the size needed. Nothing may
        // come between it and GetLastError, or the error code could be replaced.
        GetLogicalProcessorInformationEx(RelationProcessorCore, nullptr, &tamanho);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || tamanho == 0) return std::nullopt;
        auto buffer = std::make_unique<std::byte[]>(tamanho);
        auto* info = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.get());
        if (!GetLogicalProcessorInformationEx(RelationProcessorCore, info, &tamanho)) return std::nullopt;
        int n = 0;
        // The records vary in length, so the position moves by each record's own size and the
        // buffer cannot be indexed as an array.
        for (DWORD pos = 0; pos < tamanho;) {
            const auto* item = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.get() + pos);
            // A size of 0 would leave the position where it is and loop forever.
            if (item->Size == 0) break;
            // Each record stands for one physical core, however many threads it runs: 8 cores with
            // 16 threads count as 8.
            if (item->Relationship == RelationProcessorCore) ++n;
            pos += item->Size;
        }
        if (n == 0) return std::nullopt;
        return n;
    }

    std::string nome_host() override {
        wchar_t nome[256];
        // Goes in as the capacity with the terminator and comes back as the length without it,
        // which is why the view below can use it directly.
        DWORD n = 256;
        if (!GetComputerNameExW(ComputerNameDnsHostname, nome, &n)) win32::falhar(GetLastError(), "GetComputerNameExW");
        return win32::utf8(std::wstring_view(nome, n));
    }

    std::string processador() override {
        wchar_t nome[256];
        // The size is in bytes, so 512 for 256 characters. RegGetValueW makes sure that a string
        // it returns is terminated.
        DWORD bytes = sizeof nome;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                         L"ProcessorNameString", RRF_RT_REG_SZ, nullptr, nome, &bytes) != ERROR_SUCCESS)
            return {};
        std::string s = win32::utf8(nome);
        // If the text is all spaces, the search gives npos and this clears the string. The next
        // line then finds nothing, npos plus one wraps to 0, and erasing from 0 is valid on an
        // empty string.
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }

    std::string tipo_maquina() override {
        SYSTEM_INFO si{};
        // The native variant reports the machine's own architecture even to a 32-bit program
        // running on 64-bit Windows.
        GetNativeSystemInfo(&si);
        switch (si.wProcessorArchitecture) {
            case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
            case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
            case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
            case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
            default: return "";
        }
    }

    std::string descricao_so() override {
        // RtlGetVersion tells the real version, whatever the program's manifest says.
        struct Versao {
            // RtlGetVersion fills this record in place, so the order and widths of the fields are
            // fixed, and the size has to be set before the call.
            ULONG tamanho, maior, menor, build, plataforma;
            WCHAR service_pack[128];
        } v{};
        v.tamanho = sizeof v;
        using RtlGetVersionFn = LONG(WINAPI*)(Versao*);
        const auto obter = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
        // The version is not worth an exception: without the function, or if it fails, the plain
        // name is returned.
        if (!obter || obter(&v) < 0) return "Windows";
        return "Windows " + std::to_string(v.maior) + "." + std::to_string(v.menor) + "." + std::to_string(v.build);
    }

    std::vector<LeituraProcesso> processos() override {
        std::vector<LeituraProcesso> lista;
        lista.reserve(512);
        // One time stamp serves the whole pass, so every process is measured against the same
        // moment.
        CpuPorProcesso::Passada passada(cpu_processos_, agora_monotonico());
        cada_processo([&](const InfoProcessoNt& info) {
            const std::uint32_t pid = pid_de(info);
            // CPU time is user plus kernel time, added as ticks and then turned into seconds:
            // 30,000,000 and 20,000,000 ticks make 5.0.
            const double cpu = passada.medir(
                pid, info.criacao.QuadPart,
                static_cast<double>(info.tempo_usuario.QuadPart + info.tempo_nucleo.QuadPart) * SEGUNDOS_POR_TIQUE);
            lista.push_back(LeituraProcesso{pid, nome_de(info), static_cast<std::uint64_t>(info.ws), cpu});
        });
        // Comes after the walk, when every process in the list has been measured. If the walk
        // throws, this line is not reached.
        passada.concluir();
        return lista;
    }

    std::vector<NomeProcesso> nomes_processos() override {
        std::vector<NomeProcesso> lista;
        lista.reserve(512);
        cada_processo([&](const InfoProcessoNt& info) { lista.push_back(NomeProcesso{pid_de(info), nome_de(info)}); });
        return lista;
    }

    bool sinalizar(std::uint32_t pid, Sinal) override {
        // Windows has no polite request to end a process: both are a kill.
        Alca h(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        // The query right may be refused where the right to terminate is granted, so the second
        // try asks for less. With that handle the exit code cannot be read and the check below is
        // passed over.
        if (!h) h = Alca(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (!h) return false;
        // A process that has ended lives on while someone holds a handle to it:
        // ending it again is no success.
        DWORD codigo = 0;
        if (GetExitCodeProcess(h.get(), &codigo) && codigo != STILL_ACTIVE) return false;
        // The process ends with exit code 1. The call only starts the termination and can return
        // before the process is gone; esperar is the method that waits for that.
        return TerminateProcess(h.get(), 1);
    }

    std::vector<std::uint32_t> esperar(const std::vector<std::uint32_t>& alvos,
                                       std::chrono::milliseconds tempo) override {
        using namespace std::chrono;
        // One deadline for the whole list, so the total wait does not grow with the number of
        // processes.
        const auto limite = steady_clock::now() + tempo;
        std::vector<std::uint32_t> vivos;
        std::vector<std::pair<std::uint32_t, Alca>> observados;
        for (const auto pid : alvos) {
            // All handles are opened before the first wait. An open handle keeps its pid from
            // being reused, so each wait concerns the process found here.
            Alca h(OpenProcess(SYNCHRONIZE, FALSE, pid));
            if (h)
                observados.emplace_back(pid, std::move(h));
            else if (GetLastError() != ERROR_INVALID_PARAMETER)  // no such process: it has ended
                vivos.push_back(pid);
        }
        for (auto& [pid, h] : observados) {
            // Each wait gets what the earlier ones left: of 1000 ms, a first process that takes
            // 700 leaves 300 for the second.
            const auto resta = duration_cast<milliseconds>(limite - steady_clock::now()).count();
            // Past the deadline the remainder is negative and would turn into a huge DWORD, so it
            // is raised to 0, which still checks the process once. A timeout and a failed wait
            // both count as alive.
            if (WaitForSingleObject(h.get(), static_cast<DWORD>(std::max<long long>(0, resta))) != WAIT_OBJECT_0)
                vivos.push_back(pid);
        }
        return vivos;
    }

    bool aparar_memoria(std::uint32_t pid) override {
        Alca h(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, pid));
        if (!h) return false;
        // Takes pages out of the process's working set. They come back through page faults when
        // touched, so the process loses no data.
        EmptyWorkingSet(h.get());
        return true;
    }

    std::optional<ModoTela> modo_tela() override {
        DEVMODEW modo{};
        modo.dmSize = sizeof modo;
        // A null device name means the current display.
        if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &modo)) return std::nullopt;
        return ModoTela{modo.dmPelsWidth, modo.dmPelsHeight, modo.dmDisplayFrequency};
    }

    std::vector<ModoTela> modos_tela() override {
        std::vector<ModoTela> modos;
        DEVMODEW modo{};
        modo.dmSize = sizeof modo;  // once: every call refills the same record
        // The index runs from 0 until the call fails, which marks the end of the list. Modes that
        // differ only in a field not copied, such as colour depth, appear as equal entries.
        for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &modo); ++i)
            modos.push_back({modo.dmPelsWidth, modo.dmPelsHeight, modo.dmDisplayFrequency});
        return modos;
    }

    std::vector<ConexaoRede> conexoes() override {
        std::vector<ConexaoRede> lista;
        {
            // The four tables are read one after another, so the list is no snapshot of a single
            // moment. Each block frees its buffer before the next query.
            auto b = tabela_soquetes(
                [](void* t, DWORD* n) { return GetExtendedTcpTable(t, n, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0); },
                "GetExtendedTcpTable");
            const auto* t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(b.get());
            for (DWORD i = 0; i < t->dwNumEntries; ++i) {
                const auto& l = t->table[i];
                // The address is a DWORD here, so its own address is passed; in the IPv6 row it is
                // a byte array, which is already a pointer.
                lista.push_back({l.dwOwningPid, remoto_tcp(l, AF_INET, &l.dwRemoteAddr, l.dwRemotePort)});
            }
        }
        {
            auto b = tabela_soquetes(
                [](void* t, DWORD* n) { return GetExtendedTcpTable(t, n, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0); },
                "GetExtendedTcpTable");
            const auto* t = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(b.get());
            for (DWORD i = 0; i < t->dwNumEntries; ++i) {
                const auto& l = t->table[i];
                lista.push_back({l.dwOwningPid, remoto_tcp(l, AF_INET6, l.ucRemoteAddr, l.dwRemotePort)});
            }
        }
        // The UDP tables hold no peer: those sockets are listed without one.
        {
            auto b = tabela_soquetes(
                [](void* t, DWORD* n) { return GetExtendedUdpTable(t, n, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0); },
                "GetExtendedUdpTable");
            const auto* t = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(b.get());
            // There is one entry per socket, so a process with three sockets appears three times.
            for (DWORD i = 0; i < t->dwNumEntries; ++i) lista.push_back({t->table[i].dwOwningPid, {}});
        }
        {
            auto b = tabela_soquetes(
                [](void* t, DWORD* n) { return GetExtendedUdpTable(t, n, FALSE, AF_INET6, UDP_TABLE_OWNER_PID, 0); },
                "GetExtendedUdpTable");
            const auto* t = reinterpret_cast<const MIB_UDP6TABLE_OWNER_PID*>(b.get());
            for (DWORD i = 0; i < t->dwNumEntries; ++i) lista.push_back({t->table[i].dwOwningPid, {}});
        }
        return lista;
    }

    std::vector<std::optional<ProcessoIo>> ler_io(const std::vector<std::uint32_t>& pids) override {
        // The system's process list carries every process's counters, so no
        // process has to be opened and none can refuse.
        std::unordered_map<std::uint32_t, ProcessoIo> lidos;
        // One walk serves the whole request, however many pids are asked for, and each pid is then
        // a single map lookup.
        cada_processo([&](const InfoProcessoNt& info) {
            lidos.emplace(pid_de(info), ProcessoIo{nome_de(info),
                                                   ContadoresIo{static_cast<std::uint64_t>(info.bytes_lidos.QuadPart),
                                                                static_cast<std::uint64_t>(info.bytes_escritos.QuadPart),
                                                                static_cast<std::uint64_t>(info.bytes_outros.QuadPart)}});
        });
        std::vector<std::optional<ProcessoIo>> lista;
        lista.reserve(pids.size());
        // The answer has the size and order of the request, so callers can match them by index. A
        // pid that is not running gives an empty entry, and a repeated pid gets the same figures
        // again.
        for (const auto pid : pids) {
            const auto it = lidos.find(pid);
            if (it == lidos.end())
                lista.emplace_back();
            else
                lista.emplace_back(it->second);
        }
        return lista;
    }

    std::vector<LeituraProcesso> memorias() override {
        std::vector<LeituraProcesso> lista;
        lista.reserve(512);
        // The CPU figure is a plain 0 here, because taking a measurement would alter the meter
        // that processos works with.
        cada_processo([&](const InfoProcessoNt& info) {
            lista.push_back(LeituraProcesso{pid_de(info), nome_de(info), static_cast<std::uint64_t>(info.ws), 0});
        });
        return lista;
    }

    bool elevar_prioridade(std::uint32_t pid) override {
        Alca h(OpenProcess(PROCESS_SET_INFORMATION, FALSE, pid));
        if (!h) return false;
        // High is the class below real time. Setting it needs only the set-information right
        // requested above.
        return SetPriorityClass(h.get(), HIGH_PRIORITY_CLASS);
    }

private:
    CargaCpu carga_;
    // Used by processos alone and separate from carga_, so per-process readings and the overall
    // load do not disturb each other.
    CpuPorProcesso cpu_processos_;
};

}  // namespace

Sistema& nativo::sistema() {
    // Built on the first call, which the language makes thread-safe, and shared by all callers, so
    // the CPU meters last between calls.
    static SistemaWin32 s;
    return s;
}

}  // namespace plataforma
