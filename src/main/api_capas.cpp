// Bridge methods of cover art.
#include <algorithm>

#include "antilag/regioes.hpp"
#include "backend/capas.hpp"
#include "backend/unicode.hpp"
#include "main/api.hpp"
#include "main/imagens.hpp"

namespace korvana {

namespace {

std::string nome_de(const Json& jogo) {
    const auto it = jogo.is_object() ? jogo.find("nome") : jogo.end();
    return it != jogo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The first library game whose lower-case name holds one of the keywords and
// that has a cover: its cover, or "".
std::string capa_da_biblioteca(const Json& biblioteca, const std::vector<std::string>& chaves) {
    for (const Json& jogo : biblioteca) {
        if (!jogo.is_object()) continue;
        const std::string nome = backend::minusculas_unicode(nome_de(jogo));
        const bool combina = std::any_of(chaves.begin(), chaves.end(),
                                         [&](const std::string& c) { return nome.find(c) != std::string::npos; });
        if (!combina) continue;
        const Json capa = jogo.value("capa", Json(""));
        if (capa.is_string() && !capa.get_ref<const std::string&>().empty()) return capa.get<std::string>();
    }
    return "";
}

}  // namespace

Json Api::trocar_capa(const std::string& jogo_id) {
    const auto caminho = _escolher({"Imagens (*.jpg;*.jpeg;*.png;*.webp)"});
    if (!caminho) return false;
    return backend::definir_capa(jogo_id, *caminho);
}

bool Api::remover_capa(const std::string& jogo_id) { return backend::remover_capa(jogo_id); }

Json Api::buscar_capas(const Json& termo) {
    Json r = backend::buscar_capas(termo);
    // Each option keeps its addresses (the page hands them back to
    // baixar_capa) and gains its thumbnail as inline data under `imagem`.
    const auto previa = [](const Json& opcao) {
        const std::string miniatura = opcao.value("miniatura", std::string());
        return miniatura.empty() ? opcao.value("url", std::string()) : miniatura;
    };
    std::vector<std::string> urls;
    for (const Json& opcao : r["opcoes"]) urls.push_back(previa(opcao));
    const auto imagens = imagens_da_web(urls, PRAZO_IMAGENS, false);
    for (Json& opcao : r["opcoes"])
        if (const auto it = imagens.find(previa(opcao)); it != imagens.end()) opcao["imagem"] = it->second;
    return r;
}

Json Api::baixar_capa(const std::string& jogo_id, const std::string& url, const std::string& reserva) {
    return backend::baixar_capa(jogo_id, url, reserva);
}

Json Api::salvar_chave_sgdb(const Json& chave) { return backend::salvar_chave_sgdb(chave); }

Json Api::regioes_capas() {
    Json biblioteca;
    try {
        biblioteca = jogos();
    } catch (...) {
        // Without the library the pictures come from shipped covers and Steam.
        biblioteca = Json::array();
    }
    Json capas = Json::object();
    std::vector<std::string> da_web;
    for (const auto& jogo : antilag::JOGOS_REGIOES) {
        const std::string da_biblioteca = capa_da_biblioteca(biblioteca, jogo.chaves);
        const std::string embutida = backend::capa_embutida(jogo.nome);
        if (!da_biblioteca.empty()) {
            capas[jogo.id] = da_biblioteca;
        } else if (!embutida.empty()) {
            capas[jogo.id] = imagem_inline(embutida);
        } else if (jogo.steam) {
            capas[jogo.id] = backend::url_capa_steam(static_cast<unsigned long long>(*jogo.steam));
            da_web.push_back(capas[jogo.id]);
        }
    }
    // Web addresses reach the page as pictures; one that cannot be had leaves no key.
    if (!da_web.empty()) {
        const auto imagens = imagens_da_web(da_web);
        for (auto it = capas.begin(); it != capas.end();) {
            const auto& valor = it->get_ref<const std::string&>();
            if (valor.starts_with("data:image/")) {
                ++it;
            } else if (const auto achada = imagens.find(valor); achada != imagens.end()) {
                *it = achada->second;
                ++it;
            } else {
                it = capas.erase(it);
            }
        }
    }
    return capas;
}

}  // namespace korvana
