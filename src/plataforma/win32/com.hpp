#pragma once
// A COM object for the one-method handler interfaces of WebView2 (and the
// like): IUnknown with an atomic reference count, and Invoke forwarding to a
// function. WRL's Callback does the same where the toolchain has it.
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace plataforma::win32 {

template <typename Interface, typename Metodo = decltype(&Interface::Invoke)>
class Manipulador;

template <typename Interface, typename Classe, typename... Args>
class Manipulador<Interface, HRESULT (STDMETHODCALLTYPE Classe::*)(Args...)> final : public Interface {
public:
    using Funcao = std::function<HRESULT(Args...)>;

    // Starts with one reference, the caller's.
    Manipulador(const IID& iid, Funcao funcao) : iid_(iid), funcao_(std::move(funcao)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** objeto) override {
        if (!objeto) return E_POINTER;
        if (IsEqualIID(iid, iid_) || IsEqualIID(iid, IID_IUnknown)) {
            *objeto = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *objeto = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++referencias_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG restam = --referencias_;
        if (restam == 0) delete this;
        return restam;
    }

    // An exception never crosses back into the caller's code.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return funcao_ ? funcao_(args...) : S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ~Manipulador() = default;

    std::atomic<ULONG> referencias_{1};
    const IID iid_;
    Funcao funcao_;
};

// Owns one reference to a COM object and releases it.
template <typename T>
class Com {
public:
    Com() = default;
    explicit Com(T* p) : p_(p) {}  // takes over a reference
    Com(const Com& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    Com(Com&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Com& operator=(Com o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Com() {
        if (p_) p_->Release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        *this = Com();
        return &p_;
    }

    // The same object through another of its interfaces; empty when it has none.
    template <typename U>
    Com<U> como(const IID& iid) const {
        Com<U> outro;
        if (p_) p_->QueryInterface(iid, reinterpret_cast<void**>(outro.put()));
        return outro;
    }

private:
    T* p_ = nullptr;
};

// A new handler for `Interface` whose Invoke runs `funcao`, with the reference
// passed to whoever stores it.
template <typename Interface, typename F>
Com<Interface> manipulador(const IID& iid, F&& funcao) {
    return Com<Interface>(new Manipulador<Interface>(iid, std::forward<F>(funcao)));
}

}  // namespace plataforma::win32
