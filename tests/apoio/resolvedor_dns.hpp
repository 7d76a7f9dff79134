#pragma once
// DNS resolvers of the test's own on loopback addresses (127.0.0.x), each on
// a thread of its own, answering every query after a set delay, or never, or
// with whatever datagrams the test scripts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace apoio {

// A reply to `consulta` that echoes its ID and question, with the given
// response code and, when the code is 0, one A record (name compressed).
std::string resposta_dns(std::string_view consulta, int rcode = 0, const std::string& endereco = "10.1.2.3");

struct Envio {
    std::string datagrama;
    bool de_outra_porta = false;  // sent from another socket of the resolver's address
};

class ResolvedorLoopback {
public:
    using Roteiro = std::function<std::vector<Envio>(std::string_view consulta)>;

    // Binds `endereco`:`porta` (0: a free port). Throws std::runtime_error when the
    // address cannot be bound. Without a script it answers with resposta_dns.
    ResolvedorLoopback(const std::string& endereco, std::uint16_t porta, std::chrono::microseconds atraso,
                       bool mudo = false, Roteiro roteiro = {});
    ~ResolvedorLoopback();
    ResolvedorLoopback(const ResolvedorLoopback&) = delete;
    ResolvedorLoopback& operator=(const ResolvedorLoopback&) = delete;

    std::uint16_t porta() const { return porta_; }
    const std::string& endereco() const { return endereco_; }
    int consultas() const { return consultas_.load(); }
    // When each query arrived, in order: for the order of events between
    // resolvers, not for how long anything took.
    std::vector<std::chrono::steady_clock::time_point> chegadas() const;

private:
    void servir();

    std::string endereco_;
    std::uint16_t porta_ = 0;
    std::chrono::microseconds atraso_;
    bool mudo_;
    Roteiro roteiro_;
    std::intptr_t s_ = -1;
    std::intptr_t outro_ = -1;
    std::atomic<bool> parar_{false};
    std::atomic<int> consultas_{0};
    mutable std::mutex mutex_chegadas_;
    std::vector<std::chrono::steady_clock::time_point> chegadas_;
    std::thread thread_;
};

// Resolvers on 127.0.0.1, 127.0.0.2, ... that share one port, as the
// benchmark asks every resolver on the same port. A delay below zero makes
// that resolver silent.
class GrupoResolvedores {
public:
    explicit GrupoResolvedores(const std::vector<std::chrono::microseconds>& atrasos);
    std::uint16_t porta() const { return porta_; }
    std::string endereco(std::size_t i) const { return lista_[i]->endereco(); }
    ResolvedorLoopback& operator[](std::size_t i) { return *lista_[i]; }

private:
    std::vector<std::unique_ptr<ResolvedorLoopback>> lista_;
    std::uint16_t porta_ = 0;
};

}  // namespace apoio
