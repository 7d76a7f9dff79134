#include "plataforma/json.hpp"

#include <string>
#include <utility>
#include <vector>

namespace plataforma {

namespace {

// Builds the value as nlohmann's own parser does, with the containers still
// open on a list of its own (never the stack), and stops the parse at the
// first container that would be one level too deep.
class ConstrutorLimitado final : public nlohmann::json_sax<Json> {
public:
    explicit ConstrutorLimitado(Json& raiz) : raiz_(raiz) {}

    bool null() override { return por(nullptr); }
    bool boolean(bool v) override { return por(v); }
    bool number_integer(number_integer_t v) override { return por(v); }
    bool number_unsigned(number_unsigned_t v) override { return por(v); }
    bool number_float(number_float_t v, const string_t&) override { return por(v); }
    bool string(string_t& v) override { return por(std::move(v)); }
    bool binary(binary_t&) override { return false; }  // never in JSON text
    bool start_object(std::size_t) override { return abrir(Json::object()); }
    bool key(string_t& chave) override {
        membro_ = &(*abertos_.back())[chave];  // a repeated key keeps its place and takes the last value
        return true;
    }
    bool end_object() override { return fechar(); }
    bool start_array(std::size_t) override { return abrir(Json::array()); }
    bool end_array() override { return fechar(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) override { return false; }

private:
    // Where a value goes: the root, the end of the open array, or the member
    // whose key came last. The open containers are always the last ones added,
    // so the addresses kept for them stay valid.
    Json* colocar(Json&& v) {
        if (abertos_.empty()) {
            raiz_ = std::move(v);
            return &raiz_;
        }
        Json& topo = *abertos_.back();
        if (topo.is_array()) {
            topo.push_back(std::move(v));
            return &topo.back();
        }
        *membro_ = std::move(v);
        return membro_;
    }
    bool por(Json&& v) {
        colocar(std::move(v));
        return true;
    }
    bool abrir(Json&& v) {
        if (abertos_.size() >= PROFUNDIDADE_JSON) return false;
        abertos_.push_back(colocar(std::move(v)));
        return true;
    }
    bool fechar() {
        abertos_.pop_back();
        return true;
    }

    Json& raiz_;
    std::vector<Json*> abertos_;
    Json* membro_ = nullptr;
};

}  // namespace

Json ler_json_externo(std::string_view texto) {
    Json valor;
    ConstrutorLimitado leitor(valor);
    if (!Json::sax_parse(texto.data(), texto.data() + texto.size(), &leitor)) return Json(Json::value_t::discarded);
    return valor;
}

}  // namespace plataforma
