// Readers of text from outside (tool outputs, launcher files): a line of any
// length is read on a thread with the stack of a Windows thread, and the
// answers are those of the patterns that describe each format.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>

#include "apoio/apoio.hpp"
#include "apoio/pilha.hpp"
#include "apoio/textos.hpp"
#include "backend/atualizacoes.hpp"
#include "backend/lojas.hpp"
#include "backend/plano_energia.hpp"
#include "backend/rede_info.hpp"

namespace {

// Long enough that a reader recursing once per character would use up a one megabyte stack.
const std::string BRANCOS(100'000, ' ');

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count.
std::string coluna(const std::string& texto, std::size_t largura) { return texto + std::string(largura - texto.size(), ' '); }

TEST(LeitoresLongos, LinhasDeCemMilCaracteresNumaPilhaDeUmMega) {
    const std::size_t nome = 100'010;
    // A progress line comes first, then a table whose Name column is 100,010 wide, so Id starts at
    // 100,010, Version at 100,020 and Available at 100,030. The row is padded to the same offsets.
    // The count line ends that table, and the second header has no rows, so one program is
    // expected.
    const std::string tabela = BRANCOS + "-\\|/ a carregar\n" + coluna("Name", nome) + "Id        Version   Available Source\n" +
                               std::string(nome + 40, '-') + "\n" + coluna("Jogo", nome) +
                               "Jogo.X    1.0       2.0       winget\n" + "1" + std::string(100'000, '0') +
                               " upgrades available.\n" + coluna("Name", 8) + "Id  Version Available\n";
    const std::string pasta_longa = "C:/" + std::string(100'000, 'a');
    Json tabela_lida, guid;
    std::string riot, riot_longa;
    std::pair<std::string, Json> wifi, sinal_enorme;
    // Both start as the opposite of what is expected, so a body that never ran would fail the
    // checks.
    bool id_longo = false, id_longo_recusado = true;
    apoio::ComFakes f;
    // The thread only fills the captured variables; the assertions come after it, on the test's
    // own thread.
    apoio::numa_pilha_de(apoio::PILHA_WINDOWS, [&] {
        id_longo = backend::atualizar_programa(std::string(100'000, 'a'));
        id_longo_recusado = backend::atualizar_programa(std::string(100'000, 'a') + " & calc");
        tabela_lida = *backend::ler_tabela_winget(tabela);
        riot = backend::_riot_pasta_instalacao("product_install_full_path:" + BRANCOS + "\"C:/Riot Games/VALORANT/live\"\n");
        riot_longa = backend::_riot_pasta_instalacao("product_install_full_path: " + pasta_longa + "\n");
        wifi = backend::ler_wifi("    SSID" + BRANCOS + ":" + BRANCOS + "Casa 5G\n    Sinal" + BRANCOS + ":  80%\n");
        sinal_enorme = backend::ler_wifi("    Signal : " + std::string(100'000, '9') + "%\n");
        guid = backend::_achar_guid(std::string(100'000, 'a') + " (8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c)");
    });
    EXPECT_EQ(tabela_lida, Json::array({{{"nome", "Jogo"}, {"id", "Jogo.X"}, {"atual", "1.0"}, {"nova", "2.0"}}}));
    EXPECT_EQ(riot, "C:/Riot Games/VALORANT/live");
    EXPECT_EQ(riot_longa, pasta_longa);
    EXPECT_EQ(wifi, (std::pair<std::string, Json>{"Casa 5G", 80}));
    EXPECT_EQ(sinal_enorme.second, nullptr);  // no percentage an int holds
    EXPECT_EQ(guid, "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
    EXPECT_TRUE(id_longo);
    EXPECT_FALSE(id_longo_recusado);
    // The refused id, which carries " & calc", must not have reached the executor; the accepted
    // one accounts for the single entry.
    EXPECT_EQ(f.fakes.executor.soltos().size(), 1u);
}

// The patterns that describe the formats, matched as a regular expression
// library does: the readers must give the same answers.
std::string riot_pelo_padrao(const std::string& texto) {
    // The blanks may cross a line break, so the path can sit on the next line. For a key followed
    // by a space and "" the pattern backs off until the space itself is the value, which trims to
    // empty; the search does not go on to a later key. Static, so the pattern is built once for
    // thousands of texts.
    static const std::regex re("product_install_full_path:\\s*\"?([^\"\\r\\n]+)\"?");
    std::smatch m;
    if (!std::regex_search(texto, m, re)) return "";
    const std::string v = m.str(1);
    const auto a = v.find_first_not_of(" \t\n\r\f\v");
    return a == std::string::npos ? "" : v.substr(a, v.find_last_not_of(" \t\n\r\f\v") - a + 1);
}

std::pair<std::string, Json> wifi_pelo_padrao(const std::string& saida) {
    // The anchor keeps BSSID from matching, and is why the text is fed line by line.
    static const std::regex ssid(R"(^\s*SSID\s*:\s*(.+)$)");
    // Searched in the whole text, so the blanks may span lines, but the percent sign must follow
    // the digits directly.
    static const std::regex sinal(R"((?:Sinal|Signal)\s*:\s*(\d+)%)");
    // An empty name and a null signal are the answers when nothing matches; each half is found
    // independently of the other.
    std::pair<std::string, Json> r{"", nullptr};
    std::istringstream linhas(saida);
    std::string linha;
    std::smatch m;
    while (std::getline(linhas, linha))
        if (std::regex_search(linha, m, ssid)) {
            const std::string v = m[1].str();
            const auto a = v.find_first_not_of(" \t\n\r\f\v");
            // A line such as "SSID:" with two blanks after it matches with one blank as the value.
            // The name becomes empty and the loop still stops there.
            r.first = a == std::string::npos ? "" : v.substr(a, v.find_last_not_of(" \t\n\r\f\v") - a + 1);
            break;
        }
    if (std::regex_search(saida, m, sinal)) {
        try {
            r.second = std::stoi(m[1].str());
        } catch (const std::out_of_range&) {
            // Digits past what an int holds: no signal.
        }
    }
    return r;
}

Json guid_pelo_padrao(const std::string& texto) {
    // No boundaries around the pattern, so a GUID glued to other characters is found and returned
    // in the case it was written.
    static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", std::regex::icase);
    std::smatch m;
    if (std::regex_search(texto, m, re)) return m.str(0);
    return nullptr;
}

TEST(LeitoresLongos, MesmasRespostasQueOsPadroesDosFormatos) {
    // The pieces include lone line breaks, tabs and quotes, which land between the key and its
    // value where the reader and the pattern are likeliest to differ.
    auto riot = apoio::textos_de_pecas({"product_install_full_path:", " ", "\t", "\n", "\r", "\"", "C:/x", "a b", "y"},
                                       4000, 8);
    for (const auto& t : apoio::textos_mudados({"product_install_full_path: \"\"\r\nproduct_install_full_path: \"C:/x\"\n",
                                                "product_install_full_path:\n  \"C:/Riot Games/x\"\n"},
                                               " \"\n\r\ty", 4000, 3))
        riot.push_back(t);
    // PrintToString escapes control characters, so a failing text can be read in the message.
    for (const auto& t : riot)
        EXPECT_EQ(backend::_riot_pasta_instalacao(t), riot_pelo_padrao(t)) << testing::PrintToString(t);
    // BSSID contains SSID, which catches a reader that looks for the word anywhere in a line.
    auto wifi = apoio::textos_de_pecas({"SSID", "BSSID", " ", ":", "\n", "\r", "Casa", "Sinal", "Signal", "%", "7", "80", "x"},
                                       4000, 10);
    for (const auto& t : apoio::textos_mudados({"  SSID : \r\n  SSID : Casa\r\n  Sinal : 80%\r\n",
                                                "SSID:\nBSSID : x\n SSID  :  Casa 5G \nSignal: 7%"},
                                               " :\r\nx%", 4000, 3))
        wifi.push_back(t);
    for (const auto& t : wifi) EXPECT_EQ(backend::ler_wifi(t), wifi_pelo_padrao(t)) << testing::PrintToString(t);
    // GUIDs with a few characters changed, added or taken away.
    static const std::regex GUID_INTEIRO("[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}");
    // The second seed is mixed case with a character stuck on each side: the finder accepts it,
    // the whole-text check does not.
    for (const auto& t : apoio::textos_mudados(
             {"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "(x8C5E7FDA-e8bf-4a96-9a85-a6e23a8c635c1)"}, "0aF-g ", 4000, 3)) {
        EXPECT_EQ(backend::_achar_guid(t), guid_pelo_padrao(t)) << t;
        EXPECT_EQ(backend::_guid_valido(t), std::regex_match(t, GUID_INTEIRO)) << t;
    }
}

}  // namespace
