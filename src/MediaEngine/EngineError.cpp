/*
 * Builds the exception's text from its kind; the code and message are also kept as given.
 */
#include "MediaEngine/EngineError.hpp"

namespace orlen {

namespace {
std::string textOf(EngineError::Kind kind, std::int32_t code, const std::string& message) {
    switch (kind) {
    case EngineError::Kind::initFailed:
        return "initFailed(" + std::to_string(code) + ")";
    case EngineError::Kind::commandFailed:
        return "commandFailed(\"" + message + "\")";
    case EngineError::Kind::createFailed:
        break;
    }
    return "createFailed";
}
}  // namespace

// The base class is initialised first, so `message` is read for the text before it is moved from.
EngineError::EngineError(Kind kind, std::int32_t code, std::string message)
    : std::runtime_error(textOf(kind, code, message)), kind_(kind), code_(code), message_(std::move(message)) {}

}  // namespace orlen
