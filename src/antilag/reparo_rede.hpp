#pragma once
// Resetting the Windows network stack in a console the user can watch.
namespace antilag {

// Opens an elevated console that flushes the DNS cache, releases and renews
// the addresses, resets Winsock and TCP/IP, then asks for a restart. True when
// the console started (the user accepted elevation); it is not waited for.
bool reparar_rede();

}  // namespace antilag
