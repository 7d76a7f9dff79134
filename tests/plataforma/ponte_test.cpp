// What the host accepts from a page, without a window: where a page may go
// and which posted calls reach the object.
#include <gtest/gtest.h>

#include "plataforma/json.hpp"
#include "plataforma/ponte.hpp"

namespace plataforma::ponte {
namespace {

// Feeds text to the functions that stand between a page and its host and checks the verdict or the
// text that comes back. Two tests cover where a page may go, one for file addresses and one for
// the virtual host. The other two cover what passes between them: the answers sent to the page,
// and the calls it posts, which are read against a set of reachable names built first. Cases sit
// in tables and each loop prints the input on failure. The tests share no state, so they can run
// in any order.
TEST(Navegacao, SoArquivosDentroDaPastaDaInterface) {
    const std::filesystem::path pasta = "/opt/korvana/ui";
    // Escapes count as what they decode to: %69ndex is index and passes, while %2e%2e is a parent
    // step and fails. The ui2 case begins with the same characters as the folder, so a plain
    // prefix comparison would let it in. The folder itself is refused, with or without its final
    // slash, and so is a file address that names another machine.
    const std::vector<std::pair<std::string, bool>> casos = {
        {"file:///opt/korvana/ui/index.html", true},
        {"file:///opt/korvana/ui/sub/overlay.html", true},
        {"file:///opt/korvana/ui/index.html?aba=2#jogos", true},
        {"file://localhost/opt/korvana/ui/index.html", true},
        {"FILE:///opt/korvana/ui/index.html", true},
        {"file:///opt/korvana/ui/%69ndex%20novo.html", true},
        {"file:///opt/korvana/ui/../korvana.ico", false},
        {"file:///opt/korvana/ui/%2e%2e/config.json", false},
        {"file:///opt/korvana/ui/sub/../../x.html", false},
        {"file:///opt/korvana/ui2/index.html", false},
        {"file:///opt/korvana/ui", false},
        {"file:///opt/korvana/ui/", false},
        {"file://outra-maquina/opt/korvana/ui/index.html", false},
        {"file:///opt/korvana/ui/a%00.html", false},
        {"file:///opt/korvana/ui/%zz.html", false},
        {"https://store.steampowered.com/", false},
        {"http://127.0.0.1/opt/korvana/ui/index.html", false},
        {"about:blank", false},
        {"data:text/html,<p>oi</p>", false},
        {"", false},
    };
    for (const auto& [uri, esperado] : casos) EXPECT_EQ(dentro_da_pasta(uri, pasta), esperado) << uri;
    // A trailing slash on the folder must not change the answer, since the table above uses the
    // form without one.
    EXPECT_TRUE(dentro_da_pasta("file:///opt/korvana/ui/index.html", "/opt/korvana/ui/"));
}

TEST(Navegacao, SoPaginasDoAnfitriaoVirtualSemSairDaPasta) {
    const std::string anfitriao = "korvana.example";
    const std::vector<std::pair<std::string, bool>> casos = {
        {"https://korvana.example/index.html", true},
        {"https://korvana.example/overlay.html?x=1#topo", true},
        {"https://KORVANA.example/sub/p%C3%A1gina.html", true},
        {"HTTPS://korvana.example/index.html", true},
        {"https://korvana.example/./index.html", false},
        {"https://korvana.example/../korvana.ico", false},
        {"https://korvana.example/sub/../../x.html", false},
        {"https://korvana.example/%2e%2e/config.json", false},
        {"https://korvana.example/%2E%2E%2Fconfig.json", false},
        {"https://korvana.example/..%5cconfig.json", false},
        {"https://korvana.example/sub%5c..%5c..%5cx.html", false},
        {"https://korvana.example/C:/Windows/win.ini", false},
        {"https://korvana.example/a%00.html", false},
        {"https://korvana.example/%zz.html", false},
        {"https://korvana.example/", false},
        {"https://korvana.example", false},
        {"https://korvana.example?index.html", false},
        {"http://korvana.example/index.html", false},
        {"https://outro.example/index.html", false},
        {"https://korvana.example.evil.com/index.html", false},
        {"https://korvana-example/index.html", false},
        {"https://xkorvana.example/index.html", false},
        {"https://korvana.example@evil.com/index.html", false},
        {"https://evil.com@korvana.example/index.html", false},
        {"https://korvana.example:8443/index.html", false},
        {"file:///C:/korvana/ui/index.html", false},
        {"about:blank", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<p>oi</p>", false},
        {"", false},
    };
    for (const auto& [uri, esperado] : casos) EXPECT_EQ(dentro_do_anfitriao(uri, anfitriao), esperado) << uri;

    EXPECT_EQ(endereco_no_anfitriao(anfitriao, "index.html"), "https://korvana.example/index.html");
    // The # is the awkward character here: left unescaped it would start the fragment and cut the
    // file name short. In the expected address á becomes its two UTF-8 bytes, %C3%A1, the space
    // %20 and the # %23.
    const std::string nome = "página nova #1.html";
    const std::string endereco = endereco_no_anfitriao(anfitriao, nome);
    EXPECT_EQ(endereco, "https://korvana.example/p%C3%A1gina%20nova%20%231.html");
    // The builder and the filter have to agree, or the host would refuse an address it made
    // itself.
    EXPECT_TRUE(dentro_do_anfitriao(endereco, anfitriao));
}

TEST(Respostas, ObjetoComIdSituacaoETextoParaOsDoisTransportes) {
    // The result travels as a string inside texto, not as nested JSON, so its quotes come out
    // escaped. Comparing parsed values leaves member order and spacing free.
    const Json certa = Json::parse(resposta(12, true, R"({"a":[1,"é"]})"));
    EXPECT_EQ(certa, Json::parse(R"({"id":12,"ok":true,"texto":"{\"a\":[1,\"é\"]}"})"));
    // Bytes that are not UTF-8 in a message still give a readable answer.
    const Json errada = Json::parse(resposta(-3, false, "falhou \xff\n\"x\""));
    EXPECT_EQ(errada["id"], -3);
    EXPECT_EQ(errada["ok"], false);
    // The byte 0xFF becomes U+FFFD, while the line break and the quotes survive the round trip.
    EXPECT_EQ(errada["texto"], "falhou \uFFFD\n\"x\"");
    // The script form wraps the very same object in a function call, so both ways of answering
    // carry equal content.
    EXPECT_EQ(entrega(12, true, "7"), "window.__korvana_entregar(" + resposta(12, true, "7") + ")");

    EXPECT_TRUE(pede_arrasto(MENSAGEM_ARRASTAR));
    EXPECT_TRUE(pede_arrasto(R"( { "arrastar" : true } )"));
    // A drag request is one member holding the boolean true and nothing else. The number 1 does
    // not pass for true, and an added id is enough to refuse it.
    for (const std::string outra : {R"({"arrastar":false})", R"({"arrastar":true,"id":1})", R"({"arrastar":1})",
                                    R"({"id":1,"metodo":"eco","args":[]})", "arrastar", ""})
        EXPECT_FALSE(pede_arrasto(outra)) << outra;
}

TEST(Chamadas, SoNomesPublicosDoObjetoComListaDeArgumentos) {
    // Names that are empty or start with an underscore are dropped here, and ler_chamada later
    // refuses what this set lacks.
    const auto nomes = alcancaveis({"eco", "_segredo", "", "relatar"});
    EXPECT_EQ(nomes, (std::set<std::string>{"eco", "relatar"}));

    // One posted message and what reading it must give. For a refused call argumentos is left
    // empty and is not compared.
    struct Caso {
        std::string mensagem;
        std::int64_t id;
        std::string metodo;
        std::string argumentos;
        bool recusada;
    };
    // A refused call still comes back with its id, so the page can be told. Missing args count as
    // an empty list, but an object or a string in their place is refused, even the string "[1]". A
    // metodo that is not a string is read as an empty name.
    const std::vector<Caso> casos = {
        {R"({"id":3,"metodo":"eco","args":[1,"a",{"b":null}]})", 3, "eco", R"([1,"a",{"b":null}])", false},
        {R"({"id":4,"metodo":"relatar"})", 4, "relatar", "[]", false},
        {R"({"id":5,"metodo":"_segredo","args":[]})", 5, "_segredo", "", true},
        {R"({"id":6,"metodo":"inexistente","args":[]})", 6, "inexistente", "", true},
        {R"({"id":7,"metodo":"eco","args":{"0":1}})", 7, "eco", "", true},
        {R"({"id":8,"metodo":"eco","args":"[1]"})", 8, "eco", "", true},
        {R"({"id":9,"metodo":["eco"],"args":[]})", 9, "", "", true},
    };
    for (const auto& c : casos) {
        const auto lida = ler_chamada(c.mensagem, nomes);
        // Stops the test here when nothing was read, because the lines below dereference lida.
        ASSERT_TRUE(lida) << c.mensagem;
        EXPECT_EQ(lida->id, c.id) << c.mensagem;
        EXPECT_EQ(lida->metodo, c.metodo) << c.mensagem;
        EXPECT_EQ(lida->recusa.has_value(), c.recusada) << c.mensagem;
        if (!c.recusada) {
            EXPECT_EQ(lida->argumentos, c.argumentos) << c.mensagem;
        }
    }

    // Without a whole-number id there is no pending call to answer.
    for (const std::string sem_id : {R"({"metodo":"eco","args":[]})", R"({"id":"3","metodo":"eco"})",
                                     R"({"id":1.5,"metodo":"eco"})", R"([3,"eco"])", "não é JSON", ""})
        EXPECT_FALSE(ler_chamada(sem_id, nomes)) << sem_id;
}

}  // namespace
}  // namespace plataforma::ponte
