// Secrets on Linux: AES-256-GCM under a random key of 32 bytes kept in a file
// that only the user can read. What stands in for the Windows data protection
// API: anyone who can read the user's files can read the secret, but a copied
// settings file alone reveals nothing.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "plataforma/cofre.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/linux/falha.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {

constexpr const char* ARQUIVO_CHAVE = "cofre.chave";
constexpr std::size_t TAM_CHAVE = 32;
constexpr std::size_t TAM_IV = 12;
constexpr std::size_t TAM_ETIQUETA = 16;
constexpr unsigned char VERSAO = 1;

using Chave = std::array<unsigned char, TAM_CHAVE>;

[[noreturn]] void falhar_cripto(const char* etapa) { throw ErroSistema(EIO, std::string("cofre: falha em ") + etapa); }

struct FechaFd {
    int fd;
    ~FechaFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The key when the file holds exactly one, belongs to this user and is closed
// to everyone else; nullopt otherwise.
std::optional<Chave> ler_chave(const std::filesystem::path& arquivo) {
    FechaFd f{::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (f.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0 ||
        st.st_size != static_cast<off_t>(TAM_CHAVE))
        return std::nullopt;
    Chave chave{};
    std::size_t lidos = 0;
    while (lidos < chave.size()) {
        const ssize_t n = ::read(f.fd, chave.data() + lidos, chave.size() - lidos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        lidos += static_cast<std::size_t>(n);
    }
    return chave;
}

// A new random key, written to a file of mode 0600 and moved into place.
// `substituir` replaces an unusable file; otherwise a key that another writer
// put there first wins.
Chave criar_chave(const std::filesystem::path& arquivo, bool substituir) {
    Chave chave{};
    if (RAND_bytes(chave.data(), static_cast<int>(chave.size())) != 1) falhar_cripto("RAND_bytes");
    std::array<unsigned char, 8> sorteio{};
    if (RAND_bytes(sorteio.data(), static_cast<int>(sorteio.size())) != 1) falhar_cripto("RAND_bytes");
    std::string sufixo = ".";
    for (unsigned char b : sorteio) {
        sufixo += "0123456789abcdef"[b >> 4];
        sufixo += "0123456789abcdef"[b & 15];
    }
    std::filesystem::path temporario = arquivo;
    temporario += sufixo + ".tmp";
    {
        FechaFd f{::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (f.fd < 0) falhar(errno, temporario.string());
        std::size_t escritos = 0;
        while (escritos < chave.size()) {
            const ssize_t n = ::write(f.fd, chave.data() + escritos, chave.size() - escritos);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int e = errno;
                ::unlink(temporario.c_str());
                falhar(e, temporario.string());
            }
            escritos += static_cast<std::size_t>(n);
        }
        if (::fsync(f.fd) != 0) {
            const int e = errno;
            ::unlink(temporario.c_str());
            falhar(e, temporario.string());
        }
    }
    if (substituir) {
        if (std::rename(temporario.c_str(), arquivo.c_str()) != 0) {
            const int e = errno;
            ::unlink(temporario.c_str());
            falhar(e, arquivo.string());
        }
        return chave;
    }
    const int r = ::link(temporario.c_str(), arquivo.c_str());
    const int e = errno;
    ::unlink(temporario.c_str());
    if (r == 0) return chave;
    if (e == EEXIST)
        if (auto existente = ler_chave(arquivo)) return *existente;
    falhar(e, arquivo.string());
}

struct LiberaCtx {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, LiberaCtx>;

class CofreLinux : public Cofre {
public:
    std::string proteger(std::string_view segredo, const std::filesystem::path& pasta) override {
        const Chave chave = obter_chave(pasta);
        std::string r(1 + TAM_IV + segredo.size() + TAM_ETIQUETA, '\0');
        auto* saida = reinterpret_cast<unsigned char*>(r.data());
        saida[0] = VERSAO;
        unsigned char* iv = saida + 1;
        if (RAND_bytes(iv, TAM_IV) != 1) falhar_cripto("RAND_bytes");
        Ctx ctx(EVP_CIPHER_CTX_new());
        int n = 0;
        if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave.data(), iv) != 1 ||
            EVP_EncryptUpdate(ctx.get(), iv + TAM_IV, &n, reinterpret_cast<const unsigned char*>(segredo.data()),
                              static_cast<int>(segredo.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), iv + TAM_IV + n, &n) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAM_ETIQUETA, iv + TAM_IV + segredo.size()) != 1)
            falhar_cripto("AES-GCM");
        return r;
    }

    std::optional<std::string> desproteger(std::string_view protegido, const std::filesystem::path& pasta) override {
        if (protegido.size() < 1 + TAM_IV + TAM_ETIQUETA || static_cast<unsigned char>(protegido[0]) != VERSAO)
            return std::nullopt;
        const auto chave = ler_chave(pasta / ARQUIVO_CHAVE);
        if (!chave) return std::nullopt;
        const auto* dados = reinterpret_cast<const unsigned char*>(protegido.data());
        const unsigned char* iv = dados + 1;
        const unsigned char* cifrado = iv + TAM_IV;
        const std::size_t tamanho = protegido.size() - 1 - TAM_IV - TAM_ETIQUETA;
        std::array<unsigned char, TAM_ETIQUETA> etiqueta{};
        std::memcpy(etiqueta.data(), cifrado + tamanho, TAM_ETIQUETA);
        std::string r(tamanho, '\0');
        auto* saida = reinterpret_cast<unsigned char*>(r.data());
        Ctx ctx(EVP_CIPHER_CTX_new());
        int n = 0;
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, chave->data(), iv) != 1 ||
            EVP_DecryptUpdate(ctx.get(), saida, &n, cifrado, static_cast<int>(tamanho)) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAM_ETIQUETA, etiqueta.data()) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), saida + n, &n) != 1)
            return std::nullopt;  // wrong key or altered data: the tag does not match
        return r;
    }

private:
    Chave obter_chave(const std::filesystem::path& pasta) {
        // One creator at a time within the process; link() settles races with others.
        std::lock_guard trava(mutex_);
        std::error_code ec;
        // Told like every other failure here, not in the library's English.
        if (std::filesystem::create_directories(pasta, ec); ec) falhar(ec.value(), pasta.string());
        const auto arquivo = pasta / ARQUIVO_CHAVE;
        if (auto chave = ler_chave(arquivo)) return *chave;
        return criar_chave(arquivo, std::filesystem::exists(std::filesystem::symlink_status(arquivo, ec)));
    }

    std::mutex mutex_;
};

}  // namespace

Cofre& nativo::cofre() {
    static CofreLinux c;
    return c;
}

}  // namespace plataforma
