#pragma once
// The small helpers under the tweaks and the game profiles: one registry value
// read or written by root, key path and name; the USB selective-suspend setting
// of the active power scheme; and handing changed mouse and keyboard settings
// to Windows so that they work at once instead of after the next sign-in.
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/json.hpp"
#include "plataforma/registro.hpp"

namespace turbo {

// The USB settings subgroup of the power scheme and its selective-suspend
// setting. Index 0: suspend off (ports always powered); 1: suspend on.
inline constexpr const char* USB_SUB = "2a737441-1930-4402-8d77-b2bebba308a3";
inline constexpr const char* USB_SET = "48e6b7a6-50f5-4782-a5d4-53bb8f07e226";

// One value's data: an integer for a DWORD value, a text for a string value;
// null when the key or the value is missing, cannot be read, or there
// is no registry. Any other kind comes as {"tipo": n, "dados": ...}, a form
// that _gravar writes back exactly.
Json _ler(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome);

// Writes one value, creating the key (also when deleting): null deletes it (a
// value that is not there counts as deleted), `tipo` "sz" writes the text form
// as a string value, anything else the integer form as a DWORD; data in the
// form that _ler gives for other kinds are written back as they were read.
// False when the system refuses; data that have no integer form throw
// std::invalid_argument.
bool _gravar(plataforma::Raiz raiz, const std::string& caminho, const std::string& nome, const Json& valor,
             const std::string& tipo);

// "HKCU" is the current user's hive; every other name the machine's.
plataforma::Raiz _raiz(const std::string& nome);

// Whether selective suspend is off for mains power in the active scheme.
bool _usb_ligado();

// The setting indexes that `powercfg /q` shows for one setting, in order: the
// eight hexadecimal digits after each ":", blanks and "0x", whatever the
// display language.
std::vector<std::string> _indices_energia(std::string_view saida);

// Suspend off (`ligar`) or on for mains and battery, then the scheme made
// active again; true when that last step succeeded.
bool _usb(bool ligar);

// For "mouse_precisao" and "teclado_rapido", hands the values now stored in the
// registry to Windows; nothing for other keys or off Windows. A stored value
// that is not a whole number throws std::invalid_argument.
void _aplicar_ao_vivo(const std::string& chave);

// The text form of registry data as the tweaks compare it: texts as they are,
// numbers in decimal digits.
std::string _texto(const Json& dados);

}  // namespace turbo
