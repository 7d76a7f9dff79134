#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plataforma {

// Secrets kept for the current user only: what `proteger` gives can be read
// back by `desproteger` for the same user on the same machine, and by no one
// else. Windows binds it to the user's logon (data protection API); Linux
// encrypts it under a random key kept in a file that only the user can read,
// in `pasta` (the program's data folder).
class Cofre {
public:
    virtual ~Cofre() = default;

    // Throws ErroSistema when the secret cannot be protected.
    virtual std::string proteger(std::string_view segredo, const std::filesystem::path& pasta) = 0;

    // nullopt when the data was not protected here, by this user, or was altered.
    virtual std::optional<std::string> desproteger(std::string_view protegido, const std::filesystem::path& pasta) = 0;
};

}  // namespace plataforma
