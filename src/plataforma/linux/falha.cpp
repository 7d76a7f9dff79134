/*
 * Turns an errno value into the message shown to the user: the number in brackets, a fixed
 * Portuguese text and, when given, the target in quotes. The texts come from a table in the code,
 * so they depend neither on the locale nor on the shared buffer that strerror may use.
 */
#include "plataforma/linux/falha.hpp"

namespace plataforma {

namespace {

// The system's own texts are English (or follow a locale that the user may
// not have installed): these are the ones the program says to the user.
const char* texto_errno(int e) {
    // The results are string literals: they stay valid for the whole run and nobody frees them.
    // Two names with the same number cannot both have a case here, as the switch would not
    // compile.
    switch (e) {
        case EPERM: return "Operação não permitida";
        case ENOENT: return "Arquivo ou pasta não encontrado";
        case ESRCH: return "Processo não encontrado";
        case EINTR: return "Chamada interrompida";
        case EIO: return "Erro de entrada e saída";
        case ENXIO: return "Dispositivo ou endereço não encontrado";
        case E2BIG: return "Lista de argumentos longa demais";
        case ENOEXEC: return "Formato de executável inválido";
        case EBADF: return "Descritor de arquivo inválido";
        case ECHILD: return "Nenhum processo filho";
        // On Linux EWOULDBLOCK is this same number, so it gets this text too.
        case EAGAIN: return "Recurso temporariamente indisponível";
        case ENOMEM: return "Memória insuficiente";
        case EACCES: return "Permissão negada";
        case EFAULT: return "Endereço inválido";
        case EBUSY: return "Dispositivo ou recurso ocupado";
        case EEXIST: return "O arquivo já existe";
        // link and rename give this when the two paths are on different file systems.
        case EXDEV: return "Ligação entre dispositivos diferentes";
        case ENODEV: return "Dispositivo não encontrado";
        case ENOTDIR: return "Não é uma pasta";
        case EISDIR: return "É uma pasta";
        case EINVAL: return "Argumento inválido";
        // ENFILE is the limit of the whole system; EMFILE, next, is that of this process alone.
        case ENFILE: return "Arquivos abertos demais no sistema";
        case EMFILE: return "Arquivos abertos demais";
        case ETXTBSY: return "Executável em uso";
        case EFBIG: return "Arquivo grande demais";
        case ENOSPC: return "Não há espaço livre no dispositivo";
        case ESPIPE: return "Posicionamento inválido";
        case EROFS: return "Sistema de arquivos somente para leitura";
        case EMLINK: return "Ligações demais";
        case EPIPE: return "Canal rompido";
        case ENAMETOOLONG: return "Nome de arquivo longo demais";
        case ENOSYS: return "Função não disponível";
        case ENOTEMPTY: return "A pasta não está vazia";
        case ELOOP: return "Ligações simbólicas demais";
        case EOVERFLOW: return "Valor grande demais";
        case ENOTSOCK: return "Não é um soquete";
        case EPROTONOSUPPORT: return "Protocolo não suportado";
        // On Linux ENOTSUP has this same value and needs no case of its own.
        case EOPNOTSUPP: return "Operação não suportada";
        case EAFNOSUPPORT: return "Família de endereços não suportada";
        case EADDRINUSE: return "Endereço já em uso";
        case EADDRNOTAVAIL: return "Endereço não disponível";
        case ENETDOWN: return "A rede está fora do ar";
        case ENETUNREACH: return "Rede inalcançável";
        case ECONNABORTED: return "Conexão interrompida";
        case ECONNRESET: return "Conexão reiniciada pelo outro lado";
        case ENOBUFS: return "Sem espaço de buffer disponível";
        case ENOTCONN: return "Não conectado";
        case ETIMEDOUT: return "Tempo esgotado";
        case ECONNREFUSED: return "Conexão recusada";
        case EHOSTUNREACH: return "Computador inalcançável";
        case EDQUOT: return "Cota de disco excedida";
        case ECANCELED: return "Operação cancelada";
        // The text says little, but mensagem_errno still prints the number, so the cause can be
        // looked up.
        default: return "Erro desconhecido";
    }
}

}  // namespace

// The error comes as a parameter and errno is not read here, so a caller with cleanup to do must
// save it first. For example, 2 with the target /tmp/x gives "[Errno 2] Arquivo ou pasta não
// encontrado: '/tmp/x'".
std::string mensagem_errno(int e, const std::string& alvo) {
    std::string mensagem = "[Errno " + std::to_string(e) + "] " + texto_errno(e);
    // An empty target means none was given, so the message ends after the text, with no colon or
    // quotes.
    if (!alvo.empty()) mensagem += ": '" + alvo + "'";
    return mensagem;
}

}  // namespace plataforma
