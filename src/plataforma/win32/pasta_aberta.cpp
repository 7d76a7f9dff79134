// Folders held by a handle opened on the folder itself, without sharing
// deletion, so that no program can rename it away while it is walked; each
// entry is opened relative to that handle (NtOpenFile with a root
// directory), on the entry itself (FILE_OPEN_REPARSE_POINT), and checked
// through its own handle, and against the folder's listing, before anything
// is done to it.
#include "plataforma/win32/comum.hpp"  // windows.h first

#include <winternl.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plataforma/pasta_aberta.hpp"

namespace plataforma {

namespace {

using win32::Alca;

template <typename F>
F funcao_ntdll(const char* nome) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), nome)));
}

using FuncaoAbrir = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using FuncaoListar = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                      FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);

// A string of the native calls over `texto`, which must outlive it.
UNICODE_STRING texto_nativo(std::wstring& texto) {
    UNICODE_STRING u;
    u.Buffer = texto.data();
    u.Length = static_cast<USHORT>(texto.size() * sizeof(WCHAR));
    u.MaximumLength = u.Length;
    return u;
}

// What a delete needs, which the folder's delete-child right grants even
// where the entry's own ACL does not (nor SYNCHRONIZE: nothing is read from
// an entry that only goes). A folder is listed as well, which waits on it.
constexpr ACCESS_MASK ACESSO_REMOVER = DELETE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK ACESSO_PASTA = ACESSO_REMOVER | FILE_LIST_DIRECTORY | SYNCHRONIZE;

// `nome` opened on itself (a link not followed) relative to the folder or
// file `raiz`; an empty name opens `raiz` itself again. Synchronous unless
// `acesso` leaves SYNCHRONIZE out.
Alca abrir_relativo(HANDLE raiz, std::wstring nome, ACCESS_MASK acesso, ULONG partilha) {
    static const auto abrir_nt = funcao_ntdll<FuncaoAbrir>("NtOpenFile");
    if (!abrir_nt || nome.size() > 32767) return Alca();
    UNICODE_STRING u = texto_nativo(nome);
    OBJECT_ATTRIBUTES atributos;
    InitializeObjectAttributes(&atributos, &u, OBJ_CASE_INSENSITIVE, raiz, nullptr);
    IO_STATUS_BLOCK estado{};
    HANDLE h = nullptr;
    const ULONG opcoes = FILE_OPEN_REPARSE_POINT | ((acesso & SYNCHRONIZE) ? FILE_SYNCHRONOUS_IO_NONALERT : 0);
    const NTSTATUS r = abrir_nt(&h, acesso, &atributos, &estado, partilha, opcoes);
    return r >= 0 ? Alca(h) : Alca();
}

bool nomes_iguais(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The longest name of one entry, in UTF-16 units, on NTFS, FAT, exFAT and
// ReFS alike.
constexpr std::size_t NOME_MAXIMO = 255;

// Whether the folder `pasta` lists its entry `nome` as a reparse point (a
// link, junction or the like), read now, through a handle of its own (the
// name asked for holds only on a handle's first listing); nullopt when it
// lists no such entry, or cannot be read. A record that does not fit (a
// longer name) comes back as an overflow, a failure here, never cut short.
std::optional<bool> listada_como_ligacao(HANDLE pasta, std::wstring nome) {
    static const auto listar_nt = funcao_ntdll<FuncaoListar>("NtQueryDirectoryFile");
    const Alca lista = abrir_relativo(pasta, std::wstring(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!listar_nt || !lista) return std::nullopt;
    UNICODE_STRING u = texto_nativo(nome);
    alignas(FILE_ID_BOTH_DIR_INFO) unsigned char bloco[sizeof(FILE_ID_BOTH_DIR_INFO) + NOME_MAXIMO * sizeof(WCHAR)];
    IO_STATUS_BLOCK estado{};
    if (listar_nt(lista.get(), nullptr, nullptr, nullptr, &estado, bloco, sizeof bloco,
                  FileIdBothDirectoryInformation, TRUE, &u, TRUE) < 0)
        return std::nullopt;
    const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bloco);
    const std::wstring_view longo(e->FileName, e->FileNameLength / sizeof(WCHAR)),
        curto(e->ShortName, e->ShortNameLength / sizeof(WCHAR));
    if (!nomes_iguais(longo, nome) && !nomes_iguais(curto, nome)) return std::nullopt;
    return (e->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Wine opens a Unix symbolic link as what it leads to, whatever is asked,
// and the handle then reads as a plain file or folder; it names, though,
// the path it leads to, not the name it was opened by.
bool sob_wine() {
    static const bool wine = funcao_ntdll<void*>("wine_get_version") != nullptr;
    return wine;
}

// The path of what `h` is, on its volume; empty when it cannot be read.
std::wstring caminho_do_handle(HANDLE h) {
    std::vector<unsigned char> bloco(sizeof(FILE_NAME_INFO) + 2 * 32768);
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(bloco.data());
    if (!GetFileInformationByHandleEx(h, FileNameInfo, info, static_cast<DWORD>(bloco.size()))) return {};
    return std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
}

// mingw-w64 declares it only behind a version test that never holds.
constexpr auto INFO_APAGAR_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);  // FileDispositionInfoEx

// The attributes that FileBasicInfo can set; 0 there means "leave as is".
constexpr DWORD ATRIBUTOS_GRAVAVEIS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool gravar_atributos(HANDLE h, DWORD atributos) {
    FILE_BASIC_INFO info{};
    info.FileAttributes = atributos & ATRIBUTOS_GRAVAVEIS;
    if (!info.FileAttributes) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != FALSE;
}

// The attributes that the handle reads; nullopt when it cannot.
std::optional<DWORD> atributos_do_handle(HANDLE h) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return std::nullopt;
    return info.FileAttributes;
}

// A folder of its own, as its handle says: not a reparse point of any kind.
bool e_pasta_propria(HANDLE h) {
    const auto atributos = atributos_do_handle(h);
    return atributos && (*atributos & FILE_ATTRIBUTE_DIRECTORY) && !(*atributos & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Read-only files and folders refuse a plain delete, and would stay for
// every later sweep to try again. The name goes when the handle closes, even
// while another program still holds the file (POSIX semantics), so the folder
// above can go right after.
bool marcar_para_apagar(HANDLE h) {
    FILE_DISPOSITION_INFO_EX ex{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS |
                                FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE};
    if (SetFileInformationByHandle(h, INFO_APAGAR_EX, &ex, sizeof ex)) return true;
    // Systems before Windows 10 1809 (and Wine), and file systems without
    // POSIX deletes: the flag cleared, and put back if the delete still fails.
    FILE_BASIC_INFO antes{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &antes, sizeof antes)) return false;
    const bool somente_leitura = antes.FileAttributes & FILE_ATTRIBUTE_READONLY;
    Alca atributos;
    if (somente_leitura) {
        // Attributes are the file's, not the name's: for a file with another
        // name elsewhere (a hard link planted in the tree), the flag would
        // come off that one too, and only this name go.
        FILE_STANDARD_INFO padrao{};
        if (!GetFileInformationByHandleEx(h, FileStandardInfo, &padrao, sizeof padrao) || padrao.NumberOfLinks > 1)
            return false;
        // The right to write attributes is asked for only now, on the entry
        // held (never its name again).
        atributos = abrir_relativo(h, std::wstring(), FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (!atributos || !gravar_atributos(atributos.get(), antes.FileAttributes & ~FILE_ATTRIBUTE_READONLY))
            return false;
    }
    FILE_DISPOSITION_INFO apagar{TRUE};
    if (SetFileInformationByHandle(h, FileDispositionInfo, &apagar, sizeof apagar)) return true;
    if (somente_leitura) gravar_atributos(atributos.get(), antes.FileAttributes);
    return false;
}

class PastaWin32 : public PastaAberta {
public:
    explicit PastaWin32(Alca h) : h_(std::move(h)) {}

    std::optional<std::vector<std::string>> nomes() override {
        std::vector<std::string> r;
        listadas_.clear();
        std::vector<unsigned char> bloco(64 * 1024);  // new's alignment suits the records
        FILE_INFO_BY_HANDLE_CLASS classe = FileIdBothDirectoryRestartInfo;
        for (;;) {
            if (!GetFileInformationByHandleEx(h_.get(), classe, bloco.data(), static_cast<DWORD>(bloco.size())))
                return GetLastError() == ERROR_NO_MORE_FILES ? std::optional(r) : std::nullopt;
            classe = FileIdBothDirectoryInfo;
            for (std::size_t pos = 0;;) {
                const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bloco.data() + pos);
                const std::wstring_view nome(e->FileName, e->FileNameLength / sizeof(WCHAR));
                if (nome != L"." && nome != L"..") {
                    r.push_back(win32::utf8(nome));
                    listadas_[std::wstring(nome)] |= (e->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                }
                if (!e->NextEntryOffset) break;
                pos += e->NextEntryOffset;
            }
        }
    }

    std::unique_ptr<PastaAberta> abrir(const std::string& nome) override {
        Alca h = abrir_entrada(nome, ACESSO_PASTA, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!h || !e_pasta_propria(h.get()) || !e_a_entrada(h.get(), nome)) return nullptr;
        return std::make_unique<PastaWin32>(std::move(h));
    }

    // Removing an entry changes only the entry: any folder is left as it is.
    std::unique_ptr<PastaAberta> abrir_intacta(const std::string& nome) override { return abrir(nome); }

    bool remover(const std::string& nome) override {
        const Alca h = abrir_entrada(nome, ACESSO_REMOVER, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        // A folder of its own is emptied first, through `abrir`; a link goes
        // itself, where it opens as itself.
        return h && !e_pasta_propria(h.get()) && e_a_entrada(h.get(), nome) && marcar_para_apagar(h.get());
    }

    bool remover_pasta(const std::string&, PastaAberta& aberta) override {
        // Through the handle held on it all along, never the name again.
        return marcar_para_apagar(static_cast<PastaWin32&>(aberta).h_.get());
    }

private:
    // The entry itself (a link not followed), relative to this folder's handle.
    Alca abrir_entrada(const std::string& nome, ACCESS_MASK acesso, ULONG partilha) const {
        std::wstring largo = win32::utf16(nome);
        if (largo.empty() || largo.find_first_of(L"\\/") != std::wstring::npos) return Alca();
        return abrir_relativo(h_.get(), std::move(largo), acesso, partilha);
    }

    // Whether `h`, opened from `nome`, is that entry itself and not what a
    // link there leads to: where the listing marks a link, so must the handle,
    // opened on it; and under Wine, whose listing marks no link to a file, the
    // path that the handle names must be this folder's entry.
    bool e_a_entrada(HANDLE h, const std::string& nome) const {
        const std::wstring largo = win32::utf16(nome);
        const auto listada = listadas_.find(largo);
        const auto ligacao =
            listada != listadas_.end() ? std::optional(listada->second) : listada_como_ligacao(h_.get(), largo);
        if (!ligacao) return false;
        if (*ligacao) {
            const auto atributos = atributos_do_handle(h);
            if (!atributos || !(*atributos & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
        }
        if (!sob_wine()) return true;
        std::wstring pasta = caminho_do_handle(h_.get());
        if (pasta.empty()) return false;
        if (pasta.back() != L'\\') pasta += L'\\';
        return nomes_iguais(caminho_do_handle(h), pasta + largo);
    }

    Alca h_;
    // What the last listing marked as a reparse point, by each name exactly
    // as listed: an entry opened by one of those names is checked against
    // it, without reading the folder again. Any other name (in another case,
    // a short name, one made since) is looked up in the folder itself.
    std::unordered_map<std::wstring, bool> listadas_;
};

}  // namespace

std::unique_ptr<PastaAberta> abrir_pasta(const std::filesystem::path& caminho) {
    // The folder the walk starts from: what is found in it is opened through
    // this handle, wherever its path leads later.
    HANDLE bruto = CreateFileW(caminho.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (bruto == INVALID_HANDLE_VALUE) return nullptr;
    Alca h(bruto);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info) ||
        !(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    return std::make_unique<PastaWin32>(std::move(h));
}

}  // namespace plataforma
