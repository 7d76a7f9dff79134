#include "backend/atualizacoes.hpp"

#include <string_view>
#include <vector>

#include "backend/achar_programa.hpp"
#include "backend/aparar.hpp"
#include "backend/comando.hpp"
#include "backend/console.hpp"
#include "backend/unicode.hpp"
#include "backend/varredura.hpp"

namespace backend {

namespace {

constexpr double TEMPO_WINGET = 120;

// What winget prints instead of a table when nothing needs an update, as its
// own English and Brazilian Portuguese strings word it (lower case, without
// the final full stop).
constexpr std::string_view NADA_A_ATUALIZAR[] = {
    "no installed package found matching input criteria",
    "no available upgrade found",
    "no newer package versions are available from the configured sources",
    "no applicable update found",
    "nenhum pacote instalado foi encontrado que corresponda aos critérios de entrada",
    "nenhuma atualização disponível encontrada",
    "nenhuma atualização aplicável encontrada",
};

std::string aparar_fim(std::string s) {
    const auto fim = s.find_last_not_of(" \t\n\r\f\v");
    s.erase(fim == std::string::npos ? 0 : fim + 1);
    return s;
}

std::vector<std::string> linhas_de(std::string texto) {
    for (char& c : texto)
        if (c == '\r') c = '\n';
    std::vector<std::string> linhas;
    size_t inicio = 0;
    for (;;) {
        const size_t fim = texto.find('\n', inicio);
        linhas.push_back(aparar_fim(texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio)));
        if (fim == std::string::npos) return linhas;
        inicio = fim + 1;
    }
}

// A line as characters, so that columns count characters as winget lines
// them up and not bytes. Text that is not UTF-8 is taken byte by byte.
std::u32string caracteres(const std::string& s) {
    if (auto c = codigos_utf8(s)) return *c;
    return std::u32string(s.begin(), s.end());
}

std::string utf8_de(const std::u32string& s) {
    std::string r;
    for (char32_t c : s) anexar_utf8(r, c);
    return r;
}

bool so_hifens(const std::string& s) { return s.find_first_not_of('-') == std::string::npos; }

bool comeca_com_digito(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

// The table's header: optional blanks, "Nome" or "Name", at least one blank,
// and "ID" or "Id" somewhere in the line.
bool cabecalho(std::string_view l) {
    const std::size_t p = pular_brancos(l, 0);
    if (!tem(l, p, "Nome") && !tem(l, p, "Name")) return false;
    if (p + 4 == l.size() || !branco(l[p + 4])) return false;
    return l.find("ID") != std::string_view::npos || l.find("Id") != std::string_view::npos;
}

// The count line under the table: digits, one blank, "atualiza" or "upgrade" (any case).
bool contagem(std::string_view l) {
    const std::size_t p = pular_digitos(l, 0);
    if (p == 0 || !tem(l, p, " ")) return false;
    return tem_sem_caixa(l, p + 1, "atualiza") || tem_sem_caixa(l, p + 1, "upgrade");
}

// A letter or digit, then letters, digits, ".", "_", "+" and "-".
bool id_de_pacote(std::string_view id) {
    const auto letra_ou_digito = [](char c) { return digito(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (id.empty() || !letra_ou_digito(id[0])) return false;
    for (char c : id)
        if (!letra_ou_digito(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
    return true;
}

}  // namespace

bool winget_disponivel() { return achar_programa("winget").has_value(); }

std::optional<Json> ler_tabela_winget(const std::string& saida) {
    const auto linhas = linhas_de(saida);
    size_t cab = linhas.size();
    for (size_t i = 0; i < linhas.size(); ++i) {
        if (cabecalho(linhas[i])) {
            cab = i;
            break;
        }
    }
    if (cab == linhas.size()) {
        const std::string minusculo = minusculas_unicode(saida);
        for (const auto frase : NADA_A_ATUALIZAR)
            if (minusculo.find(frase) != std::string::npos) return Json::array();
        return std::nullopt;
    }

    // Column starts: where each run of non-blank characters begins; five at most.
    const std::u32string h = caracteres(linhas[cab]);
    std::vector<size_t> cols;
    for (size_t i = 0; i < h.size() && cols.size() < 5; ++i) {
        const auto branco = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\f' || c == U'\v'; };
        if (!branco(h[i]) && (i == 0 || branco(h[i - 1]))) cols.push_back(i);
    }
    if (cols.size() < 4) return std::nullopt;  // not the table this reader knows

    Json itens = Json::array();
    // The line right below the header is its rule of hyphens.
    for (size_t i = cab + 2; i < linhas.size(); ++i) {
        const std::string limpa = aparar(linhas[i]);
        if (limpa.empty() || contagem(limpa) || so_hifens(limpa)) {
            if (!itens.empty() && comeca_com_digito(limpa)) break;  // the count line ends the table
            continue;
        }
        const std::u32string l = caracteres(linhas[i]);
        std::vector<std::string> partes;
        for (size_t c = 0; c < cols.size(); ++c) {
            const size_t ini = std::min(cols[c], l.size());
            const size_t fim = c + 1 < cols.size() ? std::min(cols[c + 1], l.size()) : l.size();
            partes.push_back(aparar(utf8_de(l.substr(ini, fim > ini ? fim - ini : 0))));
        }
        if (partes[1].empty()) continue;
        itens.push_back({{"nome", partes[0]}, {"id", partes[1]}, {"atual", partes[2]}, {"nova", partes[3]}});
    }
    return itens;
}

Json programas_desatualizados() {
    const Json erro = {{"ok", false}, {"erro", "winget"}};
    if (!winget_disponivel()) return erro;
    const auto [codigo, saida] = rodar(
        {"winget", "upgrade", "--include-unknown", "--accept-source-agreements", "--disable-interactivity"},
        TEMPO_WINGET, "utf-8");
    if (codigo == -1) return erro;  // did not start, or ran past its time
    auto itens = ler_tabela_winget(saida);
    if (!itens) return erro;
    return {{"ok", true}, {"itens", std::move(*itens)}};
}

bool atualizar_programa(const Json& pid) {
    std::string alvo = "--all";
    if (!pid.is_null() && !(pid.is_string() && pid.get_ref<const std::string&>().empty())) {
        // The id reaches a command line: only the characters package ids are made of.
        if (!pid.is_string() || !id_de_pacote(pid.get_ref<const std::string&>())) return false;
        alvo = "--id \"" + pid.get<std::string>() + "\" --exact";
    }
    return abrir_console("winget upgrade " + alvo + " --accept-source-agreements --accept-package-agreements",
                         "Korvana - atualizando programas");
}

}  // namespace backend
