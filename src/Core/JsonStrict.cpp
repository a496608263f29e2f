#include "Core/JsonStrict.hpp"

#include <vector>

namespace orlen::json {
namespace {

// Builds the document as nlohmann's own builder does, refusing a member named
// twice and nesting past the limit. nlohmann's parser keeps its own state in a
// list, not on the stack, and stops at the first refusal.
class StrictBuilder final : public nlohmann::json_sax<Value> {
public:
    explicit StrictBuilder(std::size_t maxDepth) : maxDepth_(maxDepth) {}

    bool null() override { return put(Value(nullptr)) != nullptr; }
    bool boolean(bool v) override { return put(Value(v)) != nullptr; }
    bool number_integer(number_integer_t v) override { return put(Value(v)) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return put(Value(v)) != nullptr; }
    bool number_float(number_float_t v, const string_t&) override { return put(Value(v)) != nullptr; }
    bool string(string_t& v) override { return put(Value(std::move(v))) != nullptr; }
    bool binary(binary_t&) override {
        error_ = "binary values are not JSON";
        return false;
    }
    bool start_object(std::size_t) override { return open(Value::object()); }
    bool key(string_t& name) override {
        if (open_.back()->contains(name)) {
            error_ = "an object names a member twice";
            return false;
        }
        key_ = std::move(name);
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Value::array()); }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        error_ = "not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    Value& root() { return root_; }
    const std::string& error() const { return error_; }

private:
    bool open(Value&& container) {
        if (open_.size() >= maxDepth_) {
            error_ = "nested deeper than " + std::to_string(maxDepth_) + " levels";
            return false;
        }
        Value* made = put(std::move(container));
        open_.push_back(made);
        return true;
    }
    // The new value's place: the root, the end of the open array, or the
    // open object's member under the last key. An array's earlier elements
    // may move as it grows; only its last one can be open.
    Value* put(Value&& v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Value& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        Value& slot = parent[key_];
        slot = std::move(v);
        return &slot;
    }

    std::size_t maxDepth_;
    Value root_;
    std::vector<Value*> open_;
    string_t key_;
    std::string error_;
};

}  // namespace

std::expected<Value, std::string> parseStrict(std::string_view text, std::size_t maxDepth) {
    StrictBuilder builder(maxDepth);
    const bool read = Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    if (!read) return std::unexpected(builder.error().empty() ? std::string("not JSON") : builder.error());
    return std::move(builder.root());
}

}  // namespace orlen::json
