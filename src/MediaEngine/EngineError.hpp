#pragma once
// The engine's one error type: libmpv refused to initialise (or to make a
// render context), a command failed, or no handle could be created.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace orlen {

class EngineError : public std::runtime_error {
public:
    enum class Kind { initFailed, commandFailed, createFailed };

    static EngineError initFailed(std::int32_t code) { return EngineError(Kind::initFailed, code, {}); }
    static EngineError commandFailed(std::string message) { return EngineError(Kind::commandFailed, 0, std::move(message)); }
    static EngineError createFailed() { return EngineError(Kind::createFailed, 0, {}); }

    Kind kind() const { return kind_; }
    std::int32_t code() const { return code_; }            // initFailed
    const std::string& message() const { return message_; }  // commandFailed
    // initFailed(-13), commandFailed("loadfile x"), createFailed.
    std::string text() const { return what(); }

private:
    EngineError(Kind kind, std::int32_t code, std::string message);
    Kind kind_;
    std::int32_t code_;
    std::string message_;
};

}  // namespace orlen
