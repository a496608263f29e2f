#pragma once
// A back end that records what the control posts (and hands it on to a real
// one when given), and an environment around it.
#include <memory>
#include <string>
#include <vector>

#include "RemoteHost/PointerControl.hpp"

namespace orlen::test {

struct RecordingSink : PointerSink {
    struct Log {
        std::vector<std::string> lines;
        std::optional<Point> position;  // what position() answers without a real back end
    };
    RecordingSink(std::shared_ptr<Log> log, std::string kind, std::unique_ptr<PointerSink> real = nullptr)
        : log_(std::move(log)), kind_(std::move(kind)), real_(std::move(real)) {}

    std::string_view kind() const override { return kind_; }
    bool moveTo(Point p) override {
        log_->lines.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
        return real_ ? real_->moveTo(p) : true;
    }
    bool button(Button b, bool down) override {
        log_->lines.push_back(std::string(b == Button::left ? "left " : "right ") + (down ? "down" : "up"));
        return real_ ? real_->button(b, down) : true;
    }
    bool scroll(long long dx, long long dy) override {
        log_->lines.push_back("scroll " + std::to_string(dx) + "," + std::to_string(dy));
        return real_ ? real_->scroll(dx, dy) : true;
    }
    std::optional<Point> position() override { return real_ ? real_->position() : log_->position; }

private:
    std::shared_ptr<Log> log_;
    std::string kind_;
    std::unique_ptr<PointerSink> real_;
};

}  // namespace orlen::test
