#include "backend/limpeza.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "backend/comando.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/perfil_navegador.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/shell.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace fs = std::filesystem;

namespace {

plataforma::Ambiente& ambiente() { return *plataforma::atual().ambiente; }

std::optional<std::string> variavel(const std::string& nome) {
    auto valor = ambiente().variavel(nome);
    if (!valor || valor->empty()) return std::nullopt;
    return valor;
}

// One spelling per folder: absolute, links and dot segments resolved, no
// trailing separator and, on Windows, without regard to case.
std::string chave_pasta(const fs::path& pasta) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(pasta, ec);
    if (ec) p = pasta.lexically_normal();
    std::string texto = plataforma::utf8(p.make_preferred());
    while (texto.size() > 1 && (texto.back() == '/' || texto.back() == '\\') &&
           texto != plataforma::utf8(p.root_path()))
        texto.pop_back();
    return WINDOWS() ? minusculas_unicode(texto) : texto;
}

bool e_raiz(const fs::path& pasta) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(pasta, ec);
    return !ec && p.relative_path().empty();
}

// Folders whose content is never temporary: the user's profile, the Windows
// folder and the Program Files folders (as this system names them).
std::vector<std::string> pastas_protegidas() {
    std::vector<std::string> chaves;
    auto juntar = [&](const fs::path& p) {
        if (!p.empty() && p.is_absolute()) chaves.push_back(chave_pasta(p));
    };
    juntar(ambiente().pasta_pessoal());
    for (const char* nome : {"USERPROFILE", "SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        if (auto v = variavel(nome)) juntar(plataforma::caminho(*v));
    if (WINDOWS())
        for (const char* padrao : {"C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)"})
            juntar(plataforma::caminho(padrao));
    return chaves;
}

// `pasta` is `protegida` or holds it somewhere below.
bool contem(const std::string& pasta, const std::string& protegida) {
    if (!protegida.starts_with(pasta)) return false;
    if (protegida.size() == pasta.size()) return true;
    const char seguinte = protegida[pasta.size()];
    return seguinte == '/' || seguinte == '\\' || pasta.back() == '/' || pasta.back() == '\\';
}

// The window host's profile folder (see perfil_navegador.hpp): the page that
// is running keeps its data there, so it is neither measured nor cleaned,
// wherever below a temporary folder it lies.
bool perfil_da_janela(const fs::directory_entry& e) {
    const std::string nome = plataforma::utf8(e.path().filename());
    return WINDOWS() ? minusculas_unicode(nome) == minusculas_unicode(plataforma::perfil::PASTA_BASE)
                     : nome == plataforma::perfil::PASTA_BASE;
}

std::int64_t tamanho_arquivo(const fs::directory_entry& e) {
    std::error_code ec;
    const auto tamanho = e.file_size(ec);
    return ec ? 0 : static_cast<std::int64_t>(tamanho);
}

// A real folder (not a link or junction to one), tested without following links.
bool pasta_propria(const fs::directory_entry& e) {
    std::error_code ec;
    return fs::is_directory(e.symlink_status(ec)) && !ec && !ambiente().e_ligacao(e.path());
}

// The folder's entries, less the window host's profile.
std::optional<std::vector<fs::directory_entry>> listar(const fs::path& pasta) {
    std::error_code ec;
    fs::directory_iterator it(pasta, ec);
    if (ec) return std::nullopt;
    std::vector<fs::directory_entry> entradas;
    for (const fs::directory_iterator fim; it != fim; it.increment(ec)) {
        if (ec) break;
        if (!perfil_da_janela(*it)) entradas.push_back(*it);
    }
    return entradas;
}

std::int64_t somar(const fs::path& pasta) {
    const auto entradas = listar(pasta);
    if (!entradas) return 0;
    std::int64_t total = 0;
    for (const auto& e : *entradas) {
        std::error_code ec;
        if (pasta_propria(e))
            total += somar(e.path());
        else if (fs::is_regular_file(e.status(ec)) && !ec)  // a link to a file counts its target
            total += tamanho_arquivo(e);
    }
    return total;
}

// Deletes everything it can below `pasta`, then `pasta` itself if it ended
// empty. Errors leave the item and go on with the next.
void apagar_arvore(const fs::path& pasta) {
    if (const auto entradas = listar(pasta)) {
        for (const auto& e : *entradas) {
            std::error_code ec;
            if (pasta_propria(e))
                apagar_arvore(e.path());
            else
                fs::remove(e.path(), ec);
        }
    }
    std::error_code ec;
    fs::remove(pasta, ec);
}

}  // namespace

std::vector<std::string> pastas_temp() {
    std::vector<fs::path> candidatas;
    for (const char* nome : {"TEMP", "TMP"})
        if (auto v = variavel(nome)) candidatas.push_back(plataforma::caminho(*v));
    if (WINDOWS()) {
        candidatas.push_back(plataforma::caminho(variavel("SystemRoot").value_or("C:\\Windows")) / "Temp");
        // Without LOCALAPPDATA there is no shader cache to name: never resolve
        // it against the current folder.
        if (auto local = variavel("LOCALAPPDATA"); local && plataforma::caminho(*local).is_absolute())
            candidatas.push_back(plataforma::caminho(*local) / "D3DSCache");
    }

    const auto protegidas = pastas_protegidas();
    std::vector<std::string> pastas, vistas;
    for (const auto& p : candidatas) {
        std::error_code ec;
        if (!fs::is_directory(p, ec) || e_raiz(p)) continue;
        const std::string chave = chave_pasta(p);
        bool recusada = false;
        for (const auto& protegida : protegidas) recusada = recusada || contem(chave, protegida);
        for (const auto& vista : vistas) recusada = recusada || vista == chave;
        if (recusada) continue;
        vistas.push_back(chave);
        pastas.push_back(plataforma::utf8(p));
    }
    return pastas;
}

std::int64_t tamanho_pasta(const std::string& caminho) { return somar(plataforma::caminho(caminho)); }

std::int64_t limpar_pasta(const std::string& caminho) {
    const auto entradas = listar(plataforma::caminho(caminho));
    if (!entradas) return 0;
    std::int64_t liberado = 0;
    for (const auto& e : *entradas) {
        std::error_code ec;
        if (pasta_propria(e)) {
            const std::int64_t tamanho = somar(e.path());
            apagar_arvore(e.path());
            // Only a subfolder that went whole counts: what stayed may hold anything.
            if (!fs::exists(fs::symlink_status(e.path(), ec))) liberado += tamanho;
            continue;
        }
        // A file, or a link whose own size counts: its target is never touched.
        const auto tamanho = ambiente().tamanho_proprio(e.path());
        if (!tamanho) continue;
        if (fs::remove(e.path(), ec) && !ec) liberado += static_cast<std::int64_t>(*tamanho);
    }
    return liberado;
}

std::int64_t lixeira_tamanho() {
    if (!WINDOWS()) return 0;
    return plataforma::atual().shell->tamanho_lixeira();
}

Json analisar_limpeza() {
    Json temp = Json::array();
    std::int64_t total = 0;
    for (const auto& pasta : pastas_temp()) {
        const std::int64_t tamanho = tamanho_pasta(pasta);
        total += tamanho;
        temp.push_back({{"pasta", pasta}, {"tamanho", tamanho}});
    }
    return {{"temp", std::move(temp)}, {"temp_total", total}, {"lixeira", lixeira_tamanho()}};
}

Json limpar(bool temp, bool lixeira, bool dns) {
    Json r = {{"temp", 0}, {"lixeira", 0}, {"dns", false}};
    if (temp) {
        std::int64_t liberado = 0;
        for (const auto& pasta : pastas_temp()) liberado += limpar_pasta(pasta);
        r["temp"] = liberado;
    }
    if (lixeira && WINDOWS()) {
        const std::int64_t tamanho = lixeira_tamanho();
        if (plataforma::atual().shell->esvaziar_lixeira()) r["lixeira"] = tamanho;
    }
    if (dns) r["dns"] = limpar_dns();
    return r;
}

bool limpar_dns() {
    if (!WINDOWS()) return false;
    return rodar({"ipconfig", "/flushdns"}).first == 0;
}

}  // namespace backend
