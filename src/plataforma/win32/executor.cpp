// The process runner on Windows. Both output streams are named pipes read with
// overlapped I/O, so one thread waits on the two streams and the child at once
// and neither pipe can fill up while the other is being read.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "plataforma/erro.hpp"
#include "plataforma/executor.hpp"
#include "plataforma/linha_comando.hpp"
#include "plataforma/nativos.hpp"
#include "plataforma/win32/comum.hpp"

namespace plataforma {

namespace {

using win32::utf16;

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { fechar(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void fechar() {
        if (h_) CloseHandle(h_);
        h_ = nullptr;
    }
    HANDLE soltar() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void redefinir(HANDLE h) {
        fechar();
        h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
    }

private:
    HANDLE h_ = nullptr;
};

// One output stream of the child: the reading end stays here, the writing end
// goes to the child. Must not move while a read is in flight.
class Leitor {
public:
    Leitor() : buffer_(65536) {}
    Leitor(const Leitor&) = delete;
    Leitor& operator=(const Leitor&) = delete;
    ~Leitor() { cancelar(); }

    // Makes the pipe; false, with the system's error in GetLastError, on failure.
    bool abrir(Handle& escrita) {
        static std::atomic<unsigned long> sequencia{0};
        std::wstring nome;
        for (int tentativa = 0; tentativa < 8 && !pipe_; ++tentativa) {
            nome = L"\\\\.\\pipe\\korvana-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(sequencia.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
            // The first instance only, so no other process can have made a pipe under this name first.
            pipe_.redefinir(CreateNamedPipeW(
                nome.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                static_cast<DWORD>(buffer_.size()), 0, nullptr));
        }
        if (!pipe_) return false;
        // Inheritable, as the handle list requires; only this child gets it.
        SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        escrita.redefinir(CreateFileW(nome.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, &herdavel, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!escrita) return false;
        evento_.redefinir(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return static_cast<bool>(evento_);
    }

    bool aberto() const { return aberto_; }
    HANDLE evento() const { return evento_.get(); }

    // Collects a finished read and starts the next one.
    void avancar() {
        if (!aberto_) return;
        if (pendente_) {
            if (!HasOverlappedIoCompleted(&ov_)) return;
            pendente_ = false;
            DWORD n = 0;
            if (GetOverlappedResult(pipe_.get(), &ov_, &n, FALSE)) {
                dados.append(buffer_.data(), n);
            } else if (GetLastError() == ERROR_MORE_DATA) {
                dados.append(buffer_.data(), n);
            } else {
                aberto_ = false;  // broken pipe: every writer has closed
                return;
            }
        }
        ov_ = OVERLAPPED{};
        ov_.hEvent = evento_.get();
        if (!ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &ov_) &&
            GetLastError() != ERROR_IO_PENDING) {
            aberto_ = false;
            return;
        }
        pendente_ = true;
    }

    void cancelar() {
        if (!pendente_) return;
        DWORD n = 0;
        CancelIoEx(pipe_.get(), &ov_);
        GetOverlappedResult(pipe_.get(), &ov_, &n, TRUE);
        pendente_ = false;
        aberto_ = false;
    }

    std::string dados;

private:
    Handle pipe_;
    Handle evento_;
    OVERLAPPED ov_{};
    std::vector<char> buffer_;
    bool pendente_ = false;
    bool aberto_ = true;
};

class FluxoWin32 : public ProcessoFluxo {
public:
    FluxoWin32(HANDLE processo, HANDLE leitura) : processo_(processo), leitura_(leitura) {}

    ~FluxoWin32() override {
        if (!terminou()) TerminateProcess(processo_.get(), 1);
    }

    std::optional<std::string> linha() override {
        for (;;) {
            if (auto l = tirar_linha(buffer_, acabou_)) return l;
            if (acabou_) return std::nullopt;
            char bloco[4096];
            DWORD n = 0;
            // A read of no bytes is an empty write by the child, not the end:
            // only a failed read (a broken pipe once every writer has closed) is.
            if (ReadFile(leitura_.get(), bloco, sizeof bloco, &n, nullptr) || GetLastError() == ERROR_MORE_DATA)
                buffer_.append(bloco, n);
            else
                acabou_ = true;
        }
    }

    bool terminou() override { return WaitForSingleObject(processo_.get(), 0) == WAIT_OBJECT_0; }

    bool terminar() override { return TerminateProcess(processo_.get(), 1) != FALSE; }

private:
    Handle processo_;
    Handle leitura_;
    std::string buffer_;
    bool acabou_ = false;
};

// The program that a command line names, as CreateProcessW takes it: empty
// when the line names it with its folder, or an error code when it is found
// nowhere.
DWORD programa_de(const std::wstring& linha, std::wstring& programa) {
    auto achado = win32::programa_da_linha(linha);
    if (!achado) return ERROR_FILE_NOT_FOUND;
    programa = std::move(*achado);
    return 0;
}

// Starts a child whose standard handles are the three given and which
// inherits nothing else, so a child started at the same time by another thread
// never holds this one's pipes open. Gives the error code, 0 on success.
DWORD criar_processo(std::wstring& linha, HANDLE entrada, HANDLE saida, HANDLE erros, DWORD flags,
                     PROCESS_INFORMATION& info) {
    std::wstring programa;
    if (const DWORD falha = programa_de(linha, programa)) return falha;
    HANDLE herdados[3] = {entrada, saida, erros};
    const DWORD n = erros == saida || erros == entrada ? 2 : 3;
    SIZE_T tamanho = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &tamanho);
    std::vector<unsigned char> memoria(tamanho);
    auto* atributos = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    if (!InitializeProcThreadAttributeList(atributos, 1, 0, &tamanho)) return GetLastError();
    DWORD falha = 0;
    if (!UpdateProcThreadAttribute(atributos, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, herdados, n * sizeof(HANDLE),
                                   nullptr, nullptr))
        falha = GetLastError();
    STARTUPINFOEXW inicio{};
    inicio.StartupInfo.cb = sizeof inicio;
    inicio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    inicio.StartupInfo.hStdInput = entrada;
    inicio.StartupInfo.hStdOutput = saida;
    inicio.StartupInfo.hStdError = erros;
    inicio.lpAttributeList = atributos;
    if (!falha && !CreateProcessW(programa.empty() ? nullptr : programa.c_str(), linha.data(), nullptr, nullptr, TRUE,
                                  flags | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                  nullptr, nullptr, &inicio.StartupInfo, &info))
        falha = GetLastError();
    DeleteProcThreadAttributeList(atributos);
    return falha;
}

class ExecutorWin32 : public Executor {
public:
    std::shared_ptr<ProcessoFluxo> iniciar_fluxo(const std::vector<std::string>& argv) override {
        if (argv.empty()) throw ErroSistema(ERROR_INVALID_PARAMETER, "comando vazio");
        std::wstring linha = win32::utf16(juntar_linha_comando(argv));
        SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE ler = nullptr, escrever = nullptr;
        if (!CreatePipe(&ler, &escrever, &herdavel, 0)) win32::falhar(GetLastError());
        Handle leitura(ler), escrita(escrever);
        SetHandleInformation(leitura.get(), HANDLE_FLAG_INHERIT, 0);
        Handle nulo(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                                OPEN_EXISTING, 0, nullptr));
        if (!nulo) win32::falhar(GetLastError());

        PROCESS_INFORMATION info{};
        const DWORD falha = criar_processo(linha, nulo.get(), escrita.get(), nulo.get(), 0, info);
        if (falha) win32::falhar(falha, argv[0]);
        CloseHandle(info.hThread);
        // The child holds its own copy; ours must go, or the stream never ends.
        escrita.fechar();
        return std::make_shared<FluxoWin32>(info.hProcess, leitura.soltar());
    }

    std::uint32_t iniciar_solto(const std::string& linha_comando, bool console_proprio,
                                const std::string& pasta) override {
        exigir_sem_nul({linha_comando, pasta});
        std::wstring linha = utf16(linha_comando);
        const std::wstring d = utf16(pasta);
        STARTUPINFOW inicio{};
        inicio.cb = sizeof inicio;
        PROCESS_INFORMATION info{};
        const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (console_proprio ? CREATE_NEW_CONSOLE : 0);
        std::wstring programa;
        if (const DWORD falha = programa_de(linha, programa)) win32::falhar(falha, linha_comando);
        if (!CreateProcessW(programa.empty() ? nullptr : programa.c_str(), linha.data(), nullptr, nullptr, FALSE, flags,
                            nullptr, d.empty() ? nullptr : d.c_str(), &inicio, &info))
            win32::falhar(GetLastError(), linha_comando);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return info.dwProcessId;
    }

    Execucao executar(const std::vector<std::string>& argv, std::chrono::milliseconds tempo_limite) override {
        Execucao r;
        if (argv.empty()) {
            r.mensagem = "comando vazio";
            return r;
        }
        std::wstring linha = utf16(juntar_linha_comando(argv));

        Leitor saida, erros;
        Handle escrita_saida, escrita_erros;
        SECURITY_ATTRIBUTES herdavel{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle nulo;
        if (saida.abrir(escrita_saida) && erros.abrir(escrita_erros))
            nulo.redefinir(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &herdavel,
                                       OPEN_EXISTING, 0, nullptr));
        if (!nulo) {
            r.mensagem = win32::mensagem_erro(GetLastError());
            return r;
        }

        // A job holds the child and whatever it starts, so a time-out ends them all.
        Handle grupo(CreateJobObjectW(nullptr, nullptr));
        PROCESS_INFORMATION info{};
        const DWORD falha =
            criar_processo(linha, nulo.get(), escrita_saida.get(), escrita_erros.get(), CREATE_SUSPENDED, info);
        escrita_saida.fechar();
        escrita_erros.fechar();
        nulo.fechar();
        if (falha) {
            r.mensagem = win32::mensagem_erro(falha) + ": '" + argv[0] + "'";
            return r;
        }
        Handle processo(info.hProcess);
        Handle fio(info.hThread);
        const bool no_grupo = grupo && AssignProcessToJobObject(grupo.get(), processo.get());
        ResumeThread(fio.get());
        fio.fechar();
        r.iniciou = true;

        const auto fim = std::chrono::steady_clock::now() + tempo_limite;
        Leitor* leitores[] = {&saida, &erros};
        bool terminou = false;
        for (;;) {
            for (Leitor* l : leitores) l->avancar();
            if (!saida.aberto() && !erros.aberto()) break;
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
            if (resta.count() <= 0) {
                r.expirou = true;
                break;
            }
            HANDLE espera[3];
            DWORD n = 0;
            for (Leitor* l : leitores)
                if (l->aberto()) espera[n++] = l->evento();
            if (!terminou) espera[n++] = processo.get();
            // Once the child has ended, a quiet moment means that only something
            // it started still holds the pipes: the run is done all the same.
            const long long ms = terminou ? std::min<long long>(resta.count(), 100) : resta.count();
            const DWORD w = WaitForMultipleObjects(n, espera, FALSE, static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1)));
            if (w == WAIT_FAILED) break;
            if (w == WAIT_TIMEOUT && terminou) break;
            if (!terminou) terminou = WaitForSingleObject(processo.get(), 0) == WAIT_OBJECT_0;
        }
        saida.cancelar();
        erros.cancelar();
        r.saida = std::move(saida.dados);
        r.erros = std::move(erros.dados);

        // Both streams closed while the child goes on: it has what is left of its time.
        if (!r.expirou && !terminou) {
            const auto resta = std::max<long long>(
                0,
                std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count());
            terminou =
                WaitForSingleObject(processo.get(), static_cast<DWORD>(std::min<long long>(resta, INFINITE - 1))) ==
                WAIT_OBJECT_0;
            r.expirou = !terminou;
        }
        if (r.expirou && !terminou) {
            if (no_grupo) TerminateJobObject(grupo.get(), 1);
            TerminateProcess(processo.get(), 1);
            WaitForSingleObject(processo.get(), INFINITE);
            r.codigo = -1;
            r.mensagem = mensagem_tempo_limite(argv[0], tempo_limite);
            return r;
        }
        r.expirou = false;
        DWORD codigo = 0;
        GetExitCodeProcess(processo.get(), &codigo);
        r.codigo = static_cast<int>(codigo);
        return r;
    }
};

}  // namespace

Executor& nativo::executor() {
    static ExecutorWin32 e;
    return e;
}

}  // namespace plataforma
