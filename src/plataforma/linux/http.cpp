// HTTPS client on libcurl. Each response drives its own transfer through a
// multi handle, so the body is pulled by the reader as it arrives instead of
// being pushed into memory whole.
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>

#include "plataforma/http.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {

using RelogioEstavel = std::chrono::steady_clock;

// The kind of a failed transfer and how the program words it: libcurl's own
// texts are English.
struct FalhaCurl {
    // The category that the caller receives in ErroHttp; the text beside it is a literal and needs
    // no freeing.
    TipoErroHttp tipo;
    const char* texto;
};

FalhaCurl falha_curl(CURLcode c) {
    using T = TipoErroHttp;
    // Codes without a case fall into the general kind. falhar_se_erro adds the number to the
    // message, so they can still be told apart.
    switch (c) {
        case CURLE_URL_MALFORMAT: return {T::url, "Endereço mal formado"};
        case CURLE_UNSUPPORTED_PROTOCOL: return {T::url, "Protocolo não suportado"};
        case CURLE_COULDNT_RESOLVE_HOST: return {T::resolucao, "Não foi possível encontrar o servidor"};
        case CURLE_COULDNT_RESOLVE_PROXY: return {T::resolucao, "Não foi possível encontrar o proxy"};
        case CURLE_COULDNT_CONNECT: return {T::conexao, "Não foi possível conectar ao servidor"};
        case CURLE_SEND_ERROR: return {T::conexao, "Falha ao enviar dados pela rede"};
        case CURLE_RECV_ERROR: return {T::conexao, "Falha ao receber dados da rede"};
        case CURLE_GOT_NOTHING: return {T::conexao, "O servidor não respondeu nada"};
        case CURLE_PARTIAL_FILE: return {T::conexao, "A resposta chegou incompleta"};
        case CURLE_OPERATION_TIMEDOUT: return {T::tempo_esgotado, "Tempo esgotado"};
        case CURLE_SSL_CONNECT_ERROR: return {T::tls, "Falha ao estabelecer a conexão segura"};
        case CURLE_PEER_FAILED_VERIFICATION: return {T::tls, "O certificado do servidor não foi aceito"};
        case CURLE_SSL_CERTPROBLEM: return {T::tls, "Problema com o certificado do cliente"};
        case CURLE_SSL_CIPHER: return {T::tls, "Nenhuma cifra em comum com o servidor"};
        case CURLE_SSL_CACERT_BADFILE: return {T::tls, "Não foi possível ler os certificados de confiança"};
        case CURLE_SSL_SHUTDOWN_FAILED: return {T::tls, "Falha ao encerrar a conexão segura"};
        case CURLE_SSL_CRL_BADFILE: return {T::tls, "Não foi possível ler a lista de certificados revogados"};
        case CURLE_SSL_ISSUER_ERROR: return {T::tls, "O emissor do certificado não foi aceito"};
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return {T::tls, "A chave pública do servidor não é a esperada"};
        case CURLE_SSL_INVALIDCERTSTATUS: return {T::tls, "O estado do certificado do servidor é inválido"};
        case CURLE_WEIRD_SERVER_REPLY: return {T::protocolo, "Resposta do servidor fora do protocolo"};
        case CURLE_HTTP2: return {T::protocolo, "Erro no protocolo HTTP/2"};
        case CURLE_HTTP2_STREAM: return {T::protocolo, "Erro num fluxo HTTP/2"};
        case CURLE_BAD_CONTENT_ENCODING: return {T::protocolo, "Codificação do conteúdo não reconhecida"};
        case CURLE_READ_ERROR: return {T::envio, "Falha ao ler os dados a enviar"};
        // ao_enviar causes this code when it aborts, but then falhar_se_erro prefers the more
        // exact text left in erro_fonte_.
        case CURLE_ABORTED_BY_CALLBACK: return {T::envio, "Transferência interrompida"};
        case CURLE_OUT_OF_MEMORY: return {T::outro, "Memória insuficiente"};
        default: return {T::outro, "Falha na transferência"};
    }
}

// One exchange: the easy handle, its multi handle, and what the callbacks
// have gathered so far.
class Transferencia {
public:
    // Only a reference to the request is kept, so the request must outlive this object. The easy
    // handle joins the multi handle after all its options are set.
    explicit Transferencia(const PedidoHttp& p) : pedido_(p) {
        easy_ = curl_easy_init();
        multi_ = curl_multi_init();
        if (!easy_ || !multi_) throw ErroHttp(TipoErroHttp::outro, "libcurl não pôde ser iniciada");
        configurar();
        curl_multi_add_handle(multi_, easy_);
    }

    ~Transferencia() {
        // The easy handle has to leave the multi handle before either is cleaned up. The header
        // list goes last, since libcurl uses it without copying it.
        if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        if (lista_) curl_slist_free_all(lista_);
    }

    // libcurl holds `this` as callback data and the handles have a single owner, so a copy would
    // be wrong on both counts.
    Transferencia(const Transferencia&) = delete;
    Transferencia& operator=(const Transferencia&) = delete;

    // Runs the exchange until the final response's headers are in.
    void esperar_cabecalhos() {
        // Body bytes that arrive in the same round as the headers are not lost: they stay in
        // dados_ for ler.
        avancar([this] { return cabecalhos_completos_; });
        if (!cabecalhos_completos_) {
            falhar_se_erro();
            throw ErroHttp(TipoErroHttp::protocolo, "Resposta sem cabeçalhos de " + pedido_.url);
        }
    }

    // Gives up to n bytes, and 0 only at the end of the body when n is positive. With 16384 bytes
    // buffered and n = 10000, the calls give 10000, then 6384, and only the third one goes to the
    // network.
    std::size_t ler(char* destino, std::size_t n) {
        if (pos_ == dados_.size()) {
            dados_.clear();
            pos_ = 0;
            avancar([this] { return !dados_.empty(); });
            if (dados_.empty()) {
                // Reached only when the buffer is empty, so bytes received before a failure are
                // delivered first and the error is thrown afterwards.
                falhar_se_erro();
                return 0;
            }
        }
        const std::size_t k = std::min(n, dados_.size() - pos_);
        std::memcpy(destino, dados_.data() + pos_, k);
        pos_ += k;
        return k;
    }

    int status = 0;
    CabecalhosHttp cabecalhos;

private:
    // curl_easy_setopt is variadic and does not convert its argument: the value must already have
    // the type the option expects, hence 0L and the casts below.
    void opcao(CURLoption o, auto valor) {
        if (curl_easy_setopt(easy_, o, valor) != CURLE_OK)
            throw ErroHttp(TipoErroHttp::outro, "Opção da libcurl recusada: " + std::to_string(o));
    }

    void configurar() {
        opcao(CURLOPT_URL, pedido_.url.c_str());
        opcao(CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect comes back to the caller like any other response.
        opcao(CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its time-outs, which does not go well with several
        // threads.
        opcao(CURLOPT_NOSIGNAL, 1L);
        opcao(CURLOPT_FORBID_REUSE, 1L);
        opcao(CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate match the host name, besides the check of its
        // chain above.
        opcao(CURLOPT_SSL_VERIFYHOST, 2L);
        // libcurl takes 0 as its own default limit, so anything below 1 ms is raised to 1.
        opcao(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, pedido_.tempo_conexao.count())));
        if (!pedido_.ca_pem.empty()) {
            // With CURL_BLOB_COPY libcurl keeps its own copy, so this local structure may go out
            // of scope.
            curl_blob blob{const_cast<char*>(pedido_.ca_pem.data()), pedido_.ca_pem.size(), CURL_BLOB_COPY};
            opcao(CURLOPT_CAINFO_BLOB, &blob);
            // In place of the system's roots, not beside them: libcurl would
            // otherwise also parse the whole system bundle for every
            // connection.
            opcao(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
            opcao(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        }
        // The callbacks are static because libcurl calls plain C functions; each finds its object
        // through the pointer set beside it.
        opcao(CURLOPT_HEADERFUNCTION, &Transferencia::ao_cabecalho);
        opcao(CURLOPT_HEADERDATA, this);
        opcao(CURLOPT_WRITEFUNCTION, &Transferencia::ao_receber);
        opcao(CURLOPT_WRITEDATA, this);
        // libcurl calls the progress function only when this is 0.
        opcao(CURLOPT_NOPROGRESS, 0L);
        opcao(CURLOPT_XFERINFOFUNCTION, &Transferencia::ao_progresso);
        opcao(CURLOPT_XFERINFODATA, this);
        opcao(CURLOPT_PREREQFUNCTION, &Transferencia::ao_conectar);
        opcao(CURLOPT_PREREQDATA, this);

        // A POST with nothing to send still takes this path and announces a length of 0.
        const bool com_corpo = pedido_.fonte || !pedido_.corpo.empty() || pedido_.metodo == "POST";
        if (com_corpo) {
            opcao(CURLOPT_POST, 1L);
            // No POSTFIELDS is set, so libcurl asks ao_enviar for the body, which must deliver
            // exactly this many bytes.
            const auto tamanho = pedido_.fonte ? pedido_.tamanho_fonte : pedido_.corpo.size();
            opcao(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(tamanho));
            opcao(CURLOPT_READFUNCTION, &Transferencia::ao_enviar);
            opcao(CURLOPT_READDATA, this);
        } else {
            opcao(CURLOPT_HTTPGET, 1L);
        }
        // Replaces only the method word. A PUT with a body keeps the POST machinery above and
        // merely goes out under another name.
        if (pedido_.metodo != "GET" && pedido_.metodo != "POST") opcao(CURLOPT_CUSTOMREQUEST, pedido_.metodo.c_str());
        bool com_accept = false;
        for (const auto& [nome, valor] : pedido_.cabecalhos) {
            // curl_slist_append copies the text, so the temporary string may die here.
            lista_ = curl_slist_append(lista_, (nome + ": " + valor).c_str());
            // Header names ignore case, so "accept" from the caller counts too.
            com_accept = com_accept || strcasecmp(nome.c_str(), "Accept") == 0;
        }
        // Only the caller's headers: not libcurl's own "Accept: */*", and no
        // "Expect: 100-continue" round trip before a body.
        if (!com_accept) lista_ = curl_slist_append(lista_, "Accept:");
        // A name with nothing after the colon tells libcurl to leave that header out, not to send
        // it empty.
        lista_ = curl_slist_append(lista_, "Expect:");
        opcao(CURLOPT_HTTPHEADER, lista_);
    }

    // Drives the transfer until `pronto` holds or the transfer ends, whichever comes first. It
    // throws on cancellation, silence or an internal failure; the transfer's own result is left in
    // resultado_ for falhar_se_erro.
    template <typename Condicao>
    void avancar(Condicao pronto) {
        // Time that the caller spent between two reads is not the server's silence, so the count
        // starts afresh.
        ultimo_progresso_ = RelogioEstavel::now();
        while (!pronto() && !fim_) {
            int ativos = 0;
            if (const CURLMcode mc = curl_multi_perform(multi_, &ativos); mc != CURLM_OK)
                throw ErroHttp(TipoErroHttp::outro, "[CURLM " + std::to_string(mc) + "] Falha interna da libcurl");
            int restantes = 0;
            // The result of a transfer comes only through this queue, not from curl_multi_perform,
            // whose return value concerns the multi handle.
            while (CURLMsg* m = curl_multi_info_read(multi_, &restantes)) {
                if (m->msg == CURLMSG_DONE) {
                    fim_ = true;
                    resultado_ = m->data.result;
                }
            }
            // Tested again before waiting, so data that has just arrived is handed over without a
            // pause.
            if (pronto() || fim_) break;
            if (pedido_.cancelado && pedido_.cancelado())
                throw ErroHttp(TipoErroHttp::outro, "Pedido cancelado: " + pedido_.url);
            // Before the connection is up, libcurl's own connect time-out rules.
            const auto espera = pedido_.tempo_espera;
            // This limits silence, not total duration: with a limit of 30 s, a download of ten
            // minutes passes as long as bytes keep moving.
            if (conectado_ && RelogioEstavel::now() - ultimo_progresso_ > espera)
                throw ErroHttp(TipoErroHttp::tempo_esgotado, "Tempo esgotado esperando dados de " + pedido_.url);
            // Returns early on network activity; the 50 ms ceiling keeps the cancellation and
            // silence tests running.
            curl_multi_poll(multi_, nullptr, 0, 50, nullptr);
        }
    }

    void falhar_se_erro() const {
        // A transfer still under way has no result yet, and CURLE_OK means that an empty buffer is
        // simply the end.
        if (!fim_ || resultado_ == CURLE_OK) return;
        // For a failed source libcurl knows only that a callback aborted, so the saved reason
        // takes precedence.
        if (!erro_fonte_.empty()) throw ErroHttp(TipoErroHttp::envio, erro_fonte_);
        const auto [tipo, texto] = falha_curl(resultado_);
        throw ErroHttp(tipo, "[CURLE " + std::to_string(resultado_) + "] " + texto + ": " + pedido_.url);
    }

    static std::size_t ao_cabecalho(char* dados, std::size_t, std::size_t n, void* eu) {
        auto* t = static_cast<Transferencia*>(eu);
        std::string_view linha(dados, n);
        while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r')) linha.remove_suffix(1);
        // Each status line opens a new block, such as a 103 before the final 200, and drops the
        // headers of the previous one. From "HTTP/1.1 200 OK" the three characters after the first
        // space give 200.
        if (linha.starts_with("HTTP/")) {
            t->cabecalhos.clear();
            const auto espaco = linha.find(' ');
            t->status = espaco == std::string_view::npos ? 0 : std::atoi(std::string(linha.substr(espaco + 1, 3)).c_str());
        } else if (linha.empty()) {
            // An empty line closes a block. Interim 1xx blocks do not count as the response, so
            // the wait goes on.
            if (t->status >= 200) t->cabecalhos_completos_ = true;
        } else if (const auto dois = linha.find(':'); dois != std::string_view::npos) {
            // Split at the first colon only, so a value such as a URL keeps its own.
            std::string_view valor = linha.substr(dois + 1);
            while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
            while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.remove_suffix(1);
            // Repeated names are all kept, in order of arrival.
            t->cabecalhos.emplace_back(std::string(linha.substr(0, dois)), std::string(valor));
        }
        // Any other count would make libcurl abort the transfer.
        return n;
    }

    static std::size_t ao_receber(char* dados, std::size_t, std::size_t n, void* eu) {
        auto* t = static_cast<Transferencia*>(eu);
        t->cabecalhos_completos_ = true;
        // Appended, since one round of curl_multi_perform may deliver several pieces before ler
        // takes them.
        t->dados_.append(dados, n);
        t->ultimo_progresso_ = RelogioEstavel::now();
        return n;
    }

    static std::size_t ao_enviar(char* destino, std::size_t tam, std::size_t n, void* eu) {
        auto* t = static_cast<Transferencia*>(eu);
        const std::size_t max = tam * n;
        const PedidoHttp& p = t->pedido_;
        if (!p.fonte) {
            // Once the whole text is sent, k is 0, which tells libcurl that the body has ended.
            const std::size_t k = std::min(max, p.corpo.size() - t->enviados_);
            std::memcpy(destino, p.corpo.data() + t->enviados_, k);
            t->enviados_ += k;
            return k;
        }
        // The source is never asked for more than was announced: with 100000 bytes and room for
        // 65536, the second request is for at most 34464 if the first was filled.
        const auto falta = p.tamanho_fonte - t->enviados_;
        if (falta == 0) return 0;
        // An exception must not travel through libcurl's C code, so it becomes a saved text and an
        // abort.
        try {
            const std::size_t k = p.fonte(destino, static_cast<std::size_t>(std::min<std::uint64_t>(max, falta)));
            // An early end would leave the server waiting for the announced bytes, and more than
            // `max` would not fit in the buffer.
            if (k == 0 || k > max) {
                t->erro_fonte_ = "O corpo do envio terminou antes do tamanho anunciado";
                return CURL_READFUNC_ABORT;
            }
            t->enviados_ += k;
            return k;
        } catch (const std::exception& e) {
            t->erro_fonte_ = std::string("Falha ao ler o corpo do envio: ") + e.what();
            return CURL_READFUNC_ABORT;
        }
    }

    static int ao_progresso(void* eu, curl_off_t, curl_off_t baixados, curl_off_t, curl_off_t enviados) {
        auto* t = static_cast<Transferencia*>(eu);
        // libcurl also calls this when nothing moves, so only a change in the running total counts
        // as progress. Uploaded bytes count as well.
        if (baixados + enviados != t->movidos_) {
            t->movidos_ = baixados + enviados;
            t->ultimo_progresso_ = RelogioEstavel::now();
        }
        return 0;
    }

    static int ao_conectar(void* eu, char*, char*, int, int) {
        auto* t = static_cast<Transferencia*>(eu);
        // Called when the connection is ready and the request is about to go out. From here on the
        // silence limit in avancar applies.
        t->conectado_ = true;
        t->ultimo_progresso_ = RelogioEstavel::now();
        return CURL_PREREQFUNC_OK;
    }

    const PedidoHttp& pedido_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    curl_slist* lista_ = nullptr;
    bool cabecalhos_completos_ = false;
    bool conectado_ = false;
    bool fim_ = false;
    CURLcode resultado_ = CURLE_OK;
    // Bytes received and not yet handed out start at pos_; ler empties the buffer only after all
    // of them are taken.
    std::string dados_;
    std::size_t pos_ = 0;
    std::uint64_t enviados_ = 0;
    curl_off_t movidos_ = 0;
    // Written by ao_enviar, which cannot throw through libcurl, and thrown later by
    // falhar_se_erro.
    std::string erro_fonte_;
    RelogioEstavel::time_point ultimo_progresso_ = RelogioEstavel::now();
};

class RespostaCurl : public RespostaHttp {
public:
    // The base is initialized before the members, so the status, headers and URL are read while
    // both pointers are still full.
    RespostaCurl(std::unique_ptr<PedidoHttp> pedido, std::unique_ptr<Transferencia> t, std::uint64_t limite)
        : RespostaHttp(t->status, t->cabecalhos, pedido->url, limite), pedido_(std::move(pedido)), t_(std::move(t)) {}

protected:
    std::size_t ler_bruto(char* destino, std::size_t n) override { return t_->ler(destino, n); }

private:
    std::unique_ptr<PedidoHttp> pedido_;  // the transfer reads the body and URL from it
    // Declared after pedido_, so it is destroyed first and its reference to the request never
    // dangles.
    std::unique_ptr<Transferencia> t_;
};

class HttpCurl : public Http {
public:
    // Global setup must come before any handle is made; the static object in nativo::http sees to
    // that. Ignoring SIGPIPE affects the whole process.
    HttpCurl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        // A peer that closes while we write must fail that write, not end the
        // program: TLS writes go through plain send(), which raises SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
    }

protected:
    std::unique_ptr<RespostaHttp> trocar(const PedidoHttp& pedido) override {
        // The response outlives this call, so it needs its own copy of the request. On the heap
        // its address stays the same when the pointer is moved, and the transfer's reference stays
        // valid.
        auto copia = std::make_unique<PedidoHttp>(pedido);
        auto t = std::make_unique<Transferencia>(*copia);
        t->esperar_cabecalhos();
        // Taken beforehand because the order in which arguments are evaluated is not fixed, and
        // `copia` may already be empty by then.
        const auto limite = copia->limite_corpo;
        return std::make_unique<RespostaCurl>(std::move(copia), std::move(t), limite);
    }
};

}  // namespace

Http& nativo::http() {
    static HttpCurl h;
    return h;
}

}  // namespace plataforma
