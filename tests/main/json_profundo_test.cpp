// Every reader of JSON from outside, given the same text with a value nested
// a few levels deep and 100,000 levels deep, on a thread with the stack of a
// Windows thread: the shallow one is read as usual, the deep one gets the
// reader's answer for a malformed file or reply, and the program goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "apoio/apoio.hpp"
#include "apoio/pilha.hpp"
#include "backend/capas.hpp"
#include "backend/comando.hpp"
#include "backend/config.hpp"
#include "backend/lojas.hpp"
#include "backend/modulo.hpp"
#include "backend/smart.hpp"
#include "main/despacho.hpp"
#include "plataforma/ponte.hpp"
#include "plataforma/texto.hpp"
#include "turbo/presentmon.hpp"

namespace {

namespace fs = std::filesystem;
using plataforma::utf8;

std::string aninhado(std::size_t niveis) { return std::string(niveis, '[') + std::string(niveis, ']'); }

// The shape of the reply that brought the program down: the deep value among
// ordinary members.
std::string com_membro_fundo(const std::string& inicio, const std::string& valor) {
    return "{" + inicio + "\"a\": " + valor + ", \"b\": 1, \"c\": 2, \"d\": 3}";
}

using apoio::escrever;

// What a call threw, as the answer it gives its caller.
template <typename Erro, typename F>
Json ou_erro(F&& f) {
    try {
        return f();
    } catch (const Erro&) {
        return "erro";
    }
}

struct Leitor {
    const char* nome;
    std::function<Json(const std::string& valor)> ler;  // the value goes inside the reader's input
    Json raso;                                          // its answer with a value 3 levels deep
    Json fundo;                                         // and 100,000 levels deep
};

class JsonProfundo : public testing::Test {
protected:
    JsonProfundo() {
        f.fakes.ambiente.variaveis["ProgramData"] = utf8(t / "ProgramData");
        // smartctl on the search path, answered by the fake runner.
        escrever(t / "bin" / "smartctl.exe", "");
        f.fakes.ambiente.variaveis["PATH"] = utf8(t / "bin");
        f.fakes.ambiente.variaveis["PATHEXT"] = ".com;.exe";
        // Another Epic game beside the manifest under test.
        escrever(manifestos / "outro.item", R"({"AppName": "Outro", "DisplayName": "Outro"})");
        // The Riot client, and one product with its settings.
        escrever(cliente_riot, "exe");
        escrever(t / "ProgramData" / "Riot Games" / "Metadata" / "valorant.live" / "valorant.live.product_settings.yaml",
                 "product_install_full_path: \"D:/Jogos/VALORANT/live\"\n");
    }

    apoio::ComFakes f;
    apoio::PastaTemporaria t;
    fs::path manifestos = t / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    fs::path cliente_riot = t / "Riot Games" / "Riot Client" / "RiotClientServices.exe";
};

TEST_F(JsonProfundo, CadaLeitorRecusaCemMilNiveisNumaPilhaDeUmMega) {
    const std::string smartctl = utf8(t / "bin" / "smartctl.exe");
    const std::string erro_disco = "Não consegui ler o disco (abra o app como administrador).";
    const std::vector<Leitor> leitores = {
        {"resposta de um serviço de capas",
         [&](const std::string& v) {
             f.fakes.http.responder("", 200, com_membro_fundo("", v));
             return ou_erro<std::runtime_error>([] { return backend::_json_url("https://store.steampowered.com/x")["b"]; });
         },
         1, "erro"},
        {"busca de capas",
         [&](const std::string& v) {
             f.fakes.http.responder("", 200, com_membro_fundo(R"("items": [{"id": 730, "name": "Jogo"}], )", v));
             return backend::buscar_capas("Jogo")["opcoes"].size();
         },
         1, 0},
        {"capa da loja Steam",
         [&](const std::string& v) {
             f.fakes.http.responder("", 200, com_membro_fundo(R"("items": [{"id": 730, "name": "Jogo"}], )", v));
             const auto capa = backend::capa_na_steam("Jogo");
             return capa ? Json(!capa->empty()) : Json("falhou");
         },
         true, "falhou"},
        {"manifesto da Epic",
         [&](const std::string& v) {
             escrever(manifestos / "jogo.item", com_membro_fundo(R"("AppName": "Jogo", )", v));
             std::vector<std::string> ids;
             for (const auto& j : backend::jogos_epic()) ids.push_back(j["id"]);
             std::sort(ids.begin(), ids.end());
             return Json(ids);
         },
         {"epic-Jogo", "epic-Outro"}, {"epic-Outro"}},
        {"arquivo de instalação da Riot",
         [&](const std::string& v) {
             escrever(t / "ProgramData" / "Riot Games" / "RiotClientInstalls.json",
                      com_membro_fundo("\"rc_default\": " + Json(utf8(cliente_riot)).dump() + ", ", v));
             return backend::jogos_riot().size();
         },
         1, 0},
        {"relatório do smartctl",
         [&](const std::string& v) {
             f.fakes.executor.responder({smartctl, "-a", "-j", "/dev/pd0"}, 0,
                                        "aviso\n" + com_membro_fundo(R"("model_name": "Disco", )", v));
             const Json r = backend::smart_detalhado(0);
             return r.contains("erro") ? r["erro"] : r["modelo"];
         },
         "Disco", erro_disco},
        {"saída JSON do PowerShell",
         [&](const std::string& v) { return backend::ler_json_powershell("[" + com_membro_fundo("", v) + "]").size(); },
         1, 0},
        {"arquivo de configurações",
         [&](const std::string& v) {
             escrever(backend::ARQ_CONFIG(), com_membro_fundo(R"("jogos": [{"id": "x"}], )", v));
             const Json cfg = backend::ler_config();
             return Json{cfg["jogos"].size(), cfg.contains("a")};
         },
         {1, true}, {0, false}},
        {"lançamento do PresentMon",
         [&](const std::string& v) {
             f.fakes.http.responder("", 200, com_membro_fundo(R"("tag_name": "v2.3.0", "assets": [], )", v));
             return turbo::baixar_presentmon()["erro"];
         },
         "Não consegui baixar o PresentMon (SemVersaoX64).", "Não consegui baixar o PresentMon (JSONInvalido)."},
        {"mensagem da página",
         [&](const std::string& v) {
             const auto c = plataforma::ponte::ler_chamada(R"({"id": 7, "metodo": "iniciar", "args": [)" + v + "]}",
                                                           {"iniciar"});
             return c ? Json(c->argumentos) : Json("sem resposta");
         },
         "[[[[]]]]", "sem resposta"},
        {"argumentos de uma chamada",
         [&](const std::string& v) {
             return ou_erro<std::invalid_argument>(
                 [&] { return korvana::argumentos({"iniciar", {"x"}, {}}, "[" + v + "]").size(); });
         },
         1, "erro"},
    };
    const std::string raso = aninhado(3), fundo = aninhado(100'000);
    for (const auto& leitor : leitores) {
        Json lido_raso, lido_fundo;
        apoio::numa_pilha_de(apoio::PILHA_WINDOWS, [&] {
            lido_raso = leitor.ler(raso);
            lido_fundo = leitor.ler(fundo);
        });
        EXPECT_EQ(lido_raso, leitor.raso) << leitor.nome;
        EXPECT_EQ(lido_fundo, leitor.fundo) << leitor.nome;
    }
}

// A settings file that would read back as unusable is never written: the
// change fails and the file keeps every setting it had.
TEST_F(JsonProfundo, ConfiguracaoQueNaoSeLeriaDeVoltaNaoESalva) {
    backend::atualizar_config([](Json& cfg) { cfg["jogos"] = Json::array({{{"id", "x"}}}); });
    const Json antes = backend::ler_config();
    // A name under the settings object, the list of targets and the target's
    // own object: three levels above it.
    const auto com_nome = [](std::size_t niveis) {
        Json nome = Json::array();
        for (std::size_t i = 1; i < niveis; ++i) nome = Json::array({std::move(nome)});
        return [nome](Json& cfg) { cfg["alvos_ping"] = Json::array({{{"nome", nome}}}); };
    };
    EXPECT_THROW(backend::atualizar_config(com_nome(plataforma::PROFUNDIDADE_JSON - 2)), std::runtime_error);
    EXPECT_EQ(backend::ler_config(), antes);

    backend::atualizar_config(com_nome(plataforma::PROFUNDIDADE_JSON - 3));
    const Json depois = backend::ler_config();
    EXPECT_EQ(depois["jogos"], antes["jogos"]);
    Json esperado = antes;
    com_nome(plataforma::PROFUNDIDADE_JSON - 3)(esperado);
    EXPECT_EQ(depois, esperado);
}

}  // namespace
