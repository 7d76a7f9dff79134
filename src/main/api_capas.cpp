// Bridge methods of cover art.
#include "backend/capas.hpp"
#include "main/api.hpp"

namespace korvana {

Json Api::trocar_capa(const std::string& jogo_id) {
    const auto caminho = _escolher({"Imagens (*.jpg;*.jpeg;*.png;*.webp)"});
    if (!caminho) return false;
    return backend::definir_capa(jogo_id, *caminho);
}

bool Api::remover_capa(const std::string& jogo_id) { return backend::remover_capa(jogo_id); }

Json Api::buscar_capas(const Json& termo) { return backend::buscar_capas(termo); }

Json Api::baixar_capa(const std::string& jogo_id, const std::string& url, const std::string& reserva) {
    return backend::baixar_capa(jogo_id, url, reserva);
}

Json Api::salvar_chave_sgdb(const Json& chave) { return backend::salvar_chave_sgdb(chave); }

}  // namespace korvana
