// The settings file is plain text that anything may have edited: every bridge
// method that reads a key takes a value of the wrong kind there as if the key
// were missing, and a method that writes the key starts it afresh.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "apoio/apoio.hpp"
#include "backend/config.hpp"
#include "backend/fundo.hpp"
#include "main/api.hpp"

namespace {

const Json JOGO = {{"id", "manual-0000abcd"}, {"nome", "Jogo"}, {"loja", "Meus jogos"}, {"exe", "C:\\Jogos\\Jogo.exe"},
                   {"args", Json::array()}, {"abrir", "C:\\Jogos\\Jogo.exe"}, {"capa", ""}, {"capa_local", ""}};

// A library of one game whose cover search is known, so nothing is searched.
Json base() { return {{"jogos", Json::array({JOGO})}, {"capas_cache", {{"Jogo", ""}}}}; }

struct Chamada {
    std::string metodo;
    std::string args;    // the JSON argument list
    std::string campo = "";  // the part of the result compared (a JSON pointer; "" for all)
    bool escreve = false;  // the call saves the key: what it stores is compared too
};

struct Resultado {
    Json resposta;
    Json guardado;
};

Resultado chamar(const Json& cfg, const std::string& chave, const Chamada& c) {
    apoio::ComFakes f;
    f.fakes.shell.admin = true;  // so that the tweaks get as far as their records
    backend::salvar_config(cfg);
    const std::size_t em_fundo_antes = backend::threads_em_fundo();
    korvana::Api api;
    Resultado r;
    try {
        r.resposta = Json::parse(api.chamar(c.metodo, c.args));
        if (!c.campo.empty()) r.resposta = r.resposta.at(Json::json_pointer(c.campo));
    } catch (const std::exception& e) {
        r.resposta = std::string("falhou: ") + e.what();
    }
    r.guardado = backend::ler_config().value(chave, Json());
    // Work that the call left in the background (a game's priority watcher)
    // ends before the fakes that it uses go. Only this call's work is waited
    // for: a thread some earlier test left behind must not slow every call.
    backend::pedir_parada();
    for (int i = 0; i < 3000 && backend::threads_em_fundo() > em_fundo_antes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    backend::esperar_fundo(std::chrono::milliseconds(0));  // lifts the stop
    return r;
}

bool do_tipo(const Json& v, Json::value_t tipo) {
    if (v.is_number()) return tipo == Json::value_t::number_integer || tipo == Json::value_t::number_float;
    return v.type() == tipo;
}

TEST(ConfigComTipoErrado, CadaChaveDeCadaTipoErradoLidaComoAusentePorCadaMetodo) {
    using T = Json::value_t;
    const std::string jogo = JOGO.dump();
    const Chamada abrir_jogo{"abrir_jogo", "[" + jogo + "]"};
    const Chamada boost{"boost", "[]", "/feito"};
    const Chamada config_modo{"modo_jogo_config", "[]"};
    const Chamada ligar_modo{"modo_jogo", "[true]", "", true};
    const Chamada listar{"jogos", "[]"};
    const struct {
        const char* chave;
        T tipo;
        std::vector<Chamada> chamadas;
    } chaves[] = {
        {"jogos", T::array, {listar, abrir_jogo, {"remover_jogo", "[\"manual-0000abcd\"]", "", true}}},
        {"fechar_no_jogo", T::array, {config_modo, {"modo_jogo", "[true]"}, boost, {"abrir_jogo", "[" + jogo + "]", "/modo_jogo"}}},
        {"modo_jogo", T::object,
         {config_modo, {"metricas", "[]", "/modo_jogo"}, ligar_modo, {"modo_jogo", "[false]", "", true}, boost, abrir_jogo}},
        {"opcoes_jogo", T::object, {config_modo, {"modo_jogo", "[true]"}, boost, abrir_jogo}},
        {"jogo_com_modo", T::boolean, {config_modo, {"perfil_ler", "[" + jogo + "]"}, abrir_jogo}},
        {"jogos_ocultos", T::array, {listar, {"remover_jogo", "[\"steam-10\"]", "", true}}},
        {"alvos_ping", T::array, {{"lag_alvos", "[]"}, {"lag_add_alvo", "[\"Meu\", \"10.0.0.9\"]", "", true}}},
        {"turbo_antes", T::object,
         {{"ajustes_lista", "[]"}, {"ajuste_turbo", "[\"menus\", true]", "", true}, {"ajuste_turbo", "[\"menus\", false]", "", true}}},
        {"perfis", T::object,
         {{"perfil_ler", "[" + jogo + "]"}, abrir_jogo,
          {"perfil_salvar", "[\"manual-0000abcd\", {\"prioridade\": false, \"exe\": \"C:\\\\Jogos\\\\Jogo.exe\"}]", "", true}}},
        {"rede_ajustes", T::object,
         {{"ajustes_status", "[]"}, {"ajuste", "[\"limite\", true]", "", true}, {"ajuste", "[\"limite\", false]", "", true}}},
        {"capas_personalizadas", T::object, {listar, {"remover_capa", "[\"manual-0000abcd\"]", "", true}}},
        {"capas_cache", T::object, {listar, {"regioes_capas", "[]"}}},
        {"steamgriddb_chave", T::string, {listar, {"buscar_capas", "[\"Jogo\"]"}}},
        {"steamgriddb_chave_protegida", T::string, {listar, {"buscar_capas", "[\"Jogo\"]"}}},
    };
    // One value of each kind of JSON value.
    const Json valores[] = {nullptr, true, 7, "texto", Json::array({1, "a"}), Json{{"a", 1}}};

    for (const auto& k : chaves)
        for (const auto& c : k.chamadas) {
            Json sem = base();
            sem.erase(k.chave);
            const Resultado ausente = chamar(sem, k.chave, c);
            ASSERT_FALSE(ausente.resposta.is_string() && ausente.resposta.get<std::string>().starts_with("falhou"))
                << c.metodo << ": " << ausente.resposta;
            for (const auto& v : valores) {
                if (do_tipo(v, k.tipo)) continue;
                Json cfg = base();
                cfg[k.chave] = v;
                const Resultado errado = chamar(cfg, k.chave, c);
                const std::string caso = std::string(k.chave) + " = " + v.dump() + ", " + c.metodo + c.args;
                EXPECT_EQ(errado.resposta, ausente.resposta) << caso;
                if (c.escreve) {
                    EXPECT_EQ(errado.guardado, ausente.guardado) << caso;
                }
            }
        }
}

}  // namespace
