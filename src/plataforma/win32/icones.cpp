// A file's icon as a PNG: the icon from the file itself (ExtractIconExW) or
// the one the shell shows for it (SHGetFileInfoW), turned into 32-bit ARGB
// and written by GDI+.
#include "plataforma/win32/comum.hpp"  // windows.h first

#include <objbase.h>
#include <shellapi.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "plataforma/icones.hpp"
#include "plataforma/nativos.hpp"

namespace plataforma {

namespace {

namespace gdi = Gdiplus::DllExports;

// GDI+ is started once, by the first caller, while other threads wait for the result. A failure is
// remembered too and is not tried again.
bool gdiplus_pronto() {
    static const bool pronto = [] {
        Gdiplus::GdiplusStartupInput entrada;
        ULONG_PTR ficha = 0;  // kept for the life of the process
        return Gdiplus::GdiplusStartup(&ficha, &entrada, nullptr) == Gdiplus::Ok;
    }();
    return pronto;
}

std::optional<CLSID> codificador_png() {
    UINT n = 0, tamanho = 0;
    if (gdi::GdipGetImageEncodersSize(&n, &tamanho) != Gdiplus::Ok || tamanho == 0) return std::nullopt;
    // Sized in bytes, not in `n` entries, because the texts the entries point to, such as
    // `MimeType`, lie in the same block. The class identifier is returned by value and so outlives
    // it.
    std::vector<unsigned char> memoria(tamanho);
    auto* codificadores = reinterpret_cast<Gdiplus::ImageCodecInfo*>(memoria.data());
    if (gdi::GdipGetImageEncoders(n, tamanho, codificadores) != Gdiplus::Ok) return std::nullopt;
    for (UINT i = 0; i < n; ++i)
        if (codificadores[i].MimeType && lstrcmpiW(codificadores[i].MimeType, L"image/png") == 0)
            return codificadores[i].Clsid;
    return std::nullopt;
}

struct Icone {
    HICON h = nullptr;
    ~Icone() {
        if (h) DestroyIcon(h);
    }
};

// `GetIconInfo` hands out copies of the bitmaps that the caller must delete. The colour one is
// null for a monochrome icon.
struct InfoIcone {
    ICONINFO i{};
    ~InfoIcone() {
        if (i.hbmColor) DeleteObject(i.hbmColor);
        if (i.hbmMask) DeleteObject(i.hbmMask);
    }
};

// The shell's icon lookup needs COM. Initialising a thread that already has it in the same mode
// also succeeds and must be balanced; a thread in another mode gives a failure, and then nothing
// is undone.
struct ComNaThread {
    bool iniciado = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    ~ComNaThread() {
        if (iniciado) CoUninitialize();
    }
};

// Rows of `bitmap` as 32-bit pixels, top row first.
bool linhas(HBITMAP bitmap, int largura, int altura, std::vector<std::uint32_t>& pixels) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = largura;
    // A negative height asks for the top row first; a positive one would turn the image upside
    // down.
    bi.bmiHeader.biHeight = -altura;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    // At 32 bits per pixel rows need no padding, so width times height is the exact size.
    pixels.assign(static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura), 0);
    HDC dc = GetDC(nullptr);
    const int n = GetDIBits(dc, bitmap, 0, static_cast<UINT>(altura), pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    return n == altura;
}

// The icon as straight-alpha ARGB pixels. Icons without an alpha channel take
// their transparency from the mask.
bool argb(HICON icone, int& largura, int& altura, std::vector<std::uint32_t>& pixels) {
    InfoIcone info;
    if (!GetIconInfo(icone, &info.i) || !info.i.hbmMask) return false;
    BITMAP bm{};
    if (!GetObjectW(info.i.hbmMask, sizeof bm, &bm)) return false;
    largura = bm.bmWidth;
    const bool monocromatico = info.i.hbmColor == nullptr;
    // A monochrome icon has both halves in one bitmap: a 32 by 64 mask means an icon 32 high.
    altura = monocromatico ? bm.bmHeight / 2 : bm.bmHeight;  // AND mask over XOR colours
    if (largura <= 0 || altura <= 0) return false;

    std::vector<std::uint32_t> mascara;
    if (!linhas(info.i.hbmMask, largura, monocromatico ? altura * 2 : altura, mascara)) return false;
    if (monocromatico) {
        // For that 32 by 64 bitmap, pixels 1024 to 2047 are the colours and the first 1024 stay as
        // the mask. The copy must come before the mask is shortened.
        pixels.assign(mascara.begin() + static_cast<std::ptrdiff_t>(largura) * altura, mascara.end());
        mascara.resize(static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura));
    } else if (!linhas(info.i.hbmColor, largura, altura, pixels)) {
        return false;
    }
    // One pixel with a non-zero top byte is enough to take the whole alpha channel as real. All
    // zeros would otherwise make the icon invisible.
    bool tem_alfa = false;
    for (std::uint32_t p : pixels)
        if (p >> 24) {
            tem_alfa = true;
            break;
        }
    // White in the mask means transparent, black opaque: 0x00336699 becomes 0xFF336699 over black
    // and stays 0x00336699 over white.
    if (!tem_alfa)
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (pixels[i] & 0x00FFFFFFu) | ((mascara[i] & 0x00FFFFFFu) ? 0u : 0xFF000000u);
    return true;
}

class IconesWin32 : public Icones {
public:
    bool salvar_png(const std::filesystem::path& arquivo, const std::filesystem::path& destino) override {
        // Declared before the icon so that COM is let go only after the icon is destroyed.
        ComNaThread com;
        Icone icone;
        // The handle is tested as well as the count, since a file that cannot be read gives a
        // count of UINT_MAX, not 0.
        if (ExtractIconExW(arquivo.c_str(), 0, &icone.h, nullptr, 1) == 0 || !icone.h) {
            icone.h = nullptr;
            SHFILEINFOW info{};
            if (!SHGetFileInfoW(arquivo.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_LARGEICON) || !info.hIcon)
                return false;
            // The shell's icon also belongs to the caller, so `Icone` destroys it like an
            // extracted one.
            icone.h = info.hIcon;
        }
        int largura = 0, altura = 0;
        std::vector<std::uint32_t> pixels;
        if (!argb(icone.h, largura, altura, pixels)) return false;
        if (!gdiplus_pronto()) return false;
        const auto png = codificador_png();
        if (!png) return false;

        Gdiplus::GpBitmap* imagem = nullptr;
        // GDI+ does not copy the pixels but works on this buffer, so `pixels` must stay alive and
        // unchanged until the image is disposed of.
        if (gdi::GdipCreateBitmapFromScan0(largura, altura, largura * 4, PixelFormat32bppARGB,
                                           reinterpret_cast<BYTE*>(pixels.data()), &imagem) != Gdiplus::Ok)
            return false;
        static std::atomic<unsigned> contador{0};
        std::filesystem::path temporario = destino;
        // For "a.png" in process 1234 the first name is "a.png.1234-0.tmp". The process number and
        // the counter keep simultaneous saves apart, and being in the same folder lets the move be
        // a plain rename.
        temporario += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(contador++) + L".tmp";
        const bool salvo = gdi::GdipSaveImageToFile(imagem, temporario.c_str(), &*png, nullptr) == Gdiplus::Ok;
        gdi::GdipDisposeImage(imagem);
        if (salvo && MoveFileExW(temporario.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        // Reached when either the save or the move failed: the partial file goes, and whatever was
        // at `destino` has not been replaced.
        DeleteFileW(temporario.c_str());
        return false;
    }
};

}  // namespace

Icones& nativo::icones() {
    static IconesWin32 i;
    return i;
}

}  // namespace plataforma
