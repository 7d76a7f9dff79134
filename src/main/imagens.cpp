#include "main/imagens.hpp"

#include <cerrno>

#include "backend/codificacao.hpp"
#include "backend/unicode.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/texto.hpp"

namespace korvana {

std::string subtipo_imagem(const std::string& caminho) {
    const std::string c = backend::minusculas_unicode(caminho);
    if (c.ends_with(".png")) return "png";
    if (c.ends_with(".webp")) return "webp";
    if (c.ends_with(".gif")) return "gif";
    return "jpeg";
}

std::string imagem_inline(const std::string& caminho) {
    const auto bytes = plataforma::atual().ambiente->ler_arquivo(plataforma::caminho(caminho));
    if (!bytes) throw plataforma::ErroSistema(ENOENT, "Não consegui ler a imagem: '" + caminho + "'");
    return "data:image/" + subtipo_imagem(caminho) + ";base64," + backend::base64(*bytes);
}

void jogos_para_pagina(Json& jogos) {
    static constexpr std::pair<const char*, const char*> CAMPOS[] = {
        {"capa_local", "capa"},
        {"icone_local", "icone"},
        {"capa_reserva_local", "capa_reserva"},
    };
    for (Json& jogo : jogos) {
        if (!jogo.is_object()) continue;
        for (const auto& [arquivo, campo] : CAMPOS) {
            const auto it = jogo.find(arquivo);
            if (it == jogo.end()) continue;
            const std::string caminho = it->is_string() ? it->get<std::string>() : std::string();
            jogo.erase(arquivo);
            if (caminho.empty()) continue;
            try {
                jogo[campo] = imagem_inline(caminho);
            } catch (const plataforma::ErroSistema&) {
                // A missing or unreadable picture: the page shows what the record had.
            }
        }
    }
}

}  // namespace korvana
