// Files of the covers folder: executable icons and custom covers.
#include <system_error>

#include "backend/capas.hpp"
#include "backend/capas_interno.hpp"
#include "backend/codificacao.hpp"
#include "backend/config.hpp"
#include "backend/gravar.hpp"
#include "backend/modulo.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/icones.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace backend {

namespace capas {

// Builds the cover's path without an extension, which the caller appends. Characters other than
// letters, digits, "_" and "-" become "_", so "a:1" and "a/1" both read "a_1"; eight digits of the
// MD5 of the untouched id keep their files apart.
std::filesystem::path base_capa(const std::string& jogo_id) {
    std::string nome;
    if (const auto codigos = codigos_utf8(jogo_id)) {
        for (char32_t c : *codigos) {
            if (c == U'_' || c == U'-' || alfanumerico(c))
                anexar_utf8(nome, c);
            else
                nome += '_';
        }
    } else {
        // Not UTF-8: one "_" per byte, leaving the hash to tell such ids apart.
        nome = std::string(jogo_id.size(), '_');
    }
    return PASTA_CAPAS() / plataforma::caminho(nome + "-" + md5_hex(jogo_id).substr(0, 8));
}

}  // namespace capas

std::optional<std::string> extensao_imagem(std::string_view b) {
    if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return ".jpg";
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return ".png";
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ".webp";
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return ".gif";
    return std::nullopt;
}

std::string icone_do_exe(const std::string& caminho) {
    std::error_code ec;
    if (!WINDOWS() || caminho.empty()) return "";
    const auto exe = plataforma::caminho(caminho);
    if (!std::filesystem::exists(exe, ec)) return "";
    std::filesystem::create_directories(PASTA_CAPAS());
    // The path is lower-cased before hashing because Windows paths normally ignore case, so
    // C:\Jogo\a.exe and c:\jogo\A.EXE share one PNG.
    const std::string nome = "ic-" + md5_hex(minusculas_unicode(caminho)).substr(0, 16);
    const auto destino = PASTA_CAPAS() / (nome + ".png");
    // An icon saved earlier is returned as it is, without opening the executable again.
    if (std::filesystem::exists(destino, ec)) return plataforma::utf8(destino);

    // A failure leaves nothing behind, so a later call tries again.
    bool salvo = false;
    try {
        salvo = plataforma::atual().icones->salvar_png(exe, destino);
    } catch (...) {
        salvo = false;  // counted as a file without an icon
    }
    return salvo && std::filesystem::exists(destino, ec) ? plataforma::utf8(destino) : "";
}

// Validates first, then writes the file, then the settings, so an exception from a check or from
// the write leaves the settings entry as it was.
bool definir_capa(const std::string& jogo_id, const std::string& caminho_imagem) {
    const auto origem = plataforma::caminho(caminho_imagem);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(origem, ec))
        throw std::runtime_error("Não encontrei a imagem: '" + caminho_imagem + "'.");
    // Checked before reading so that an oversized file is not loaded into memory; the second check
    // covers a file that grew in between.
    if (std::filesystem::file_size(origem, ec) > capas::LIMITE_IMAGEM)
        throw std::runtime_error("A imagem passa de 15 MB.");
    const auto bytes = plataforma::atual().ambiente->ler_arquivo(origem);
    if (!bytes) throw std::runtime_error("Não consegui ler a imagem: '" + caminho_imagem + "'.");
    if (bytes->size() > capas::LIMITE_IMAGEM) throw std::runtime_error("A imagem passa de 15 MB.");
    if (!extensao_imagem(*bytes)) throw std::runtime_error("O arquivo escolhido não é uma imagem.");

    // The chosen file's own extension, lower case; ".jpg" when it has none.
    std::string ext = ".jpg";
    const std::string nome = plataforma::utf8(origem.filename());
    // The condition wants a character other than "." before the last dot: "foto.PNG" gives ".png",
    // while a file named just ".png" keeps the default ".jpg".
    if (const auto ponto = nome.rfind('.'); ponto != std::string::npos && nome.find_first_not_of('.') < ponto)
        ext = minusculas_unicode(nome.substr(ponto));

    std::filesystem::create_directories(PASTA_CAPAS());
    auto destino = capas::base_capa(jogo_id);
    destino += plataforma::caminho(ext);
    // Read whole before writing: choosing the stored cover itself rewrites it unchanged.
    gravar_arquivo(destino, *bytes);
    atualizar_config([&](Json& cfg) {
        // A missing or mistyped map is replaced by an empty one, since a key cannot be set on a
        // string or number.
        if (!cfg.contains("capas_personalizadas") || !cfg["capas_personalizadas"].is_object())
            cfg["capas_personalizadas"] = Json::object();
        // A new cover with another extension gets another file; the entry then points to the newer
        // one, and nothing here deletes the older.
        cfg["capas_personalizadas"][jogo_id] = plataforma::utf8(destino);
    });
    return true;
}

bool remover_capa(const std::string& jogo_id) {
    atualizar_config([&](Json& cfg) {
        if (!cfg.contains("capas_personalizadas") || !cfg["capas_personalizadas"].is_object())
            cfg["capas_personalizadas"] = Json::object();
        cfg["capas_personalizadas"].erase(jogo_id);
    });
    return true;
}

std::string capa_personalizada(const Json& capas_personalizadas, const std::string& jogo_id) {
    if (!capas_personalizadas.is_object()) return "";
    const auto it = capas_personalizadas.find(jogo_id);
    if (it == capas_personalizadas.end() || !it->is_string()) return "";
    const std::string& valor = it->get_ref<const std::string&>();
    if (valor.empty()) return "";
    // Only files in the covers folder: the settings file must not be able to
    // send any other file of the user to the page.
    std::error_code ec;
    // Resolves links and ".." in both paths, so the comparison is between real locations and a
    // link that leads out of the folder is refused.
    const auto arquivo = std::filesystem::weakly_canonical(plataforma::caminho(valor), ec);
    if (ec) return "";
    const auto pasta = std::filesystem::weakly_canonical(PASTA_CAPAS(), ec);
    if (ec) return "";
    const auto relativo = arquivo.lexically_relative(pasta);
    // With the folder /capas, /capas/a.png gives "a.png" and passes; /x.png gives "../x.png" and
    // is refused, as is the folder itself (".").
    if (relativo.empty() || *relativo.begin() == ".." || relativo == ".") return "";
    if (!std::filesystem::is_regular_file(arquivo, ec)) return "";
    return valor;
}

}  // namespace backend
