#pragma once
// The web-view window host. Its interface is filled in with the window work.
namespace plataforma {
class HospedeJanelas {
public:
    virtual ~HospedeJanelas() = default;
};
}  // namespace plataforma
