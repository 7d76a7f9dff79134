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

// Writes the whole object: to config.json.tmp, then renamed over config.json.
// Throws on failure, leaving config.json as it was.
void salvar_config(const Json& cfg);

// The one way to change the settings: reads, lets `mudar` change the object,
// saves it, all under one process-wide guard, so that concurrent changes
// never lose each other. Returns whatever `mudar` returns.
template <typename F>
auto atualizar_config(F&& mudar) -> decltype(mudar(std::declval<Json&>()));

// The settings text exactly as it is written to the file.
std::string formatar_config(const Json& cfg);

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
