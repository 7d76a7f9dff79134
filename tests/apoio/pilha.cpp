/*
 * Runs a callable on a new thread with a chosen stack size, by CreateThread on Windows and
 * pthreads elsewhere, and blocks until it ends. What the callable throws is kept as an exception
 * pointer and thrown again in the caller, since an exception must not leave a thread's entry
 * function.
 */
#include "apoio/pilha.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace apoio {

namespace {

struct Trabalho {
    const std::function<void()>* funcao;
    std::exception_ptr erro;
    void rodar() {
        try {
            (*funcao)();
        } catch (...) {
            erro = std::current_exception();
        }
    }
};

}  // namespace

void numa_pilha_de(std::size_t bytes, const std::function<void()>& trabalho) {
    // The thread works on this local through a pointer, so the wait below must finish before the
    // function returns.
    Trabalho t{&trabalho, nullptr};
#ifdef _WIN32
    // The flag makes `bytes` the reserved size; without it the number would set only the initial
    // commit.
    HANDLE h = CreateThread(
        nullptr, bytes,
        [](LPVOID p) -> DWORD {
            static_cast<Trabalho*>(p)->rodar();
            return 0;
        },
        &t, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!h) throw std::runtime_error("CreateThread falhou: " + std::to_string(GetLastError()));
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
#else
    pthread_attr_t atributos;
    pthread_attr_init(&atributos);
    if (const int e = pthread_attr_setstacksize(&atributos, bytes); e != 0)
        throw std::runtime_error("pthread_attr_setstacksize: " + std::to_string(e));
    pthread_t id;
    const int e = pthread_create(
        &id, &atributos,
        [](void* p) -> void* {
            static_cast<Trabalho*>(p)->rodar();
            return nullptr;
        },
        &t);
    pthread_attr_destroy(&atributos);
    if (e != 0) throw std::runtime_error("pthread_create: " + std::to_string(e));
    pthread_join(id, nullptr);
#endif
    if (t.erro) std::rethrow_exception(t.erro);
}

}  // namespace apoio
