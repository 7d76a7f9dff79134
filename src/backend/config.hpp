#pragma once
// The settings store: one JSON object in config.json in the data folder.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "plataforma/json.hpp"

namespace backend {

// A new Settings object read afresh from the file, with the five defaults
// added where missing. A missing or unreadable file reads as the defaults.
Json ler_config();

// Writes the whole object: to a temporary file of its own beside config.json,
// then renamed over it. Throws on failure, leaving config.json as it was.
void salvar_config(const Json& cfg);

// The one way to change the settings: reads, lets `mudar` change the object,
// saves it, all under one process-wide guard, so that concurrent changes
// never lose each other. Returns whatever `mudar` returns.
template <typename F>
auto atualizar_config(F&& mudar) -> decltype(mudar(std::declval<Json&>()));

// The settings text exactly as it is written to the file.
std::string formatar_config(const Json& cfg);

// ---- the keys that ler_config fills in, as their readers use them ----
// The file is plain text that anything may have edited: a value of another
// kind than the key's reads as the key's default, as if it were missing.

// `opcoes_jogo`: the object of game-mode flags.
Json opcoes_jogo(const Json& cfg);
// `fechar_no_jogo`: the list of names, without members that are not texts.
Json fechar_no_jogo(const Json& cfg);
// `jogo_com_modo`: a boolean.
bool jogo_com_modo(const Json& cfg);
// `modo_jogo`: the game-mode record, an object.
Json modo_jogo(const Json& cfg);
// Whether game mode is on: `modo_jogo` has `ativo` true.
bool modo_jogo_ativo(const Json& cfg);

// Any other key: the value when it is of the expected kind, otherwise an
// empty one of that kind.
const Json& objeto_config(const Json& cfg, const char* chave);
const Json& lista_config(const Json& cfg, const char* chave);

namespace detalhe {
void com_guarda(const std::function<void()>& acao);
Json ler_sem_guarda();
void salvar_sem_guarda(const Json& cfg);
}  // namespace detalhe

template <typename F>
auto atualizar_config(F&& mudar) -> decltype(mudar(std::declval<Json&>())) {
    using R = decltype(mudar(std::declval<Json&>()));
    if constexpr (std::is_void_v<R>) {
        detalhe::com_guarda([&] {
            Json cfg = detalhe::ler_sem_guarda();
            mudar(cfg);
            detalhe::salvar_sem_guarda(cfg);
        });
    } else {
        std::optional<R> resultado;
        detalhe::com_guarda([&] {
            Json cfg = detalhe::ler_sem_guarda();
            resultado.emplace(mudar(cfg));
            detalhe::salvar_sem_guarda(cfg);
        });
        return std::move(*resultado);
    }
}

}  // namespace backend
