/*
 * Runs child processes and turns what they print into UTF-8 text with LF line ends or, for
 * PowerShell pipelines, into a JSON list. Every run passes through rodar, which checks its
 * arguments, calls the platform's executor and decodes both streams. The PowerShell functions
 * build on it by adding text before and after the script. Bad arguments throw, whereas a failed
 * start or a time-out comes back as code -1 with a message in place of the output.
 */
#include "backend/comando.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "backend/aparar.hpp"
#include "backend/unicode.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/plataforma.hpp"

namespace backend {

namespace {

// Code page 850, bytes 0x80 to 0xFF (the lower half is ASCII).
constexpr std::array<char16_t, 128> CP850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Every byte has a character here, so nothing is dropped; 0x87, for one, takes entry 7, "ç". The
// result can outgrow the reserved size, since upper-half characters need two or three bytes.
std::string de_cp850(const std::string& bytes) {
    std::string s;
    s.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80)
            s += static_cast<char>(b);
        else
            anexar_utf8(s, CP850[b - 0x80]);
    }
    return s;
}

// Keeps every well-formed UTF-8 sequence and drops each byte that does not
// start one, as a decoder told to ignore errors does.
std::string de_utf8(const std::string& bytes) {
    std::string s;
    s.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    auto u = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // The bounds test comes first, so a sequence cut off by the end of the input counts as
    // malformed.
    auto cont = [&](size_t k) { return k < n && (u(k) & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned char b = u(i);
        // Zero stays for bytes that cannot lead a sequence: stray continuations, 0xC0 and 0xC1
        // (overlong ASCII), and those above 0xF4.
        size_t len = 0;
        if (b < 0x80) {
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = cont(i + 1) ? 2 : 0;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // The second byte's range is narrower after two leads: 0xE0 would otherwise allow
            // overlong forms, and 0xED the surrogates U+D800 to U+DFFF.
            const unsigned char lo = (b == 0xE0) ? 0xA0 : 0x80, hi = (b == 0xED) ? 0x9F : 0xBF;
            len = (i + 1 < n && u(i + 1) >= lo && u(i + 1) <= hi && cont(i + 2)) ? 3 : 0;
        } else if (b >= 0xF0 && b <= 0xF4) {
            // Likewise 0xF0 excludes overlong forms, and 0xF4 anything above U+10FFFF.
            const unsigned char lo = (b == 0xF0) ? 0x90 : 0x80, hi = (b == 0xF4) ? 0x8F : 0xBF;
            len = (i + 1 < n && u(i + 1) >= lo && u(i + 1) <= hi && cont(i + 2) && cont(i + 3)) ? 4 : 0;
        }
        if (len == 0) {
            // Only the lead is skipped, so what follows gets its own chance: E2 41 loses E2 and
            // keeps "A".
            ++i;
            continue;
        }
        s.append(bytes, i, len);
        i += len;
    }
    return s;
}

std::string normalizar_linhas(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            r += '\n';
            // The LF of a pair is consumed with its CR; "\r\r\n" therefore gives two line ends,
            // not three.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

// Ends with a semicolon so that a script can be appended directly.
constexpr const char* PREFIXO_POWERSHELL =
    "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ProgressPreference='SilentlyContinue';";

}  // namespace

std::string decodificar(const std::string& bytes, const std::string& encoding) {
    const std::string nome = minusculas_unicode(encoding);
    std::string texto;
    if (nome == "cp850" || nome == "850" || nome == "ibm850")
        texto = de_cp850(bytes);
    else if (nome == "utf-8" || nome == "utf8" || nome == "utf_8")
        texto = de_utf8(bytes);
    else
        throw std::invalid_argument("codificação desconhecida: " + encoding);
    return normalizar_linhas(texto);
}

ResultadoComando rodar(const std::vector<std::string>& cmd, double timeout, const std::string& encoding) {
    for (const auto& arg : cmd)
        if (arg.find('\0') != std::string::npos) throw std::invalid_argument("argumento com caractere NUL");
    if (cmd.empty()) throw std::invalid_argument("comando vazio");
    decodificar("", encoding);  // an unknown encoding fails before anything runs

    // Rounding up keeps a tiny positive time-out from becoming zero: 0.0004 s waits 1 ms. Negative
    // values count as zero.
    const auto limite = std::chrono::milliseconds(static_cast<long long>(std::ceil(std::max(0.0, timeout) * 1000)));
    const plataforma::Execucao e = plataforma::atual().executor->executar(cmd, limite);
    // Whatever the program printed before a time-out is discarded in favour of the message.
    if (!e.iniciou || e.expirou) return {-1, e.mensagem};
    // Each stream is decoded separately, so a broken sequence or CR ending the first cannot join
    // up with the start of the second.
    return {e.codigo, decodificar(e.saida, encoding) + decodificar(e.erros, encoding)};
}

// The script travels as a single argument, and the prefix makes PowerShell write the UTF-8 that is
// decoded here.
ResultadoComando powershell(const std::string& script, double timeout) {
    return rodar({"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                  std::string(PREFIXO_POWERSHELL) + script},
                 timeout, "utf-8");
}

namespace {

// The list in PowerShell's JSON output (empty output is an empty list); none
// when the output is not JSON.
std::optional<Json> lista_powershell(const std::string& saida) {
    const std::string texto = aparar(saida);
    if (texto.empty()) return Json::array();
    size_t inicio = 0;
    if (texto[0] != '[') {
        // Text printed ahead of an object is skipped: in `aviso {"a":1}` reading starts at
        // position 6. A bare number or string has no brace and gives none.
        inicio = texto.find('{');
        // Neither an array nor an object: nothing the callers can use.
        if (inicio == std::string::npos) return std::nullopt;
    }
    Json valor = plataforma::ler_json_externo(std::string_view(texto).substr(inicio));
    if (valor.is_discarded()) return std::nullopt;
    if (valor.is_array()) return valor;
    // ConvertTo-Json prints a single result as a bare object, so it is wrapped to keep the answer
    // a list.
    return Json::array({std::move(valor)});
}

// The pipe binds to the script's last statement only; output of earlier statements would reach the
// text unconverted.
constexpr const char* PARA_JSON = " | ConvertTo-Json -Depth 4 -Compress";

}  // namespace

Json ler_json_powershell(const std::string& saida) { return lista_powershell(saida).value_or(Json::array()); }

// The exit code is ignored, so a failed run whose message holds no JSON looks the same as an empty
// result.
Json powershell_json(const std::string& script, double timeout) {
    return ler_json_powershell(powershell(script + PARA_JSON, timeout).second);
}

std::optional<Json> powershell_consulta(const std::string& script, double timeout) {
    // Some failures (a broken CIM class, access denied) are only errors that
    // PowerShell reports and goes on from: made to stop, they end it with a
    // non-zero code.
    const auto [codigo, saida] = powershell("$ErrorActionPreference='Stop';" + script + PARA_JSON, timeout);
    // Tested before parsing, because after a failure the text holds a message or error output;
    // this also covers the -1 of rodar.
    if (codigo != 0) return std::nullopt;
    return lista_powershell(saida);
}

}  // namespace backend
