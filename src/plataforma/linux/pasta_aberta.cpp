// Folders held by a descriptor; every step inside is relative to it, and no
// link is followed (O_NOFOLLOW, unlinkat).
#include "plataforma/pasta_aberta.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plataforma {

namespace {

class PastaLinux : public PastaAberta {
public:
    // `da_arvore`: one that the walk empties, not one it only goes through.
    PastaLinux(int fd, bool da_arvore) : fd_(fd), da_arvore_(da_arvore) {}
    PastaLinux(const PastaLinux&) = delete;
    PastaLinux& operator=(const PastaLinux&) = delete;
    ~PastaLinux() override {
        // The walk is done with it: put back on a folder that stays, and
        // harmless on one that went.
        if (modo_antes_) fchmod(fd_, *modo_antes_);
        close(fd_);
    }

    std::optional<std::vector<std::string>> nomes() override {
        const int copia = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (copia < 0) return std::nullopt;
        DIR* d = fdopendir(copia);
        if (!d) {
            close(copia);
            return std::nullopt;
        }
        rewinddir(d);  // the copy shares the position of any earlier reading
        std::vector<std::string> r;
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) r.emplace_back(e->d_name);
        closedir(d);
        return r;
    }

    std::unique_ptr<PastaAberta> abrir(const std::string& nome) override { return abrir_entrada(nome, true); }

    std::unique_ptr<PastaAberta> abrir_intacta(const std::string& nome) override {
        return abrir_entrada(nome, false);
    }

    bool remover(const std::string& nome) override { return desligar(nome, 0); }

    bool remover_pasta(const std::string& nome, PastaAberta&) override {
        // Whatever stands at the name now: a link is refused, and another
        // folder goes only when empty.
        return desligar(nome, AT_REMOVEDIR);
    }

private:
    std::unique_ptr<PastaAberta> abrir_entrada(const std::string& nome, bool da_arvore) {
        // A link, to a folder or not, fails to open so.
        auto abrir_nela = [&] { return openat(fd_, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); };
        int fd = abrir_nela();
        // One that cannot be searched keeps even its folders from being opened.
        if (fd < 0 && errno == EACCES && liberar()) fd = abrir_nela();
        if (fd < 0) return nullptr;
        return std::make_unique<PastaLinux>(fd, da_arvore);
    }

    bool desligar(const std::string& nome, int flags) {
        if (unlinkat(fd_, nome.c_str(), flags) == 0) return true;
        return errno == EACCES && liberar() && unlinkat(fd_, nome.c_str(), flags) == 0;
    }

    // A folder that keeps its entries by its mode (read-only, or not
    // searchable), when it is one of the tree, gets its owner's write and
    // search permission, through the descriptor held; false when it is not
    // one, or has them already. Only until it is closed: then it has its own
    // again.
    bool liberar() {
        constexpr mode_t PRECISA = S_IWUSR | S_IXUSR;
        struct stat st;
        if (!da_arvore_ || fstat(fd_, &st) != 0 || (st.st_mode & PRECISA) == PRECISA ||
            fchmod(fd_, (st.st_mode & 07777) | PRECISA) != 0)
            return false;
        if (!modo_antes_) modo_antes_ = st.st_mode & 07777;
        return true;
    }

    int fd_;
    bool da_arvore_;
    std::optional<mode_t> modo_antes_;  // its own, where changed to let entries go
};

}  // namespace

std::unique_ptr<PastaAberta> abrir_pasta(const std::filesystem::path& caminho) {
    const int fd = open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PastaLinux>(fd, false);
}

}  // namespace plataforma
