// The system and process information facility on Linux: /proc, /sys and
// statvfs read directly, each figure with as few system calls as it takes.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "plataforma/arredondar.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/linux/falha.hpp"
#include "plataforma/medidas.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/sistema.hpp"

namespace plataforma {

namespace {

// Reads a whole small file with open/read/close, the path taken from `pasta`
// (a folder's descriptor, or AT_FDCWD); false when it cannot be opened (the
// process vanished, the file does not exist...).
bool ler_em(int pasta, const char* caminho, std::string& destino) {
    const int fd = ::openat(pasta, caminho, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    destino.clear();
    char bloco[4096];
    for (;;) {
        const ssize_t n = ::read(fd, bloco, sizeof bloco);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        destino.append(bloco, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ler(const char* caminho, std::string& destino) { return ler_em(AT_FDCWD, caminho, destino); }

bool ler(const std::string& caminho, std::string& destino) { return ler(caminho.c_str(), destino); }

std::string ler_linha(const std::string& caminho) {
    std::string s;
    if (!ler(caminho, s)) return {};
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A /proc file kept open and read again from the start at each call: the
// kernel writes its text anew for every read from offset 0, and a reading
// costs one or two system calls instead of an open, reads and a close.
class ArquivoVivo {
public:
    explicit ArquivoVivo(const char* caminho) : caminho_(caminho) {}
    ~ArquivoVivo() {
        if (fd_ >= 0) ::close(fd_);
    }
    ArquivoVivo(const ArquivoVivo&) = delete;
    ArquivoVivo& operator=(const ArquivoVivo&) = delete;

    std::string ler() {
        std::lock_guard trava(mutex_);  // the offsets of one reading must not interleave with another's
        if (fd_ < 0 && (fd_ = ::open(caminho_, O_RDONLY | O_CLOEXEC)) < 0) falhar(errno, caminho_);
        std::string s(capacidade_, '\0');
        size_t lidos = 0;
        for (;;) {
            if (lidos == s.size()) s.resize(s.size() * 2);
            const ssize_t n = ::pread(fd_, s.data() + lidos, s.size() - lidos, static_cast<off_t>(lidos));
            if (n < 0) {
                if (errno == EINTR) continue;
                falhar(errno, caminho_);
            }
            if (n == 0) break;
            lidos += static_cast<size_t>(n);
        }
        s.resize(lidos);
        capacidade_ = std::max(capacidade_, lidos + lidos / 2 + 64);
        return s;
    }

private:
    const char* caminho_;
    std::mutex mutex_;
    int fd_ = -1;
    size_t capacidade_ = 4096;
};

// Unsigned decimal fields separated by blanks, read from `texto` onwards.
std::vector<std::string_view> linhas(std::string_view texto) {
    std::vector<std::string_view> r;
    size_t pos = 0;
    while (pos < texto.size()) {
        const size_t fim = std::min(texto.find('\n', pos), texto.size());
        r.push_back(texto.substr(pos, fim - pos));
        pos = fim + 1;
    }
    return r;
}

std::vector<std::string> palavras(std::string_view linha) {
    std::vector<std::string> r;
    size_t pos = 0;
    while ((pos = linha.find_first_not_of(" \t", pos)) != std::string_view::npos) {
        const size_t fim = std::min(linha.find_first_of(" \t", pos), linha.size());
        r.emplace_back(linha.substr(pos, fim - pos));
        pos = fim;
    }
    return r;
}

std::string aparar_brancos(std::string_view s) {
    const size_t i = s.find_first_not_of(" \t");
    if (i == std::string_view::npos) return {};
    return std::string(s.substr(i, s.find_last_not_of(" \t") - i + 1));
}

// The mount table writes blanks, tabs, new lines and backslashes as \ and
// three octal digits.
std::string desescapar(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string_view oct(s.data() + i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string_view::npos) {
                r += static_cast<char>(std::stoi(std::string(oct), nullptr, 8));
                i += 3;
                continue;
            }
        }
        r += s[i];
    }
    return r;
}

class Campos {
public:
    explicit Campos(std::string_view texto) : resto_(texto) {}
    bool proximo(std::uint64_t& valor) {
        size_t i = resto_.find_first_not_of(" \t");
        if (i == std::string_view::npos) return false;
        resto_.remove_prefix(i);
        auto [fim, erro] = std::from_chars(resto_.data(), resto_.data() + resto_.size(), valor);
        const size_t lidos = static_cast<size_t>(fim - resto_.data());
        if (erro != std::errc{} || lidos == 0) {
            // A field that is not a number (the state letter): step over it.
            const size_t j = resto_.find_first_of(" \t");
            resto_.remove_prefix(j == std::string_view::npos ? resto_.size() : j);
            valor = 0;
            return true;
        }
        resto_.remove_prefix(lidos);
        return true;
    }

private:
    std::string_view resto_;
};

// The value of "Chave:" in a "Chave: valor" file such as /proc/meminfo.
std::optional<std::uint64_t> valor_de(std::string_view texto, std::string_view chave) {
    size_t pos = 0;
    while (pos < texto.size()) {
        const size_t fim = std::min(texto.find('\n', pos), texto.size());
        std::string_view linha = texto.substr(pos, fim - pos);
        if (linha.size() > chave.size() && linha.compare(0, chave.size(), chave) == 0 && linha[chave.size()] == ':') {
            std::uint64_t v = 0;
            Campos c(linha.substr(chave.size() + 1));
            if (c.proximo(v)) return v;
            return std::nullopt;
        }
        pos = fim + 1;
    }
    return std::nullopt;
}

std::string_view nome_base(std::string_view caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
}

// /proc itself, kept open: the pids are its numeric entries, and every
// per-process file is opened relative to it.
class PastaProc {
public:
    PastaProc() : fd_(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~PastaProc() {
        if (fd_ >= 0) ::close(fd_);
    }
    PastaProc(const PastaProc&) = delete;
    PastaProc& operator=(const PastaProc&) = delete;

    int fd() const { return fd_; }

    std::vector<std::uint32_t> pids() {
        if (fd_ < 0) falhar(ENOENT, "/proc");
        std::vector<std::uint32_t> ids;
        ids.reserve(ultimo_total_ + 64);
        std::lock_guard trava(mutex_);  // one position in the folder for all readers
        if (::lseek(fd_, 0, SEEK_SET) < 0) falhar(errno, "/proc");
        alignas(dirent64) char buffer[32768];
        for (;;) {
            const ssize_t n = ::getdents64(fd_, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                falhar(errno, "/proc");
            }
            if (n == 0) break;
            for (ssize_t pos = 0; pos < n;) {
                const auto* e = reinterpret_cast<const dirent64*>(buffer + pos);
                pos += e->d_reclen;
                std::uint32_t pid = 0;
                const char* nome = e->d_name;
                const char* fim = nome + std::strlen(nome);
                auto [p, erro] = std::from_chars(nome, fim, pid);
                if (erro == std::errc{} && p == fim && nome != fim) ids.push_back(pid);
            }
        }
        ultimo_total_ = ids.size();
        return ids;
    }

private:
    int fd_;
    std::mutex mutex_;
    size_t ultimo_total_ = 512;
};

// What /proc/<pid>/stat tells in one read.
struct Stat {
    std::string nome;
    char estado = '?';
    std::uint64_t flags = 0, utime = 0, stime = 0, inicio = 0, rss = 0;
};

constexpr std::uint64_t PF_KTHREAD = 0x00200000;

bool ler_stat(int proc, std::uint32_t pid, Stat& st, std::string& buffer) {
    char caminho[32];
    std::snprintf(caminho, sizeof caminho, "%u/stat", pid);
    if (!ler_em(proc, caminho, buffer)) return false;
    // The name sits between the first "(" and the last ")": it may hold either.
    const size_t abre = buffer.find('(');
    const size_t fecha = buffer.rfind(')');
    if (abre == std::string::npos || fecha == std::string::npos || fecha < abre) return false;
    st.nome.assign(buffer, abre + 1, fecha - abre - 1);
    const size_t e = buffer.find_first_not_of(' ', fecha + 1);
    st.estado = e == std::string::npos ? '?' : buffer[e];
    // Fields counted from 1 as proc(5) numbers them; the state is field 3.
    Campos c(std::string_view(buffer).substr(fecha + 1));
    std::uint64_t v = 0;
    for (int campo = 3; campo <= 24 && c.proximo(v); ++campo) {
        switch (campo) {
            case 9: st.flags = v; break;
            case 14: st.utime = v; break;
            case 15: st.stime = v; break;
            case 22: st.inicio = v; break;
            case 24: st.rss = v; break;
            default: break;
        }
    }
    return true;
}

// The kernel keeps only the first 15 bytes of a program's name; a cut name is
// completed from the command line or the executable, as the user knows it.
constexpr size_t NOME_CORTADO = 15;

bool completa(std::string_view candidato, std::string& nome) {
    if (candidato.size() <= nome.size() || candidato.compare(0, nome.size(), nome) != 0) return false;
    nome.assign(candidato);
    return true;
}

void completar_nome(int proc, std::uint32_t pid, Stat& st, std::string& buffer) {
    // Kernel threads have neither: their names are whole as they are.
    if (st.nome.size() < NOME_CORTADO || (st.flags & PF_KTHREAD)) return;
    char caminho[40];
    std::snprintf(caminho, sizeof caminho, "%u/exe", pid);
    char alvo[4096];
    if (const ssize_t n = ::readlinkat(proc, caminho, alvo, sizeof alvo); n > 0) {
        std::string_view exe(alvo, static_cast<size_t>(n));
        constexpr std::string_view apagado = " (deleted)";
        if (exe.size() > apagado.size() && exe.substr(exe.size() - apagado.size()) == apagado)
            exe.remove_suffix(apagado.size());
        if (completa(nome_base(exe), st.nome)) return;
    }
    // Another user's executable may not be readable; its command line always is.
    std::snprintf(caminho, sizeof caminho, "%u/cmdline", pid);
    if (ler_em(proc, caminho, buffer) && !buffer.empty()) completa(nome_base(std::string_view(buffer.c_str())), st.nome);
}

// One socket of a /proc/net table: its inode and its remote address.
struct SoqueteProc {
    std::uint64_t inode = 0;
    std::string remoto;
};

// "0100007F:0035" (IPv4) or 32 hex digits and a port (IPv6): the kernel
// prints each 32-bit word of the address as a number of this machine's byte
// order, so copying the words back gives the address's bytes. Empty when the
// port is 0: a socket without a peer.
std::string endereco_proc(std::string_view campo, bool ipv6) {
    const size_t dois_pontos = campo.find(':');
    if (dois_pontos == std::string_view::npos) return {};
    unsigned porta = 0;
    const auto texto_porta = campo.substr(dois_pontos + 1);
    std::from_chars(texto_porta.data(), texto_porta.data() + texto_porta.size(), porta, 16);
    if (porta == 0) return {};
    const auto hex = campo.substr(0, dois_pontos);
    const size_t palavras = ipv6 ? 4 : 1;
    if (hex.size() != palavras * 8) return {};
    unsigned char bytes[16];
    for (size_t i = 0; i < palavras; ++i) {
        std::uint32_t palavra = 0;
        std::from_chars(hex.data() + i * 8, hex.data() + i * 8 + 8, palavra, 16);
        std::memcpy(bytes + i * 4, &palavra, 4);
    }
    char texto[INET6_ADDRSTRLEN];
    if (!::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, texto, sizeof texto)) return {};
    return texto;
}

// The sockets of one /proc/net table; false when the table cannot be read
// (tcp6 and udp6 are missing where IPv6 is off).
bool ler_tabela_soquetes(const char* caminho, bool ipv6, std::vector<SoqueteProc>& soquetes) {
    std::string texto;
    if (!ler(caminho, texto)) return false;
    size_t pos = texto.find('\n');  // the column titles
    while (pos != std::string::npos && pos + 1 < texto.size()) {
        const size_t fim = std::min(texto.find('\n', pos + 1), texto.size());
        std::string_view linha(texto.data() + pos + 1, fim - pos - 1);
        pos = fim;
        // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
        std::string_view campos[10];
        size_t n = 0;
        while (n < 10) {
            const size_t i = linha.find_first_not_of(' ');
            if (i == std::string_view::npos) break;
            linha.remove_prefix(i);
            const size_t j = std::min(linha.find(' '), linha.size());
            campos[n++] = linha.substr(0, j);
            linha.remove_prefix(j);
        }
        if (n < 10) continue;
        SoqueteProc s;
        std::from_chars(campos[9].data(), campos[9].data() + campos[9].size(), s.inode);
        s.remoto = endereco_proc(campos[2], ipv6);
        soquetes.push_back(std::move(s));
    }
    return true;
}

double agora_monotonico() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class SistemaLinux : public Sistema {
public:
    SistemaLinux() : hz_(static_cast<double>(::sysconf(_SC_CLK_TCK))), pagina_(::sysconf(_SC_PAGESIZE)) {
        if (hz_ <= 0) hz_ = 100;
    }

    TemposCpu tempos_cpu() override {
        const std::string s = stat_.ler();
        if (s.compare(0, 4, "cpu ") != 0) throw ErroSistema(EIO, "/proc/stat sem a linha cpu");
        // user nice system idle iowait irq softirq steal guest guest_nice; the
        // guest times are already inside user and nice.
        std::uint64_t v[10] = {};
        Campos c(std::string_view(s).substr(4, s.find('\n') - 4));
        for (auto& x : v)
            if (!c.proximo(x)) break;
        const std::uint64_t total = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
        return TemposCpu{static_cast<double>(v[3] + v[4]) / hz_, static_cast<double>(total) / hz_};
    }

    double carga_cpu() override {
        return carga_.medir([this] { return tempos_cpu(); });
    }

    Memoria memoria() override {
        const std::string s = meminfo_.ler();
        const auto total = valor_de(s, "MemTotal");
        if (!total) throw ErroSistema(EIO, "/proc/meminfo sem MemTotal");
        auto disponivel = valor_de(s, "MemAvailable");
        if (!disponivel)  // kernels before 3.14
            disponivel = valor_de(s, "MemFree").value_or(0) + valor_de(s, "Buffers").value_or(0) +
                         valor_de(s, "Cached").value_or(0);
        Memoria m;
        m.total = *total * 1024;
        m.disponivel = std::min(*disponivel * 1024, m.total);
        m.usada = m.total - m.disponivel;
        m.percentual = m.total ? arredondar1(100.0 * static_cast<double>(m.usada) / static_cast<double>(m.total)) : 0.0;
        return m;
    }

    UsoDisco uso_disco(const std::string& caminho) override {
        struct statvfs st {};
        if (::statvfs(caminho.c_str(), &st) != 0) falhar(errno, caminho);
        const std::uint64_t bloco = st.f_frsize ? st.f_frsize : st.f_bsize;
        UsoDisco u;
        u.total = st.f_blocks * bloco;
        u.livre = st.f_bavail * bloco;
        u.usado = (st.f_blocks - st.f_bfree) * bloco;
        // Against what the user may fill: the blocks kept for root do not count.
        const std::uint64_t util = u.usado + u.livre;
        u.percentual = util ? arredondar1(100.0 * static_cast<double>(u.usado) / static_cast<double>(util)) : 0.0;
        return u;
    }

    std::vector<Particao> particoes() override {
        std::string texto;
        if (!ler("/proc/filesystems", texto)) falhar(errno, "/proc/filesystems");
        // File systems that need a device: the ones not marked "nodev".
        std::set<std::string, std::less<>> de_dispositivo = {"zfs"};
        for (const auto& linha : linhas(texto))
            if (!linha.starts_with("nodev")) de_dispositivo.insert(aparar_brancos(linha));
        if (!ler("/proc/self/mounts", texto)) falhar(errno, "/proc/self/mounts");
        std::vector<Particao> lista;
        for (const auto& linha : linhas(texto)) {
            const auto c = palavras(linha);
            if (c.size() < 4 || c[0].empty() || c[0] == "none" || !de_dispositivo.contains(c[2])) continue;
            lista.push_back({desescapar(c[0]), desescapar(c[1]), c[2], c[3]});
        }
        return lista;
    }

    std::vector<std::pair<std::string, ContadoresDisco>> contadores_discos() override {
        std::string texto;
        if (!ler("/proc/diskstats", texto)) falhar(errno, "/proc/diskstats");
        constexpr std::uint64_t SETOR = 512;  // the kernel counts in 512-byte sectors whatever the disk's own
        std::vector<std::pair<std::string, ContadoresDisco>> discos;
        for (const auto& linha : linhas(texto)) {
            const auto c = palavras(linha);
            if (c.size() < 10) continue;
            // Whole disks backed by a device; partitions, loops and mapped volumes are left out.
            std::string nome = c[2];
            std::string em_sys = nome;
            std::replace(em_sys.begin(), em_sys.end(), '/', '!');
            if (::access(("/sys/block/" + em_sys + "/device").c_str(), F_OK) != 0) continue;
            std::uint64_t setores_lidos = 0, setores_escritos = 0;
            std::from_chars(c[5].data(), c[5].data() + c[5].size(), setores_lidos);
            std::from_chars(c[9].data(), c[9].data() + c[9].size(), setores_escritos);
            discos.emplace_back(std::move(nome), ContadoresDisco{setores_lidos * SETOR, setores_escritos * SETOR});
        }
        return discos;
    }

    ContadoresRede contadores_rede() override {
        const std::string s = net_dev_.ler();
        ContadoresRede r;
        size_t pos = 0;
        while (pos < s.size()) {
            const size_t fim = std::min(s.find('\n', pos), s.size());
            const std::string_view linha(s.data() + pos, fim - pos);
            pos = fim + 1;
            const size_t dois_pontos = linha.find(':');
            if (dois_pontos == std::string_view::npos) continue;  // the two heading lines
            Campos c(linha.substr(dois_pontos + 1));
            std::uint64_t v[9] = {};
            for (auto& x : v)
                if (!c.proximo(x)) break;
            r.recebidos += v[0];
            r.enviados += v[8];
        }
        return r;
    }

    std::vector<std::uint32_t> pids() override {
        return proc_.pids();
    }

    double hora_boot() override {
        std::call_once(boot_lido_, [this] {
            const std::string s = stat_.ler();
            const size_t p = s.find("\nbtime ");
            if (p == std::string::npos) throw ErroSistema(EIO, "/proc/stat sem btime");
            std::uint64_t v = 0;
            Campos(std::string_view(s).substr(p + 7)).proximo(v);
            boot_ = static_cast<double>(v);
        });
        return boot_;
    }

    std::optional<Bateria> bateria() override {
        std::optional<Bateria> achada;
        std::string status;
        std::optional<bool> rede_eletrica;
        for (const auto& [pasta, e_bateria] : fontes_energia()) {
            if (!e_bateria) {
                const std::string online = ler_linha(pasta + "online");
                if (!online.empty()) rede_eletrica = rede_eletrica.value_or(false) || online == "1";
                continue;
            }
            if (achada) continue;
            // Captured by name: clang before 16 cannot capture a structured binding.
            auto numero = [&, &pasta = pasta](const char* arquivo) -> std::optional<double> {
                const std::string t = ler_linha(pasta + arquivo);
                double v = 0;
                auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
                if (t.empty() || erro != std::errc{}) return std::nullopt;
                return v;
            };
            std::optional<double> pct;
            if (auto agora = numero("energy_now"), cheio = numero("energy_full"); agora && cheio && *cheio > 0)
                pct = 100.0 * *agora / *cheio;
            else if (auto agora = numero("charge_now"), cheio = numero("charge_full"); agora && cheio && *cheio > 0)
                pct = 100.0 * *agora / *cheio;
            else
                pct = numero("capacity");
            if (!pct) continue;
            achada = Bateria{std::clamp(*pct, 0.0, 100.0), std::nullopt};
            status = ler_linha(pasta + "status");
        }
        if (!achada) return std::nullopt;
        if (rede_eletrica)
            achada->na_tomada = rede_eletrica;
        else if (status == "Discharging")
            achada->na_tomada = false;
        else if (status == "Charging" || status == "Full")
            achada->na_tomada = true;
        return achada;
    }

    std::optional<int> nucleos_logicos() override {
        const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n < 1) return std::nullopt;
        return static_cast<int>(n);
    }

    std::optional<int> nucleos_fisicos() override {
        // Each core lists its logical processors once in the topology files.
        std::set<std::string> nucleos;
        for (const char* arquivo : {"core_cpus_list", "thread_siblings_list"}) {
            for (int cpu = 0;; ++cpu) {
                const std::string lista =
                    ler_linha("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/" + arquivo);
                if (lista.empty()) break;
                nucleos.insert(lista);
            }
            if (!nucleos.empty()) return static_cast<int>(nucleos.size());
        }
        std::string info;
        if (!ler("/proc/cpuinfo", info)) return std::nullopt;
        std::set<std::pair<std::uint64_t, std::uint64_t>> pares;
        std::uint64_t fisico = 0;
        size_t pos = 0;
        while (pos < info.size()) {
            const size_t fim = std::min(info.find('\n', pos), info.size());
            const std::string linha = info.substr(pos, fim - pos);
            pos = fim + 1;
            if (auto v = valor_de(linha, "physical id\t")) fisico = *v;
            if (auto v = valor_de(linha, "core id\t\t")) pares.emplace(fisico, *v);
        }
        if (pares.empty()) return std::nullopt;
        return static_cast<int>(pares.size());
    }

    std::string nome_host() override {
        char nome[256] = {};
        if (::gethostname(nome, sizeof nome - 1) != 0) falhar(errno, "gethostname");
        return nome;
    }

    std::string processador() override {
        std::string info;
        if (!ler("/proc/cpuinfo", info)) return {};
        // x86 says "model name"; some ARM and MIPS kernels name it otherwise.
        for (std::string_view chave : {"model name", "Hardware", "cpu model"}) {
            size_t pos = 0;
            while (pos < info.size()) {
                const size_t fim = std::min(info.find('\n', pos), info.size());
                std::string_view linha(info.data() + pos, fim - pos);
                pos = fim + 1;
                if (linha.compare(0, chave.size(), chave) != 0) continue;
                const size_t dois_pontos = linha.find(':');
                if (dois_pontos == std::string_view::npos ||
                    linha.substr(chave.size(), dois_pontos - chave.size()).find_first_not_of(" \t") !=
                        std::string_view::npos)
                    continue;
                linha.remove_prefix(dois_pontos + 1);
                const size_t ini = linha.find_first_not_of(" \t");
                if (ini == std::string_view::npos) continue;
                linha.remove_prefix(ini);
                return std::string(linha.substr(0, linha.find_last_not_of(" \t") + 1));
            }
        }
        return {};
    }

    std::string tipo_maquina() override {
        struct utsname u {};
        if (::uname(&u) != 0) return {};
        return u.machine;
    }

    std::string descricao_so() override {
        struct utsname u {};
        std::string nucleo;
        if (::uname(&u) == 0) nucleo = std::string(u.sysname) + " " + u.release;
        std::string os;
        if (!ler("/etc/os-release", os)) ler("/usr/lib/os-release", os);
        std::string nome;
        if (const size_t p = os.find("PRETTY_NAME="); p != std::string::npos && (p == 0 || os[p - 1] == '\n')) {
            const size_t fim = std::min(os.find('\n', p), os.size());
            nome = os.substr(p + 12, fim - p - 12);
            if (nome.size() >= 2 && (nome.front() == '"' || nome.front() == '\'') && nome.back() == nome.front())
                nome = nome.substr(1, nome.size() - 2);
        }
        if (nome.empty()) return nucleo;
        return nucleo.empty() ? nome : nome + " (" + nucleo + ")";
    }

    std::vector<LeituraProcesso> processos() override {
        std::vector<LeituraProcesso> lista;
        lista.reserve(512);
        CpuPorProcesso::Passada passada(cpu_processos_, agora_monotonico());
        cada_processo([&](std::uint32_t pid, Stat& st) {
            const double cpu = passada.medir(pid, static_cast<std::int64_t>(st.inicio),
                                             static_cast<double>(st.utime + st.stime) / hz_);
            lista.push_back(LeituraProcesso{pid, std::move(st.nome), st.rss * static_cast<std::uint64_t>(pagina_), cpu});
        });
        passada.concluir();
        return lista;
    }

    std::vector<NomeProcesso> nomes_processos() override {
        std::vector<NomeProcesso> lista;
        lista.reserve(512);
        cada_processo([&](std::uint32_t pid, Stat& st) { lista.push_back(NomeProcesso{pid, std::move(st.nome)}); });
        return lista;
    }

    bool sinalizar(std::uint32_t pid, Sinal sinal) override {
        if (pid == 0) return false;  // kill(0) would signal our own group
        return ::kill(static_cast<pid_t>(pid), sinal == Sinal::matar ? SIGKILL : SIGTERM) == 0;
    }

    std::vector<std::uint32_t> esperar(const std::vector<std::uint32_t>& alvos,
                                       std::chrono::milliseconds tempo) override {
        using namespace std::chrono;
        const auto limite = steady_clock::now() + tempo;
        std::vector<std::uint32_t> vivos = alvos;
        std::string buffer;
        Stat st;
        auto pausa = microseconds(500);
        for (;;) {
            // A zombie has ended: only its parent's bookkeeping is left.
            std::erase_if(vivos, [&](std::uint32_t pid) {
                return !ler_stat(proc_.fd(), pid, st, buffer) || st.estado == 'Z' || st.estado == 'X';
            });
            const auto agora = steady_clock::now();
            if (vivos.empty() || agora >= limite) return vivos;
            std::this_thread::sleep_for(std::min<steady_clock::duration>(pausa, limite - agora));
            pausa = std::min<microseconds>(pausa * 2, milliseconds(40));
        }
    }

    bool aparar_memoria(std::uint32_t) override { return false; }

    // Display modes are asked of Windows only; the services answer without them here.
    std::optional<ModoTela> modo_tela() override { return std::nullopt; }
    std::vector<ModoTela> modos_tela() override { return {}; }

    std::vector<ConexaoRede> conexoes() override {
        std::vector<SoqueteProc> soquetes;
        bool alguma = false;
        for (const auto& [caminho, ipv6] : {std::pair{"/proc/net/tcp", false}, std::pair{"/proc/net/tcp6", true},
                                             std::pair{"/proc/net/udp", false}, std::pair{"/proc/net/udp6", true}})
            alguma = ler_tabela_soquetes(caminho, ipv6, soquetes) || alguma;
        if (!alguma) falhar(errno ? errno : ENOENT, "/proc/net/tcp");

        // Owners: the processes whose descriptors point at "socket:[inode]".
        // Other users' descriptors are closed to us; their sockets stay without an owner.
        std::unordered_map<std::uint64_t, std::uint32_t> dono;
        for (const auto& s : soquetes) dono.emplace(s.inode, 0);
        for (const auto pid : proc_.pids()) {
            char caminho[40];
            std::snprintf(caminho, sizeof caminho, "%u/fd", pid);
            const int fd = ::openat(proc_.fd(), caminho, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;
            DIR* d = ::fdopendir(fd);
            if (!d) {
                ::close(fd);
                continue;
            }
            while (const dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                char alvo[64];
                const ssize_t n = ::readlinkat(fd, e->d_name, alvo, sizeof alvo - 1);
                constexpr std::string_view prefixo = "socket:[";
                if (n <= static_cast<ssize_t>(prefixo.size()) || std::string_view(alvo, prefixo.size()) != prefixo)
                    continue;
                std::uint64_t inode = 0;
                std::from_chars(alvo + prefixo.size(), alvo + n, inode);
                if (auto it = dono.find(inode); it != dono.end() && it->second == 0) it->second = pid;
            }
            ::closedir(d);
        }
        std::vector<ConexaoRede> lista;
        lista.reserve(soquetes.size());
        for (auto& s : soquetes) lista.push_back(ConexaoRede{s.inode ? dono[s.inode] : 0, std::move(s.remoto)});
        return lista;
    }

    std::vector<std::optional<ProcessoIo>> ler_io(const std::vector<std::uint32_t>& pids) override {
        std::vector<std::optional<ProcessoIo>> lista;
        std::string buffer, extra;
        Stat st;
        for (const auto pid : pids) {
            if (!ler_stat(proc_.fd(), pid, st, buffer)) {
                lista.emplace_back();
                continue;
            }
            completar_nome(proc_.fd(), pid, st, extra);
            ProcessoIo p{std::move(st.nome), std::nullopt};
            char caminho[32];
            std::snprintf(caminho, sizeof caminho, "%u/io", pid);
            if (ler_em(proc_.fd(), caminho, buffer)) {
                // rchar and wchar count every read and write, sockets included,
                // as Windows counts its transfers; read_bytes is the disk only.
                p.io = ContadoresIo{valor_de(buffer, "rchar").value_or(0), valor_de(buffer, "wchar").value_or(0), 0};
            } else if (errno == EACCES || errno == EPERM) {
                lista.emplace_back();  // another user's process
                continue;
            }
            lista.emplace_back(std::move(p));
        }
        return lista;
    }

    std::vector<LeituraProcesso> memorias() override {
        std::vector<LeituraProcesso> lista;
        lista.reserve(512);
        cada_processo([&](std::uint32_t pid, Stat& st) {
            lista.push_back(LeituraProcesso{pid, std::move(st.nome), st.rss * static_cast<std::uint64_t>(pagina_), 0});
        });
        return lista;
    }

    bool elevar_prioridade(std::uint32_t pid) override {
        if (pid == 0) return false;  // 0 would mean this very process
        return ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), -5) == 0;
    }

private:
    // Calls `f(pid, stat)` for every process, its name completed; processes
    // that end while being read are passed over.
    template <typename F>
    void cada_processo(F&& f) {
        std::string buffer, extra;
        Stat st;
        for (const auto pid : proc_.pids()) {
            if (!ler_stat(proc_.fd(), pid, st, buffer)) continue;
            completar_nome(proc_.fd(), pid, st, extra);
            f(pid, st);
        }
    }

    // The folders of the PC's batteries (true) and mains adapters (false).
    // Listing sysfs costs more than the rest of a live sample, and these
    // come and go seldom: the listing is kept for a few seconds.
    std::vector<std::pair<std::string, bool>> fontes_energia() {
        using namespace std::chrono;
        std::lock_guard trava(mutex_fontes_);
        const auto agora = steady_clock::now();
        if (fontes_lidas_ && agora - *fontes_lidas_ < seconds(5)) return fontes_;
        fontes_.clear();
        const std::string base = "/sys/class/power_supply/";
        if (DIR* d = ::opendir(base.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                if (e->d_name[0] == '.') continue;
                const std::string pasta = base + e->d_name + "/";
                const std::string tipo = ler_linha(pasta + "type");
                // Batteries of a mouse or a headset say "Device"; only the PC's own counts.
                if (tipo == "Mains")
                    fontes_.emplace_back(pasta, false);
                else if (tipo == "Battery" && ler_linha(pasta + "scope") != "Device")
                    fontes_.emplace_back(pasta, true);
            }
            ::closedir(d);
        }
        std::sort(fontes_.begin(), fontes_.end());
        fontes_lidas_ = agora;
        return fontes_;
    }

    std::mutex mutex_fontes_;
    std::vector<std::pair<std::string, bool>> fontes_;
    std::optional<std::chrono::steady_clock::time_point> fontes_lidas_;

    double hz_;
    long pagina_;
    PastaProc proc_;
    ArquivoVivo stat_{"/proc/stat"};
    ArquivoVivo meminfo_{"/proc/meminfo"};
    ArquivoVivo net_dev_{"/proc/net/dev"};
    CargaCpu carga_;
    CpuPorProcesso cpu_processos_;
    std::once_flag boot_lido_;
    double boot_ = 0;
};

}  // namespace

Sistema& nativo::sistema() {
    static SistemaLinux s;
    return s;
}

}  // namespace plataforma
