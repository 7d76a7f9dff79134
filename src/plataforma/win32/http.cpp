// HTTPS client on WinHTTP, synchronous: one session, connection and request
// per exchange, redirects and cookies left to the caller, the body read in
// pieces straight from the request handle.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>

#include "plataforma/http.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

namespace {

// Sorts WinHTTP, Winsock and plain Windows wait codes into the few kinds a caller can act on.
// Several codes share a kind: a timeout can arrive as any of four values, and a reset or aborted
// socket counts as a connection error just like a failed connect. A code not listed becomes
// `outro`.
TipoErroHttp tipo_de(DWORD e) {
    switch (e) {
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return TipoErroHttp::url;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return TipoErroHttp::resolucao;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
        case ERROR_WINHTTP_OPERATION_CANCELLED: return TipoErroHttp::conexao;
        case ERROR_WINHTTP_TIMEOUT:
        case ERROR_TIMEOUT:  // what Wine reports for a late response
        case WAIT_TIMEOUT:
        case WSAETIMEDOUT: return TipoErroHttp::tempo_esgotado;
        case WSAECONNRESET:
        case WSAECONNABORTED: return TipoErroHttp::conexao;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return TipoErroHttp::tls;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        case ERROR_WINHTTP_HEADER_NOT_FOUND: return TipoErroHttp::protocolo;
        default: return TipoErroHttp::outro;
    }
}

// Must be called straight after the WinHTTP call that failed: the thread's last error is read
// first, before building the message can overwrite it.
[[noreturn]] void falhar_http(const std::string& url) {
    const DWORD e = GetLastError();
    throw ErroHttp(tipo_de(e), win32::mensagem_erro(e) + ": " + url);
}

// `unique_ptr` skips its deleter for a null pointer, so a handle that failed to open needs no
// check before it is dropped.
struct FecharAlcaHttp {
    void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using AlcaHttp = std::unique_ptr<void, FecharAlcaHttp>;

// Takes over all three handles because the body is still unread when `trocar` returns; closing any
// of them earlier would cut the reading short. The request goes first on destruction, then its
// connection, then the session.
class RespostaWinHttp : public RespostaHttp {
public:
    RespostaWinHttp(int status, CabecalhosHttp cabecalhos, std::string url, std::uint64_t limite, AlcaHttp sessao,
                    AlcaHttp conexao, AlcaHttp pedido)
        : RespostaHttp(status, std::move(cabecalhos), std::move(url), limite),
          sessao_(std::move(sessao)),
          conexao_(std::move(conexao)),
          pedido_(std::move(pedido)) {}

protected:
    std::size_t ler_bruto(char* destino, std::size_t n) override {
        DWORD lidos = 0;
        // WinHTTP counts in DWORD, so a larger `std::size_t` is capped at 1 MiB before the cast. A
        // short read is normal, and 0 bytes with success marks the end of the body.
        const DWORD pedir = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
        if (!WinHttpReadData(pedido_.get(), destino, pedir, &lidos)) falhar_http(url());
        return lidos;
    }

private:
    AlcaHttp sessao_, conexao_, pedido_;  // closed in reverse order
};

// Asks for the header block twice, first for its size and then for its text, and splits it into
// name and value pairs. Repeated headers stay as separate entries, in the order received.
CabecalhosHttp cabecalhos_de(HINTERNET pedido, const std::string& url) {
    DWORD tamanho = 0;
    // Expected to fail for want of a buffer; what matters is the size in bytes it leaves in
    // `tamanho`. Any other failure shows up in the second call, which is checked.
    WinHttpQueryHeaders(pedido, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &tamanho,
                        WINHTTP_NO_HEADER_INDEX);
    std::wstring bruto(tamanho / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(pedido, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, bruto.data(),
                             &tamanho, WINHTTP_NO_HEADER_INDEX))
        falhar_http(url);
    // After success `tamanho` holds the bytes written without the terminator, so this trims the
    // spare characters.
    bruto.resize(tamanho / sizeof(wchar_t));
    const std::string texto = win32::utf8(bruto);
    CabecalhosHttp lista;
    std::size_t inicio = texto.find("\r\n");  // past the status line
    // For "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" (25 characters) the first break is at 15, so the line
    // "A: b" is read from 17 and ends at 21. The next line, at 23, is empty and has no colon; then
    // 23 + 2 is no longer below 25 and the loop stops.
    while (inicio != std::string::npos && inicio + 2 < texto.size()) {
        inicio += 2;
        const auto fim = texto.find("\r\n", inicio);
        const std::string linha = texto.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        if (const auto dois = linha.find(':'); dois != std::string::npos) {
            auto valor = linha.substr(dois + 1);
            valor.erase(0, valor.find_first_not_of(" \t"));
            // For a value of blanks only, the erase above has already emptied it; `npos + 1` then
            // wraps to 0, and this erases nothing.
            valor.erase(valor.find_last_not_of(" \t") + 1);
            lista.emplace_back(linha.substr(0, dois), valor);
        }
        inicio = fim;
    }
    return lista;
}

class HttpWin : public Http {
protected:
    std::unique_ptr<RespostaHttp> trocar(const PedidoHttp& p) override {
        // Refused before anything is sent: ignoring the caller's own authority would check the
        // server against different certificates than the ones asked for.
        if (!p.ca_pem.empty())
            throw ErroHttp(TipoErroHttp::outro, "Autoridade certificadora de teste não suportada no Windows");
        const auto url = analisar_url(p.url);
        if (!url) throw ErroHttp(TipoErroHttp::url, "URL inválida: " + p.url);

        std::wstring agente;
        std::wstring extras;
        for (const auto& [nome, valor] : p.cabecalhos) {
            // The length test spares most names the conversion and comparison, as "User-Agent" has
            // 10 characters. This header is given to the session instead of the extra ones; if it
            // comes twice, the last wins.
            if (nome.size() == 10 && CompareStringOrdinal(win32::utf16(nome).c_str(), -1, L"User-Agent", -1, TRUE) == CSTR_EQUAL)
                agente = win32::utf16(valor);
            else
                extras += win32::utf16(nome + ": " + valor + "\r\n");
        }

        // The proxy (or its automatic configuration) set in Windows' settings,
        // as browsers use it; systems before 8.1 know only the older kind.
        const wchar_t* nome_agente = agente.empty() ? nullptr : agente.c_str();
        AlcaHttp sessao(WinHttpOpen(nome_agente, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sessao)
            sessao.reset(WinHttpOpen(nome_agente, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
        if (!sessao) falhar_http(p.url);
        // WinHTTP reads a timeout of 0 as waiting forever, so the smallest value passed is 1.
        const int conectar = static_cast<int>(std::max<long long>(1, p.tempo_conexao.count()));
        const int esperar = static_cast<int>(std::max<long long>(1, p.tempo_espera.count()));
        // The first limit serves both name resolution and connecting, the second both sending and
        // receiving. Set on the session before the other handles exist, so that they inherit them.
        WinHttpSetTimeouts(sessao.get(), conectar, conectar, esperar, esperar);

        AlcaHttp conexao(WinHttpConnect(sessao.get(), win32::utf16(url->host).c_str(), url->porta, 0));
        if (!conexao) falhar_http(p.url);
        const DWORD seguro = url->esquema == "https" ? WINHTTP_FLAG_SECURE : 0;
        // Escaping is off, so the path goes out exactly as `caminho` holds it; a space in it would
        // not become "%20" here.
        AlcaHttp pedido(WinHttpOpenRequest(conexao.get(), win32::utf16(p.metodo).c_str(), win32::utf16(url->caminho).c_str(),
                                       nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                       seguro | WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
        if (!pedido) falhar_http(p.url);
        DWORD espera_cabecalhos = static_cast<DWORD>(esperar);
        // WinHTTP times the wait for the response headers apart from the receive timeout above, so
        // the same limit is set again here.
        WinHttpSetOption(pedido.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &espera_cabecalhos, sizeof espera_cabecalhos);
        // These must be off before the request is sent. A 3xx answer then comes back as an
        // ordinary status, and the connection is not kept for reuse, since its session ends with
        // this exchange.
        DWORD desligar = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
        WinHttpSetOption(pedido.get(), WINHTTP_OPTION_DISABLE_FEATURE, &desligar, sizeof desligar);
        if (!extras.empty() && !WinHttpAddRequestHeaders(pedido.get(), extras.c_str(), static_cast<DWORD>(-1L),
                                                         WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            falhar_http(p.url);

        // A source takes precedence over `corpo` when both are given.
        const std::uint64_t total = p.fonte ? p.tamanho_fonte : p.corpo.size();
        // The total length is a DWORD in WinHTTP: 4294967295 bytes still fit, one more would be
        // cut to 0 by the cast.
        if (total > 0xFFFFFFFFull) throw ErroHttp(TipoErroHttp::envio, "Corpo grande demais para enviar");
        // A body in memory goes along with the headers: 5 bytes give lengths 5 and 5. A source of
        // 100000 bytes gives 0 and 100000, announcing the total while `enviar` supplies the data
        // afterwards.
        const bool direto = !p.fonte && !p.corpo.empty();
        if (!WinHttpSendRequest(pedido.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                direto ? const_cast<char*>(p.corpo.data()) : WINHTTP_NO_REQUEST_DATA,
                                direto ? static_cast<DWORD>(total) : 0, static_cast<DWORD>(total), 0))
            falhar_http(p.url);
        // The announced body has to be written in full between sending the request and waiting for
        // the response.
        if (p.fonte) enviar(pedido.get(), p);
        if (!WinHttpReceiveResponse(pedido.get(), nullptr)) falhar_http(p.url);

        DWORD status = 0, tamanho = sizeof status;
        if (!WinHttpQueryHeaders(pedido.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &tamanho, WINHTTP_NO_HEADER_INDEX))
            falhar_http(p.url);
        auto cabecalhos = cabecalhos_de(pedido.get(), p.url);
        return std::make_unique<RespostaWinHttp>(static_cast<int>(status), std::move(cabecalhos), p.url, p.limite_corpo,
                                                 std::move(sessao), std::move(conexao), std::move(pedido));
    }

private:
    // Sends the source in blocks of at most 64 KiB: 100000 bytes are asked for as 65536 and then
    // 34464. A source that gives less than asked is simply asked again for the rest; with a size
    // of 0 it is not called.
    static void enviar(HINTERNET pedido, const PedidoHttp& p) {
        std::string bloco(65536, '\0');
        std::uint64_t enviados = 0;
        while (enviados < p.tamanho_fonte) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), p.tamanho_fonte - enviados));
            std::size_t k = 0;
            try {
                k = p.fonte(bloco.data(), n);
            } catch (const std::exception& e) {
                throw ErroHttp(TipoErroHttp::envio, std::string("Falha ao ler o corpo do envio: ") + e.what());
            }
            // Without the zero test a source that ends early would keep this loop turning forever;
            // a count above `n` claims more than the block was offered for.
            if (k == 0 || k > n) throw ErroHttp(TipoErroHttp::envio, "O corpo do envio terminou antes do tamanho anunciado");
            DWORD escritos = 0;
            if (!WinHttpWriteData(pedido, bloco.data(), static_cast<DWORD>(k), &escritos)) falhar_http(p.url);
            enviados += k;
        }
    }
};

}  // namespace

// Built on first use and shared by all callers. `HttpWin` adds no fields, and each exchange keeps
// its handles in locals until the response takes them.
Http& nativo::http() {
    static HttpWin h;
    return h;
}

}  // namespace plataforma
