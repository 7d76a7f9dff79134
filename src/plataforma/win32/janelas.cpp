// The window host on Windows: native windows holding Edge WebView2 views.
// The SDK's loader DLL sits beside the program and is loaded at run time, so
// a missing DLL or a missing WebView2 runtime is a missing component, not a
// program that cannot start. Every window and web-view call happens on the
// thread that first created a window (the one that runs the loop, in a
// single-threaded COM apartment); other threads hand their work to it.
#include "plataforma/janelas.hpp"
#include "plataforma/nativos.hpp"

#ifndef KORVANA_WEBVIEW2

#include "plataforma/janelas_ausentes.hpp"

namespace plataforma {

// A build without the WebView2 SDK shows no window and says so.
HospedeJanelas& nativo::janelas() {
    static JanelasAusentes h("WebView2");
    return h;
}

}  // namespace plataforma

#else

#include "plataforma/win32/comum.hpp"  // windows.h first

#include <WebView2.h>
#include <commdlg.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "plataforma/ambiente.hpp"
#include "plataforma/arvore.hpp"
#include "plataforma/erro.hpp"
#include "plataforma/falhas_vista.hpp"
#include "plataforma/filtro_arquivo.hpp"
#include "plataforma/perfil_navegador.hpp"
#include "plataforma/ponte.hpp"
#include "plataforma/tarefas_laco.hpp"
#include "plataforma/texto.hpp"
#include "plataforma/win32/com.hpp"

namespace plataforma {

namespace {

using win32::Com;
using win32::como_numero;
using win32::manipulador;
using win32::utf16;

constexpr wchar_t CLASSE_JANELA[] = L"KorvanaJanela";
constexpr wchar_t CLASSE_TAREFAS[] = L"KorvanaTarefas";
constexpr UINT WM_TAREFAS = WM_APP + 1;
constexpr UINT WM_ARRASTAR = WM_APP + 2;

// The pages' own origin: a name no network resolves (.example is reserved),
// mapped by the web view to the pages' folder. Not ".local": those are slow.
constexpr char ANFITRIAO[] = "korvana.example";

using FuncaoCriarAmbiente = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using FuncaoVersao = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

// A text the web view allocated, freed with CoTaskMemFree.
class TextoCom {
public:
    TextoCom() = default;
    TextoCom(const TextoCom&) = delete;
    TextoCom& operator=(const TextoCom&) = delete;
    ~TextoCom() { CoTaskMemFree(p_); }
    LPWSTR* put() { return &p_; }
    std::string utf8() const { return p_ ? win32::utf8(p_) : std::string(); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    LPWSTR p_ = nullptr;
};

// Functions of user32 that older systems lack, looked up at run time.
UINT dpi_da_janela(HWND hwnd) {
    using F = UINT(WINAPI*)(HWND);
    static const auto f = reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = f && hwnd ? f(hwnd) : 0;
    if (dpi) return dpi;
    HDC dc = GetDC(nullptr);
    const int sistema = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return sistema > 0 ? static_cast<UINT>(sistema) : 96;
}

void ciente_de_dpi() {
    using F = BOOL(WINAPI*)(HANDLE);
    const auto f = reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    // Windows draw sharp at any display scale; sizes are given in units of 96 per inch.
    if (f) f(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
}

int escalar(int unidades, UINT dpi) { return MulDiv(unidades, static_cast<int>(dpi), 96); }

// "#RRGGBB"; nullopt for anything else.
std::optional<COLORREF> ler_cor(const std::string& texto) {
    if (texto.size() != 7 || texto[0] != '#') return std::nullopt;
    unsigned long valor = 0;
    for (std::size_t i = 1; i < 7; ++i) {
        const char c = texto[i];
        const int digito = c >= '0' && c <= '9'   ? c - '0'
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (digito < 0) return std::nullopt;
        valor = valor * 16 + static_cast<unsigned long>(digito);
    }
    return RGB((valor >> 16) & 0xFF, (valor >> 8) & 0xFF, valor & 0xFF);
}

// Whether the process that made a profile folder still runs. One that cannot
// be asked (another user's) counts as running: its folder is not ours to take.
bool processo_vivo(const perfil::Dono& dono) {
    HANDLE processo = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dono.pid);
    if (!processo) return GetLastError() == ERROR_ACCESS_DENIED;
    FILETIME criacao, saida, nucleo, usuario;
    DWORD codigo = 0;
    const bool vivo = GetProcessTimes(processo, &criacao, &saida, &nucleo, &usuario) &&
                      como_numero(criacao) == dono.inicio && GetExitCodeProcess(processo, &codigo) &&
                      codigo == STILL_ACTIVE;
    CloseHandle(processo);
    return vivo;
}

perfil::Dono este_processo() {
    FILETIME criacao{}, saida, nucleo, usuario;
    GetProcessTimes(GetCurrentProcess(), &criacao, &saida, &nucleo, &usuario);
    return {GetCurrentProcessId(), como_numero(criacao)};
}

std::string hresult(HRESULT hr) { return win32::mensagem_hresult(hr); }

// The web view takes settings from the environment (the browser's folder,
// extra browser arguments such as a debugging port...). Any program of the
// user can set them, and an elevated copy would hand them its rights: none
// is kept, for this process and the browser it starts.
void limpar_variaveis_webview2() {
    constexpr std::wstring_view prefixo = L"WEBVIEW2_";
    std::vector<std::wstring> nomes;
    if (wchar_t* bloco = GetEnvironmentStringsW()) {
        for (const wchar_t* v = bloco; *v; v += std::wcslen(v) + 1) {
            const std::wstring_view entrada(v);
            const auto igual = entrada.find(L'=', 1);  // hidden ones such as "=C:" begin with '='
            if (igual != std::wstring_view::npos && igual >= prefixo.size() &&
                CompareStringOrdinal(v, static_cast<int>(prefixo.size()), prefixo.data(),
                                     static_cast<int>(prefixo.size()), TRUE) == CSTR_EQUAL)
                nomes.emplace_back(entrada.substr(0, igual));
        }
        FreeEnvironmentStringsW(bloco);
    }
    for (const auto& nome : nomes) SetEnvironmentVariableW(nome.c_str(), nullptr);
}

// The frame around a client area of the given size, at the window's scale.
RECT moldura_para(HWND hwnd, int largura, int altura, DWORD estilo, DWORD extra) {
    using F = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto f = reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const UINT dpi = dpi_da_janela(hwnd);
    RECT r{0, 0, escalar(largura, dpi), escalar(altura, dpi)};
    if (!f || !f(&r, estilo, FALSE, extra, dpi)) AdjustWindowRectEx(&r, estilo, FALSE, extra);
    return r;
}

RECT moldura_para(HWND hwnd, int largura, int altura) {
    return moldura_para(hwnd, largura, altura, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
                        static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
}

// The work area (the screen less the taskbar) of the window's monitor.
std::optional<RECT> area_de_trabalho(HWND hwnd) {
    MONITORINFO m{};
    m.cbSize = sizeof m;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &m)) return std::nullopt;
    return m.rcWork;
}

// The size of a frame, cut to the work area of the window's monitor.
SIZE caber_na_tela(HWND hwnd, const RECT& moldura) {
    SIZE t{moldura.right - moldura.left, moldura.bottom - moldura.top};
    if (const auto area = area_de_trabalho(hwnd)) {
        t.cx = std::min(t.cx, area->right - area->left);
        t.cy = std::min(t.cy, area->bottom - area->top);
    }
    return t;
}

struct Janela {
    IdJanela id = 0;
    HWND hwnd = nullptr;
    ObjetoExposto* exposto = nullptr;
    std::set<std::string> nomes;
    std::wstring pasta;     // mapped to the virtual host
    std::wstring endereco;  // the page on the virtual host
    bool moldura = true;
    bool tomar_foco = true;
    int largura_minima = 0, altura_minima = 0;  // in units of 96 per inch
    COLORREF cor = RGB(255, 255, 255);
    HBRUSH fundo = nullptr;
    bool viva = true;  // loop thread only
    FalhasDaPagina falhas;  // loop thread only
    Com<ICoreWebView2Controller> controlador;
    Com<ICoreWebView2> vista;
    std::vector<std::function<void()>> ao_fechar;  // under the host's lock

    ~Janela() {
        if (fundo) DeleteObject(fundo);
    }
};

class HospedeWebView2 : public HospedeJanelas {
public:
    static HospedeWebView2& anfitriao();

    bool disponivel(std::string& falta) override {
        if (carregar()) return true;
        falta = "WebView2";
        return false;
    }

    IdJanela criar(const OpcoesJanela& opcoes) override {
        if (!carregar()) throw std::runtime_error("o WebView2 não está instalado");
        IdJanela id = 0;
        if (!no_laco([&] { id = criar_aqui(opcoes); })) throw std::runtime_error("o laço de janelas já terminou");
        return id;
    }

    void ao_fechar(IdJanela janela, std::function<void()> acao) override {
        {
            std::lock_guard trava(mutex_);
            if (auto it = janelas_.find(janela); it != janelas_.end()) {
                it->second->ao_fechar.push_back(std::move(acao));
                return;
            }
        }
        // Already closed: the event has happened, so the action runs now.
        laco_.lancar([acao = std::move(acao)] { TarefasLaco::rodar_acao(acao); });
    }

    void destruir(IdJanela janela) override {
        if (!iniciado()) return;
        if (no_laco_agora()) {
            destruir_aqui(janela);
            return;
        }
        postar([this, janela] { destruir_aqui(janela); });
    }

    void redimensionar(IdJanela janela, int largura, int altura) override {
        if (largura <= 0 || altura <= 0) throw std::invalid_argument("tamanho de janela inválido");
        if (!iniciado()) return;
        // A window already gone, or a loop already ended, is nothing to resize.
        no_laco([&] {
            auto j = achar(janela);
            if (!j || !j->viva) return;
            const SIZE tamanho = caber_na_tela(j->hwnd, moldura_para(j->hwnd, largura, altura));
            if (!SetWindowPos(j->hwnd, nullptr, 0, 0, tamanho.cx, tamanho.cy,
                              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
                win32::falhar(GetLastError());
        });
    }

    // On the loop thread, like its owner window; the calling thread waits.
    std::optional<std::string> escolher_arquivo(IdJanela dono, const std::vector<std::string>& filtros) override {
        std::optional<std::string> escolhido;
        if (!iniciado()) {
            const win32::ApartamentoCom com;
            return dialogo_abrir(nullptr, filtros);
        }
        if (!no_laco([&] {
                const auto j = achar(dono);
                escolhido = dialogo_abrir(j && j->viva ? j->hwnd : nullptr, filtros);
            }))
            return std::nullopt;  // the loop has ended: nothing to choose with
        return escolhido;
    }

    void rodar(const std::string& icone, bool depuracao) override {
        if (!carregar()) throw std::runtime_error("o WebView2 não está instalado");
        iniciar();
        if (!no_laco_agora()) throw std::logic_error("o laço de janelas roda na thread que criou a primeira janela");
        bool ha_janelas;
        std::vector<std::shared_ptr<Janela>> abertas;
        {
            std::lock_guard trava(mutex_);
            depuracao_ = depuracao;
            ha_janelas = !janelas_.empty();
            for (const auto& [id, j] : janelas_) abertas.push_back(j);
        }
        laco_.abrir();
        for (const auto& j : abertas) ajustar_vista(*j);
        if (!icone.empty()) definir_icone(icone);
        if (ha_janelas) {
            rodando_ = true;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            rodando_ = false;
        }
        // Calls and closed handlers still running may finish; they find
        // every window gone, so nothing they hand to the loop is wanted.
        laco_.encerrar();
        laco_.esperar_lancadas();
        encerrar_ambiente();
        if (!erro_.empty()) throw std::runtime_error(erro_);
    }

private:
    static std::optional<std::string> dialogo_abrir(HWND pai, const std::vector<std::string>& filtros) {
        std::wstring texto_filtros;
        for (const auto& f : filtros) {
            const FiltroArquivo lido = ler_filtro(f);
            std::string padroes;
            for (const auto& p : lido.padroes) padroes += (padroes.empty() ? "" : ";") + p;
            texto_filtros += utf16(lido.rotulo) + L'\0' + utf16(padroes) + L'\0';
        }
        texto_filtros += L'\0';
        std::wstring arquivo(32768, L'\0');
        OPENFILENAMEW o{};
        o.lStructSize = sizeof o;
        o.hwndOwner = pai;
        o.lpstrFilter = filtros.empty() ? nullptr : texto_filtros.c_str();
        o.nFilterIndex = 1;
        o.lpstrFile = arquivo.data();
        o.nMaxFile = static_cast<DWORD>(arquivo.size());
        o.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                  OFN_DONTADDTORECENT;
        if (GetOpenFileNameW(&o)) return win32::utf8(arquivo.c_str());
        if (const DWORD erro = CommDlgExtendedError(); erro != 0)
            throw std::runtime_error("o diálogo de arquivos falhou (código " + std::to_string(erro) + ")");
        return std::nullopt;  // cancelled
    }

    // Loads the SDK's loader beside the program and asks it for the runtime.
    bool carregar() {
        std::call_once(carregado_, [this] {
            limpar_variaveis_webview2();
            const std::filesystem::path dll = nativo::ambiente().executavel().parent_path() / L"WebView2Loader.dll";
            // By its full path: never a namesake from the search path.
            HMODULE modulo = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
            if (!modulo) return;
            criar_ambiente_ = reinterpret_cast<FuncaoCriarAmbiente>(
                reinterpret_cast<void*>(GetProcAddress(modulo, "CreateCoreWebView2EnvironmentWithOptions")));
            const auto versao = reinterpret_cast<FuncaoVersao>(
                reinterpret_cast<void*>(GetProcAddress(modulo, "GetAvailableCoreWebView2BrowserVersionString")));
            if (!criar_ambiente_ || !versao) return;
            TextoCom texto;
            // No runtime: an error (0x80070002) or no version, at once.
            carregado_ok_ = SUCCEEDED(versao(nullptr, texto.put())) && texto;
        });
        return carregado_ok_;
    }

    bool iniciado() const { return iniciado_ok_.load(); }
    bool no_laco_agora() const { return iniciado() && std::this_thread::get_id() == thread_laco_; }

    // Makes the calling thread the loop's, the first time.
    void iniciar() {
        std::call_once(iniciado_, [this] {
            const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (FAILED(hr) && hr != RPC_E_CHANGED_MODE)
                throw std::runtime_error("COM não iniciou nesta thread: " + hresult(hr));
            if (hr == RPC_E_CHANGED_MODE) throw std::runtime_error("a thread das janelas já está em outro apartamento COM");
            ciente_de_dpi();
            instancia_ = GetModuleHandleW(nullptr);
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = &HospedeWebView2::procedimento;
            c.hInstance = instancia_;
            c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // The program's own icon, where its resources have one.
            c.hIcon = static_cast<HICON>(LoadImageW(instancia_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
            c.hIconSm = static_cast<HICON>(LoadImageW(instancia_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
            c.lpszClassName = CLASSE_JANELA;
            if (!RegisterClassExW(&c)) win32::falhar(GetLastError());
            WNDCLASSEXW t{};
            t.cbSize = sizeof t;
            t.lpfnWndProc = &HospedeWebView2::procedimento_tarefas;
            t.hInstance = instancia_;
            t.lpszClassName = CLASSE_TAREFAS;
            if (!RegisterClassExW(&t)) win32::falhar(GetLastError());
            // Work from other threads arrives through a message-only window:
            // unlike thread messages, its messages survive modal loops (a
            // window being dragged, a dialog).
            tarefas_ = CreateWindowExW(0, CLASSE_TAREFAS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instancia_, this);
            if (!tarefas_) win32::falhar(GetLastError());
            thread_laco_ = std::this_thread::get_id();
            iniciado_ok_ = true;
        });
    }

    // Runs `f` on the loop thread and waits for it; false when the loop has
    // ended before it got to it. What `f` throws is thrown here.
    template <typename F>
    bool no_laco(F&& f) {
        iniciar();
        if (no_laco_agora()) {
            f();
            return true;
        }
        return laco_.esperar_no_laco(f);
    }

    // Hands `tarefa` to the loop thread. False once the loop has ended.
    bool postar(std::function<void()> tarefa) { return tarefas_ && laco_.postar(std::move(tarefa)); }

    std::shared_ptr<Janela> achar(IdJanela id) {
        std::lock_guard trava(mutex_);
        const auto it = janelas_.find(id);
        return it == janelas_.end() ? nullptr : it->second;
    }

    static LRESULT CALLBACK procedimento_tarefas(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        if (msg == WM_TAREFAS) {
            if (auto* h = reinterpret_cast<HospedeWebView2*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) h->laco_.drenar();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, w, l);
    }

    IdJanela criar_aqui(const OpcoesJanela& o) {
        const std::filesystem::path pagina = caminho(o.pagina);
        if (!pagina.is_absolute() || !pagina.has_filename())
            throw std::invalid_argument("a página precisa de um caminho absoluto: " + o.pagina);
        auto j = std::make_shared<Janela>();
        j->exposto = o.exposto;
        if (o.exposto) j->nomes = ponte::alcancaveis(o.exposto->metodos());
        const std::filesystem::path normal = pagina.lexically_normal();
        j->pasta = normal.parent_path().native();
        j->endereco = utf16(ponte::endereco_no_anfitriao(ANFITRIAO, utf8(normal.filename())));
        j->moldura = o.moldura;
        j->tomar_foco = o.tomar_foco;
        j->largura_minima = o.largura_minima;
        j->altura_minima = o.altura_minima;
        j->cor = ler_cor(o.cor_fundo).value_or(RGB(255, 255, 255));
        j->fundo = CreateSolidBrush(j->cor);

        DWORD estilo, extra = 0;
        if (o.moldura) {
            estilo = WS_OVERLAPPEDWINDOW;
            if (!o.redimensionavel) estilo &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
        } else {
            estilo = WS_POPUP | WS_MINIMIZEBOX;
            if (o.redimensionavel) estilo |= WS_THICKFRAME;
        }
        if (o.sempre_no_topo) extra |= WS_EX_TOPMOST;
        if (!o.tomar_foco) extra |= WS_EX_NOACTIVATE;
        if (!o.na_barra_tarefas) extra |= WS_EX_TOOLWINDOW;

        const UINT dpi = dpi_da_janela(nullptr);
        const RECT r = moldura_para(nullptr, o.largura, o.altura, estilo, extra);
        // Placed by the system only when neither is given; one given alone
        // takes 0 for the other (the system's marker means nothing there).
        const bool posicionada = o.x || o.y;
        const int x = posicionada ? escalar(o.x.value_or(0), dpi) : CW_USEDEFAULT;
        const int y = posicionada ? escalar(o.y.value_or(0), dpi) : CW_USEDEFAULT;
        HWND hwnd = CreateWindowExW(extra, CLASSE_JANELA, utf16(o.titulo).c_str(), estilo, x, y,
                                    r.right - r.left, r.bottom - r.top, nullptr, nullptr, instancia_, j.get());
        if (!hwnd) win32::falhar(GetLastError());
        j->hwnd = hwnd;
        // Now on its monitor: sized for that monitor's scale, and never larger
        // than its work area (at 150 % a 1080-pixel screen is shorter than
        // some windows ask for); one the system placed is moved fully onto it.
        const SIZE tamanho = caber_na_tela(hwnd, moldura_para(hwnd, o.largura, o.altura));
        RECT atual;
        GetWindowRect(hwnd, &atual);
        POINT canto{atual.left, atual.top};
        if (const auto area = area_de_trabalho(hwnd); area && !posicionada) {
            canto.x = std::clamp<LONG>(canto.x, area->left, area->right - tamanho.cx);
            canto.y = std::clamp<LONG>(canto.y, area->top, area->bottom - tamanho.cy);
        }
        SetWindowPos(hwnd, nullptr, canto.x, canto.y, tamanho.cx, tamanho.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        if (icone_grande_) SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icone_grande_));
        if (icone_pequeno_) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icone_pequeno_));
        {
            std::lock_guard trava(mutex_);
            j->id = proxima_++;
            janelas_[j->id] = j;
        }
        ShowWindow(hwnd, o.tomar_foco ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        try {
            preparar_ambiente();
            if (ambiente_)
                criar_vista(j);
            else
                esperando_ambiente_.push_back(j);
        } catch (...) {
            DestroyWindow(hwnd);
            throw;
        }
        return j->id;
    }

    void destruir_aqui(IdJanela id) {
        if (auto j = achar(id); j && j->viva) DestroyWindow(j->hwnd);
    }

    // One environment for every window, on a profile folder of this run's
    // own in the user's temporary folder; folders of ended runs go first.
    void preparar_ambiente() {
        if (ambiente_pedido_) return;
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        if (n == 0 || n > MAX_PATH) win32::falhar(GetLastError());
        const std::filesystem::path base = std::filesystem::path(temp) / caminho(perfil::PASTA_BASE);
        std::error_code erro;
        // A link planted in its place goes (the link, never its target), so
        // that no profile is kept, or swept, anywhere else.
        if (std::filesystem::exists(std::filesystem::symlink_status(base, erro)) && !pasta_propria(base))
            std::filesystem::remove(base, erro);
        std::filesystem::create_directories(base, erro);
        if (!pasta_propria(base))
            throw std::runtime_error("a pasta dos perfis do WebView2 não pôde ser criada: " + utf8(base));
        perfil::varrer(base, processo_vivo);
        pasta_perfil_ = base / caminho(perfil::nome(este_processo()));
        auto pronto = manipulador<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT hr, ICoreWebView2Environment* ambiente) {
                ambiente_pronto(hr, ambiente);
                return S_OK;
            });
        // Fails at once when no runtime is found; its handler is then never called.
        ambiente_pedido_ = true;
        const HRESULT hr = criar_ambiente_(nullptr, pasta_perfil_.c_str(), nullptr, pronto.get());
        if (FAILED(hr)) {
            ambiente_pedido_ = false;  // the next window tries again
            throw std::runtime_error("o WebView2 não abriu: " + hresult(hr));
        }
    }

    void ambiente_pronto(HRESULT hr, ICoreWebView2Environment* ambiente) {
        auto esperando = std::move(esperando_ambiente_);
        esperando_ambiente_.clear();
        if (FAILED(hr) || !ambiente) {
            falhar_janelas("o WebView2 não abriu: " + hresult(FAILED(hr) ? hr : E_POINTER));
            return;
        }
        ambiente->AddRef();
        ambiente_ = Com<ICoreWebView2Environment>(ambiente);
        espera_saida_ = navegador_saiu_ = false;
        // Its profile folder can go once the browser processes have ended.
        if (auto a5 = ambiente_.como<ICoreWebView2Environment5>(IID_ICoreWebView2Environment5)) {
            auto saiu = manipulador<ICoreWebView2BrowserProcessExitedEventHandler>(
                IID_ICoreWebView2BrowserProcessExitedEventHandler,
                [this, geracao = ++geracao_](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                    if (geracao == geracao_) navegador_saiu_ = true;  // not a browser made anew since
                    return S_OK;
                });
            EventRegistrationToken token;
            if (SUCCEEDED(a5->add_BrowserProcessExited(saiu.get(), &token))) espera_saida_ = true;
        }
        for (const auto& j : esperando) {
            if (!j->viva) continue;
            try {
                criar_vista(j);
            } catch (const std::exception& e) {
                fechar_com_erro(*j, e.what());
            }
        }
    }

    // A window whose page cannot be shown closes. Its error ends the program
    // (reported when the loop ends) only when it is the first window still
    // open, the program's own; a later one, such as the overlay, just goes,
    // and the user's later closing of the first is a normal end.
    void fechar_com_erro(Janela& j, const std::string& erro) {
        bool primeira = false;
        {
            std::lock_guard trava(mutex_);
            for (const auto& [id, outra] : janelas_)
                if (outra->viva) {
                    primeira = outra.get() == &j;
                    break;
                }
        }
        if (primeira && erro_.empty())
            erro_ = erro;
        else if (!primeira)
            std::cerr << "Janela fechada: " << erro << '\n';
        DestroyWindow(j.hwnd);
    }

    // The error is reported when the loop ends; the windows it left without
    // a page close, so that the loop does end.
    void falhar_janelas(const std::string& erro) {
        if (erro_.empty()) erro_ = erro;
        std::vector<HWND> abertas;
        {
            std::lock_guard trava(mutex_);
            for (const auto& [id, j] : janelas_)
                if (!j->controlador) abertas.push_back(j->hwnd);
        }
        for (HWND h : abertas) DestroyWindow(h);
    }

    void criar_vista(const std::shared_ptr<Janela>& j) {
        std::weak_ptr<Janela> fraca = j;
        auto pronto = manipulador<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [this, fraca](HRESULT hr, ICoreWebView2Controller* controlador) {
                vista_pronta(fraca, hr, controlador);
                return S_OK;
            });
        HRESULT hr;
        // InPrivate where the runtime offers it: nothing of the pages is kept.
        Com<ICoreWebView2ControllerOptions> opcoes;
        auto a10 = ambiente_.como<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10);
        if (a10 && SUCCEEDED(a10->CreateCoreWebView2ControllerOptions(opcoes.put())) && opcoes) {
            opcoes->put_IsInPrivateModeEnabled(TRUE);
            hr = a10->CreateCoreWebView2ControllerWithOptions(j->hwnd, opcoes.get(), pronto.get());
        } else {
            hr = ambiente_->CreateCoreWebView2Controller(j->hwnd, pronto.get());
        }
        if (FAILED(hr)) throw std::runtime_error("a vista do WebView2 não abriu: " + hresult(hr));
    }

    void vista_pronta(const std::weak_ptr<Janela>& fraca, HRESULT hr, ICoreWebView2Controller* controlador) {
        const auto j = fraca.lock();
        if (!j || !j->viva) {
            if (controlador) controlador->Close();
            return;
        }
        try {
            if (FAILED(hr) || !controlador) throw std::runtime_error(hresult(FAILED(hr) ? hr : E_POINTER));
            controlador->AddRef();
            j->controlador = Com<ICoreWebView2Controller>(controlador);
            if (FAILED(hr = controlador->get_CoreWebView2(j->vista.put())) || !j->vista)
                throw std::runtime_error(hresult(hr));
            if (auto c2 = j->controlador.como<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2))
                c2->put_DefaultBackgroundColor({255, GetRValue(j->cor), GetGValue(j->cor), GetBValue(j->cor)});
            ajustar_limites(*j);
            ajustar_vista(*j);
            trancar_navegacao(j);
            vigiar_falhas(j, j->falhas.nova_vista());
            ligar_ponte(j);
            j->controlador->put_IsVisible(TRUE);
            if (j->tomar_foco && GetForegroundWindow() == j->hwnd)
                j->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        } catch (const std::exception& e) {
            fechar_com_erro(*j, std::string("a vista do WebView2 não abriu: ") + e.what());
        }
    }

    // What the page may use of the browser; the tools follow the debugging switch.
    void ajustar_vista(Janela& j) {
        if (!j.vista) return;
        Com<ICoreWebView2Settings> s;
        if (FAILED(j.vista->get_Settings(s.put())) || !s) return;
        bool depuracao;
        {
            std::lock_guard trava(mutex_);
            depuracao = depuracao_;
        }
        s->put_AreDevToolsEnabled(depuracao);
        s->put_AreDefaultContextMenusEnabled(depuracao);
        s->put_IsStatusBarEnabled(FALSE);
        s->put_IsZoomControlEnabled(FALSE);
        s->put_AreHostObjectsAllowed(FALSE);
        s->put_IsWebMessageEnabled(TRUE);
        if (auto s3 = s.como<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
            s3->put_AreBrowserAcceleratorKeysEnabled(depuracao);
    }

    // Only the pages of the interface folder: anything else is refused, in
    // the page and in its frames; no new windows, no downloads.
    void trancar_navegacao(const std::shared_ptr<Janela>& j) {
        auto recusar = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            TextoCom uri;
            if (FAILED(args->get_Uri(uri.put())) || !ponte::dentro_do_anfitriao(uri.utf8(), ANFITRIAO))
                args->put_Cancel(TRUE);
            return S_OK;
        };
        EventRegistrationToken token;
        j->vista->add_NavigationStarting(
            manipulador<ICoreWebView2NavigationStartingEventHandler>(IID_ICoreWebView2NavigationStartingEventHandler,
                                                                     recusar)
                .get(),
            &token);
        j->vista->add_FrameNavigationStarting(
            manipulador<ICoreWebView2NavigationStartingEventHandler>(IID_ICoreWebView2NavigationStartingEventHandler,
                                                                     recusar)
                .get(),
            &token);
        j->vista->add_NewWindowRequested(
            manipulador<ICoreWebView2NewWindowRequestedEventHandler>(
                IID_ICoreWebView2NewWindowRequestedEventHandler,
                [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); })
                .get(),
            &token);
        if (auto v4 = j->vista.como<ICoreWebView2_4>(IID_ICoreWebView2_4))
            v4->add_DownloadStarting(manipulador<ICoreWebView2DownloadStartingEventHandler>(
                                         IID_ICoreWebView2DownloadStartingEventHandler,
                                         [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                             args->put_Cancel(TRUE);
                                             return args->put_Handled(TRUE);
                                         })
                                         .get(),
                                     &token);
    }

    // A page whose process ended is loaded again; a browser that is gone is
    // made anew, with a view for every window. Never the page left blank with
    // nothing to do but close it; but a failure that keeps coming back ends
    // in an error rather than a loop. A page that stops answering is waited
    // for (FalhasDaPagina). `vista` numbers the view the reports come from.
    void vigiar_falhas(const std::shared_ptr<Janela>& j, int vista) {
        std::weak_ptr<Janela> fraca = j;
        EventRegistrationToken token;
        j->vista->add_ProcessFailed(
            manipulador<ICoreWebView2ProcessFailedEventHandler>(
                IID_ICoreWebView2ProcessFailedEventHandler,
                [this, fraca, vista](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    COREWEBVIEW2_PROCESS_FAILED_KIND tipo;
                    // Handled after this event, not from inside the failed view's own call.
                    if (SUCCEEDED(args->get_ProcessFailedKind(&tipo)))
                        postar([this, fraca, vista, tipo, quando = std::chrono::steady_clock::now()] {
                            falhou(fraca, vista, tipo, quando);
                        });
                    return S_OK;
                })
                .get(),
            &token);
    }

    static FalhaVista falha_de(COREWEBVIEW2_PROCESS_FAILED_KIND tipo) {
        switch (tipo) {
            case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return FalhaVista::navegador_saiu;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return FalhaVista::pagina_saiu;
            case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE: return FalhaVista::pagina_sem_resposta;
            default: return FalhaVista::outra;
        }
    }

    void falhou(const std::weak_ptr<Janela>& fraca, int vista, COREWEBVIEW2_PROCESS_FAILED_KIND tipo, Instante quando) {
        const auto j = fraca.lock();
        if (!j || !j->viva) return;
        switch (j->falhas.relatar(vista, falha_de(tipo), quando)) {
            case AcaoFalha::refazer_navegador: refazer_navegador(); break;
            case AcaoFalha::recarregar:
                if (j->vista) j->vista->Reload();
                break;
            case AcaoFalha::fechar_janela: fechar_com_erro(*j, "a página da interface parou"); break;
            case AcaoFalha::nada: break;
        }
    }

    void refazer_navegador() {
        if (!ambiente_) return;  // already being made anew (every view reports the same exit)
        std::vector<std::shared_ptr<Janela>> abertas;
        {
            std::lock_guard trava(mutex_);
            for (const auto& [id, j] : janelas_)
                if (j->viva) abertas.push_back(j);
        }
        for (const auto& j : abertas) {
            if (j->controlador) j->controlador->Close();
            j->vista = {};
            j->controlador = {};
            j->falhas.nova_vista();  // what the closed view still reports is past
        }
        ambiente_ = {};
        ambiente_pedido_ = false;
        if (!saidas_navegador_.contar(std::chrono::steady_clock::now())) {
            falhar_janelas("o navegador do WebView2 parou");
            return;
        }
        esperando_ambiente_ = std::move(abertas);
        try {
            preparar_ambiente();
        } catch (const std::exception& e) {
            falhar_janelas(e.what());
        }
    }

    // The page-side script goes in first; the page is asked for once it is
    // in place, so that no page runs without window.api.
    void ligar_ponte(const std::shared_ptr<Janela>& j) {
        std::weak_ptr<Janela> fraca = j;
        EventRegistrationToken token;
        j->vista->add_WebMessageReceived(
            manipulador<ICoreWebView2WebMessageReceivedEventHandler>(
                IID_ICoreWebView2WebMessageReceivedEventHandler,
                [this, fraca](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    if (auto janela = fraca.lock(); janela && janela->viva) receber(janela, args);
                    return S_OK;
                })
                .get(),
            &token);
        auto v3 = j->vista.como<ICoreWebView2_3>(IID_ICoreWebView2_3);
        if (!v3) throw std::runtime_error("esta versão do WebView2 não mapeia pastas");
        HRESULT hr = v3->SetVirtualHostNameToFolderMapping(utf16(ANFITRIAO).c_str(), j->pasta.c_str(),
                                                            COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY);
        if (FAILED(hr)) throw std::runtime_error("a pasta da interface não foi mapeada: " + hresult(hr));
        const std::string script = ponte::script(j->nomes, ponte::Transporte::webview2, !j->moldura);
        hr = j->vista->AddScriptToExecuteOnDocumentCreated(
            utf16(script).c_str(),
            manipulador<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                [this, fraca](HRESULT resultado, LPCWSTR) {
                    const auto janela = fraca.lock();
                    if (!janela || !janela->viva) return S_OK;
                    if (FAILED(resultado) || FAILED(resultado = janela->vista->Navigate(janela->endereco.c_str())))
                        fechar_com_erro(*janela, "a página da interface não abriu: " + hresult(resultado));
                    return S_OK;
                })
                .get());
        if (FAILED(hr)) throw std::runtime_error("a ponte da página não foi instalada: " + hresult(hr));
    }

    void receber(const std::shared_ptr<Janela>& j, ICoreWebView2WebMessageReceivedEventArgs* args) {
        TextoCom fonte, texto;
        // Only our pages speak to the object; strings only, as the script posts.
        if (FAILED(args->get_Source(fonte.put())) || !ponte::dentro_do_anfitriao(fonte.utf8(), ANFITRIAO)) return;
        if (FAILED(args->TryGetWebMessageAsString(texto.put())) || !texto) return;
        const std::string mensagem = texto.utf8();
        if (!j->moldura && ponte::pede_arrasto(mensagem)) {
            PostMessageW(j->hwnd, WM_ARRASTAR, 0, 0);
            return;
        }
        auto chamada = ponte::ler_chamada(mensagem, j->nomes);
        if (!chamada) return;
        if (chamada->recusa || !j->exposto) {
            responder(*j, chamada->id, false, chamada->recusa.value_or("nada exposto nesta janela"));
            return;
        }
        std::weak_ptr<Janela> fraca = j;
        const std::int64_t id = chamada->id;
        auto tarefa = [this, fraca, exposto = j->exposto, c = std::move(*chamada)] {
            bool ok = false;
            std::string texto;
            try {
                texto = exposto->chamar(c.metodo, c.argumentos);
                ok = true;
            } catch (const std::exception& e) {
                texto = e.what();
            } catch (...) {
                texto = "erro desconhecido em " + c.metodo;
            }
            // A window closed meanwhile takes no answer.
            postar([fraca, id = c.id, ok, texto = std::move(texto)] {
                if (auto janela = fraca.lock(); janela && janela->viva) responder(*janela, id, ok, texto);
            });
        };
        try {
            laco_.lancar(std::move(tarefa));
        } catch (const std::exception& e) {
            responder(*j, id, false, e.what());
        }
    }

    static void responder(Janela& j, std::int64_t id, bool ok, const std::string& texto) {
        if (j.vista) j.vista->PostWebMessageAsJson(utf16(ponte::resposta(id, ok, texto)).c_str());
    }

    static void ajustar_limites(Janela& j) {
        if (!j.controlador) return;
        RECT r;
        GetClientRect(j.hwnd, &r);
        j.controlador->put_Bounds(r);
    }

    // For the windows already shown and for those to come. A missing or
    // unreadable file leaves them without one.
    void definir_icone(const std::string& arquivo) {
        const std::wstring nome = caminho(arquivo).native();
        auto carregar_icone = [&](int lado) {
            return static_cast<HICON>(LoadImageW(nullptr, nome.c_str(), IMAGE_ICON, lado, lado, LR_LOADFROMFILE));
        };
        HICON grande = carregar_icone(GetSystemMetrics(SM_CXICON));
        HICON pequeno = carregar_icone(GetSystemMetrics(SM_CXSMICON));
        if (!grande || !pequeno) {
            if (grande) DestroyIcon(grande);
            if (pequeno) DestroyIcon(pequeno);
            return;
        }
        icone_grande_ = grande;
        icone_pequeno_ = pequeno;
        std::lock_guard trava(mutex_);
        for (const auto& [id, j] : janelas_) {
            SendMessageW(j->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(grande));
            SendMessageW(j->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(pequeno));
        }
    }

    static LRESULT CALLBACK procedimento(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_NCCREATE) {
            auto* j = static_cast<Janela*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(j));
        }
        auto* j = reinterpret_cast<Janela*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!j) return DefWindowProcW(hwnd, msg, w, l);
        switch (msg) {
            case WM_SIZE:
                // The web view does not learn by itself that its window was
                // minimised: hidden, the page stops painting and polling, and
                // the browser may give back the memory it keeps for it.
                if (j->controlador) {
                    const bool visivel = w != SIZE_MINIMIZED;
                    j->controlador->put_IsVisible(visivel);
                    if (auto v19 = j->vista.como<ICoreWebView2_19>(IID_ICoreWebView2_19))
                        v19->put_MemoryUsageTargetLevel(visivel ? COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL
                                                                : COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
                }
                ajustar_limites(*j);
                return 0;
            case WM_SETFOCUS:
                // The keyboard goes on to the page.
                if (j->controlador) j->controlador->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                return 0;
            case WM_MOUSEACTIVATE:
                if (!j->tomar_foco) return MA_NOACTIVATE;
                break;
            case WM_MOVE:
                if (j->controlador) j->controlador->NotifyParentWindowPositionChanged();
                return 0;
            case WM_GETMINMAXINFO: {
                if (j->largura_minima <= 0 && j->altura_minima <= 0) break;
                // Never more than the screen has room for.
                const SIZE minimo = caber_na_tela(hwnd, moldura_para(hwnd, j->largura_minima, j->altura_minima));
                auto* info = reinterpret_cast<MINMAXINFO*>(l);
                if (j->largura_minima > 0) info->ptMinTrackSize.x = minimo.cx;
                if (j->altura_minima > 0) info->ptMinTrackSize.y = minimo.cy;
                return 0;
            }
            case WM_DPICHANGED: {
                const auto* r = reinterpret_cast<const RECT*>(l);
                SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_ERASEBKGND: {
                RECT r;
                GetClientRect(hwnd, &r);
                FillRect(reinterpret_cast<HDC>(w), &r, j->fundo);
                return 1;
            }
            case WM_ARRASTAR:
                // The web view holds the mouse: the system's own move loop takes over.
                ReleaseCapture();
                SendMessageW(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
                return 0;
            case WM_DESTROY:
                anfitriao().ao_destruir(hwnd, j);
                return 0;
            default:
                break;
        }
        return DefWindowProcW(hwnd, msg, w, l);
    }

    void ao_destruir(HWND hwnd, Janela* ponteiro) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        std::shared_ptr<Janela> j;
        std::vector<std::function<void()>> acoes;
        bool ultima;
        {
            std::unique_lock trava(mutex_);
            if (auto it = janelas_.find(ponteiro->id); it != janelas_.end()) {
                j = it->second;
                janelas_.erase(it);
            }
            if (!j) return;
            acoes.swap(j->ao_fechar);
            ultima = janelas_.empty() && rodando_;
        }
        // The last window is gone: nothing handed to the loop is wanted now.
        if (ultima) laco_.encerrar();
        j->viva = false;
        if (j->controlador) j->controlador->Close();
        j->vista = {};
        j->controlador = {};
        if (!acoes.empty()) {
            try {
                laco_.lancar([acoes = std::move(acoes)] {
                    for (const auto& a : acoes) TarefasLaco::rodar_acao(a);
                });
            } catch (const std::exception& e) {
                std::cerr << "Erro ao fechar a janela: " << e.what() << '\n';
            }
        }
        if (ultima) PostQuitMessage(0);
    }

    // After the loop: the browser ends once its views are closed and the
    // environment let go; then its profile folder can be removed. A folder
    // still held stays for the sweep of a later run.
    void encerrar_ambiente() {
        if (!ambiente_) return;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (espera_saida_ && !navegador_saiu_ && std::chrono::steady_clock::now() < limite) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        ambiente_ = {};
        apagar_arvore(pasta_perfil_);
    }

    std::once_flag carregado_;
    bool carregado_ok_ = false;
    FuncaoCriarAmbiente criar_ambiente_ = nullptr;

    std::once_flag iniciado_;
    std::atomic<bool> iniciado_ok_{false};
    std::thread::id thread_laco_;
    HINSTANCE instancia_ = nullptr;
    HWND tarefas_ = nullptr;

    // Loop thread only.
    bool rodando_ = false;
    bool ambiente_pedido_ = false;
    Com<ICoreWebView2Environment> ambiente_;
    std::vector<std::shared_ptr<Janela>> esperando_ambiente_;
    std::filesystem::path pasta_perfil_;
    bool espera_saida_ = false;
    bool navegador_saiu_ = false;
    int geracao_ = 0;  // of the browser, made anew when it is gone
    Repeticoes saidas_navegador_{FalhasDaPagina::SAIDAS_POR_MINUTO};
    std::string erro_;
    HICON icone_grande_ = nullptr;
    HICON icone_pequeno_ = nullptr;

    std::mutex mutex_;
    std::map<IdJanela, std::shared_ptr<Janela>> janelas_;
    IdJanela proxima_ = 1;
    bool depuracao_ = false;
    TarefasLaco laco_{[this] { return PostMessageW(tarefas_, WM_TAREFAS, 0, 0) != FALSE; }};
};

HospedeWebView2& HospedeWebView2::anfitriao() {
    static HospedeWebView2 h;
    return h;
}

}  // namespace

HospedeJanelas& nativo::janelas() { return HospedeWebView2::anfitriao(); }

}  // namespace plataforma

#endif
