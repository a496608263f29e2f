#pragma once
// A strict streaming JSON reader (RFC 8259) for the ledger's formats: it reads
// straight into the ledger's records, checks UTF-8, refuses numbers that are not
// integers where integers are due, and names the path of the value it failed on.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

// A failure to read JSON bytes as the record asked for (the JSON decoder's error).
struct JsonDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonCursor {
public:
    enum class Kind { object, array, string, number, boolean, null };

    explicit JsonCursor(std::string_view text) : text_(text) {}

    Kind peek();
    // Object members: `first` starts true; each call reads the next key (valid
    // until the next string is read) and the ":" after it, or takes the closing
    // "}" and answers false.
    void beginObject();
    bool nextKey(bool& first, std::string_view& key);
    void beginArray();
    bool nextElement(bool& first);

    bool takeNull();  // consumes a null and answers true, else leaves the value
    std::string_view readStringView();  // valid until the next string is read
    std::string readString();
    std::vector<std::string> readStrings();  // an array of strings
    std::int64_t readInt();
    double readDouble();
    bool readBool();
    void skipValue();
    void finish();  // nothing but white space may follow
    // How often `c` occurs in the bytes not yet read (a capacity estimate).
    std::size_t countAhead(char c) const;

    // The path of the value being read, for error messages ("ops[3].at").
    void pushKey(const char* key) { path_.push_back({key, -1}); }
    void pushIndex(std::int64_t index) { path_.push_back({nullptr, index}); }
    void setIndex(std::int64_t index) { path_.back().index = index; }
    void pop() { path_.pop_back(); }
    [[noreturn]] void fail(std::string_view what) const;

private:
    struct Segment {
        const char* key;
        std::int64_t index;
    };
    void ws() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') ++pos_;
            else break;
        }
    }
    // The next non-blank byte, not consumed; 0 at the end.
    char next() {
        if (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
        }
        ws();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void expect(char c);
    void expectWord(std::string_view word);
    std::string_view numberToken(bool& integral);
    void skipValue(int depth);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string scratch_;
    std::vector<Segment> path_;
};

}  // namespace orlen
