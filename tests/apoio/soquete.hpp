#pragma once
// The loopback test servers' sockets, on both systems.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace apoio {

#ifdef _WIN32
using Soquete = SOCKET;
inline constexpr Soquete SOQUETE_INVALIDO = INVALID_SOCKET;
inline void fechar_soquete(Soquete s) { closesocket(s); }
#else
using Soquete = int;
inline constexpr Soquete SOQUETE_INVALIDO = -1;
inline void fechar_soquete(Soquete s) { ::close(s); }
#endif

}  // namespace apoio
