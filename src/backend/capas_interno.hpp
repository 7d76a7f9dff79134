#pragma once
// Helpers shared by the cover files of this module.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "plataforma/http.hpp"
#include "plataforma/json.hpp"

namespace backend::capas {

// Largest picture accepted as a cover: 15 MiB.
inline constexpr std::size_t LIMITE_IMAGEM = 15u * 1024 * 1024;

// The covers folder path of a game's custom cover, without its extension:
// the id with every character other than a letter, digit, "_" or "-" made
// "_", and a short digest of the exact id, so that ids that differ only in
// such characters keep files of their own.
std::filesystem::path base_capa(const std::string& jogo_id);

// A GET of a picture: the cover services' User-Agent, `tempo` for the
// connection and for each wait for data, at most LIMITE_IMAGEM bytes.
plataforma::PedidoHttp pedido_imagem(const std::string& url, std::chrono::milliseconds tempo);

// The key's protected form as stored in the settings (Base64). Throws when
// the system refuses to protect it.
std::string proteger_chave(const std::string& chave);

// Whether a key may go into a request header.
bool chave_aceitavel(std::string_view chave);

// Runs every task on a background thread of its own and waits for them one
// after the other: `esperar(cv, trava, terminou)` waits on one task as the
// caller's rule allows. Returns what had finished when the last wait ended
// (nullopt for a task still running or that threw). Late tasks run on; their
// results are dropped.
template <typename T, typename Esperar>
std::vector<std::optional<T>> em_paralelo_com(const std::vector<std::function<T()>>& tarefas, Esperar esperar) {
    struct Estado {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::optional<T>> resultados;
        std::vector<bool> terminou;
        bool encerrado = false;
    };
    auto estado = std::make_shared<Estado>();
    estado->resultados.resize(tarefas.size());
    estado->terminou.assign(tarefas.size(), false);
    for (std::size_t i = 0; i < tarefas.size(); ++i) {
        auto trabalho = [estado, tarefa = tarefas[i], i] {
            std::optional<T> r;
            try {
                r = tarefa();
            } catch (...) {
                // A task that fails gives no result; nothing escapes the thread.
            }
            std::lock_guard trava(estado->m);
            if (!estado->encerrado) estado->resultados[i] = std::move(r);
            estado->terminou[i] = true;
            estado->cv.notify_all();
        };
        try {
            std::thread(std::move(trabalho)).detach();
        } catch (const std::system_error&) {
            std::lock_guard trava(estado->m);
            estado->terminou[i] = true;  // no thread to be had: no result
        }
    }
    std::unique_lock trava(estado->m);
    for (std::size_t i = 0; i < tarefas.size(); ++i)
        esperar(estado->cv, trava, [&] { return static_cast<bool>(estado->terminou[i]); });
    // Late tasks see `encerrado` and leave the results alone.
    estado->encerrado = true;
    return std::move(estado->resultados);
}

// Each wait at most `espera`.
template <typename T>
std::vector<std::optional<T>> em_paralelo(const std::vector<std::function<T()>>& tarefas,
                                          std::chrono::milliseconds espera) {
    return em_paralelo_com(tarefas, [espera](auto& cv, auto& trava, auto pronto) { cv.wait_for(trava, espera, pronto); });
}

// All waits together end at `prazo`.
template <typename T>
std::vector<std::optional<T>> em_paralelo_ate(const std::vector<std::function<T()>>& tarefas,
                                              std::chrono::steady_clock::time_point prazo) {
    return em_paralelo_com(tarefas, [prazo](auto& cv, auto& trava, auto pronto) { cv.wait_until(trava, prazo, pronto); });
}

// SteamGridDB cover options, telling a search that found nothing from one
// that could not be made (`falhou`).
struct BuscaSgdb {
    Json opcoes = Json::array();
    bool falhou = false;
};
BuscaSgdb buscar_sgdb(const std::string& termo, const std::string& chave, std::size_t limite);

// The name without "®" and "™".
std::string sem_marcas(std::string nome);

}  // namespace backend::capas
