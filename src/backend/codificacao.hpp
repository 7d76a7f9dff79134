#pragma once
// Byte encodings: Base64 (RFC 4648, standard alphabet, padded), MD5 digests in
// hexadecimal, and percent-encoding of text that goes into a URL.
#include <optional>
#include <string>
#include <string_view>

namespace backend {

std::string base64(std::string_view bytes);
// The same, appended to `destino`.
void anexar_base64(std::string& destino, std::string_view bytes);

// nullopt when the text is not padded standard Base64.
std::optional<std::string> de_base64(std::string_view texto);

// The 32 lower-case hexadecimal digits of the MD5 digest of `bytes`.
std::string md5_hex(std::string_view bytes);

// Every byte other than A-Z, a-z, 0-9, "-", "_" and "~" as "%XX" (upper-case
// hexadecimal), so the result stays one path segment or one query value.
std::string codificar_url(std::string_view texto);

}  // namespace backend
