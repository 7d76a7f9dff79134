#pragma once
// The catalogue of reversible Windows tweaks: listing with the live state,
// applying and undoing one tweak with an undo record in the settings
// ("turbo_antes"), and the recommended set in one call.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/json.hpp"

namespace turbo {

// One registry value that a tweak sets: root name ("HKCU" or "HKLM"), key
// path, value name, the data when the tweak is on (an integer for "dword", a
// text of digits for "sz") and the type.
struct ValorAjuste {
    std::string raiz;
    std::string caminho;
    std::string nome;
    Json valor;
    std::string tipo;
};

struct Ajuste {
    std::string titulo;
    std::string descricao;
    std::string categoria;  // "desempenho", "privacidade" or "perifericos"
    bool admin;             // changing it needs administrator rights
    bool reiniciar;         // takes full effect after a restart
    std::vector<ValorAjuste> valores;  // in the order read, written and recorded
    bool recomendado;
};

// The key path of the Start menu suggestion values.
inline constexpr const char* CDM = "Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";

// The sixteen tweaks by key, in the order every listing follows.
extern const std::vector<std::pair<std::string, Ajuste>> AJUSTES;

// The row of a key; null when the catalogue has no such key.
const Ajuste* achar_ajuste(const std::string& chave);

// One item per row, in catalogue order, of `categoria` only when it is a
// non-empty text: {chave, titulo, descricao, categoria, admin, reiniciar,
// ligado, recomendado, pode}. `ligado` is read live; false off Windows.
Json ajustes_lista(const std::optional<std::string>& categoria = std::nullopt);

// Applies (`ligar`) or undoes one tweak: {ok, reiniciar}; or, refused before
// anything changes, {ok:false, erro:"Ajuste desconhecido" | "admin" | "Só no Windows"}.
Json ajuste(const std::string& chave, bool ligar);

// Applies every recommended tweak of the category that is off and that may be
// changed: {feitos, pulados}, titles in catalogue order.
Json aplicar_recomendados(const std::optional<std::string>& categoria = std::nullopt);

}  // namespace turbo
