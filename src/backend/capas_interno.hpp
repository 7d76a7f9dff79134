#pragma once
// Helpers shared by the cover files of this module.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/fundo.hpp"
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

// Runs the tasks on at most `max_threads` background threads, each taking
// the next task not yet started, and waits for them one after the other:
// `esperar(cv, trava, terminou)` waits on one task as the caller's rule
// allows. Returns what had finished when the last wait ended (nullopt for a
// task still running, never started, or that threw). Once the waits are over
// no task starts any more; tasks still running go on, and their results are
// dropped. When the program asks its background work to stop, tasks not yet
// started are given up at once.
template <typename T, typename Esperar>
std::vector<std::optional<T>> em_paralelo_com(const std::vector<std::function<T()>>& tarefas, std::size_t max_threads,
                                              Esperar esperar) {
    struct Estado {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::function<T()>> tarefas;
        std::vector<std::optional<T>> resultados;
        std::vector<bool> terminou;
        std::size_t proxima = 0;
        bool encerrado = false;

        // Under the lock: every task not yet started counts as ended, without a result.
        void desistir() {
            for (; proxima < tarefas.size(); ++proxima) terminou[proxima] = true;
            cv.notify_all();
        }
    };
    auto estado = std::make_shared<Estado>();
    estado->tarefas = tarefas;
    estado->resultados.resize(tarefas.size());
    estado->terminou.assign(tarefas.size(), false);
    const auto trabalhador = [estado] {
        for (;;) {
            std::size_t i;
            std::function<T()> tarefa;
            {
                std::lock_guard trava(estado->m);
                if (estado->encerrado || parada_pedida()) {
                    estado->desistir();
                    return;
                }
                if (estado->proxima == estado->tarefas.size()) return;
                i = estado->proxima++;
                tarefa = std::move(estado->tarefas[i]);
            }
            std::optional<T> r;
            try {
                r = tarefa();
            } catch (...) {
                // A task that fails gives no result.
            }
            tarefa = nullptr;
            std::lock_guard trava(estado->m);
            if (!estado->encerrado) estado->resultados[i] = std::move(r);
            estado->terminou[i] = true;
            estado->cv.notify_all();
        }
    };
    std::size_t lancados = 0;
    for (std::size_t k = 0; k < std::min(max_threads, tarefas.size()); ++k)
        if (lancar_em_fundo(trabalhador)) ++lancados;
    std::unique_lock trava(estado->m);
    if (lancados == 0) estado->desistir();  // no thread to be had: no results
    for (std::size_t i = 0; i < tarefas.size(); ++i)
        esperar(estado->cv, trava, [&] { return static_cast<bool>(estado->terminou[i]); });
    // Late tasks see `encerrado` and leave the results alone; none starts any more.
    estado->encerrado = true;
    return std::move(estado->resultados);
}

// Each wait at most `espera`; every task on a thread of its own.
template <typename T>
std::vector<std::optional<T>> em_paralelo(const std::vector<std::function<T()>>& tarefas,
                                          std::chrono::milliseconds espera) {
    return em_paralelo_com(tarefas, tarefas.size(),
                           [espera](auto& cv, auto& trava, auto pronto) { cv.wait_for(trava, espera, pronto); });
}

// All waits together end at `prazo`; at most `max_threads` tasks at a time.
template <typename T>
std::vector<std::optional<T>> em_paralelo_ate(const std::vector<std::function<T()>>& tarefas,
                                              std::chrono::steady_clock::time_point prazo, std::size_t max_threads) {
    return em_paralelo_com(tarefas, max_threads,
                           [prazo](auto& cv, auto& trava, auto pronto) { cv.wait_until(trava, prazo, pronto); });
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
