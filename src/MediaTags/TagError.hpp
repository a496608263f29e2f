#pragma once
// The error of tag reading: a part of the file that came back shorter than it
// declared, or one larger than the reader will fetch. Its text is what callers
// print: "truncated: ID3v2 tag", "moov is 13000000 bytes, more than this
// reader will fetch".
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace orlen {

class TagError : public std::exception {
public:
    enum class Kind { truncated, tooLarge };

    static TagError truncated(std::string name) { return TagError(Kind::truncated, std::move(name), 0); }
    static TagError tooLarge(std::string name, std::int64_t size) {
        return TagError(Kind::tooLarge, std::move(name), size);
    }

    Kind kind() const { return kind_; }
    // The part that was short or too large ("ID3v2 tag", "VORBIS_COMMENT",
    // "this file's tags in total"...).
    const std::string& name() const { return name_; }
    // The declared or charged size of a tooLarge part; 0 for truncated.
    std::int64_t size() const { return size_; }
    const std::string& description() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const TagError& other) const {
        return kind_ == other.kind_ && name_ == other.name_ && size_ == other.size_;
    }

private:
    TagError(Kind kind, std::string name, std::int64_t size);

    Kind kind_;
    std::string name_;
    std::int64_t size_;
    std::string text_;
};

}  // namespace orlen
