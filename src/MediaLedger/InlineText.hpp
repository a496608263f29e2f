/*
 * Packs a string, or one that may be missing, into an object of fixed width. Construction and
 * assignment from text end in init, which picks the in-place or the heap form; release frees a
 * block and resets the tag, and reads go through data() and size(), which branch on the tag.
 * OptionalText wraps an InlineText and, as a friend, uses its private init and markAbsent, so
 * absence costs no extra byte. A heap block has one owner: a copy allocates its own, a move
 * carries the pointer over and clears the source's tag.
 */
#pragma once
// A text field of a record that is kept by the million: `Bytes` wide in all,
// the text held in place when it fits in `Bytes - 1` bytes (a device id and
// the ids it mints, a channel, a watch key, a day), in a heap block of its
// own otherwise. The last byte tells which: the length of a text held in
// place, or kHeap. OptionalText adds a third state, absent, in the same byte.
// Reads like a std::string_view; converts to std::string where a caller keeps
// a copy.
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace orlen {

template <std::size_t Bytes>
class OptionalText;

template <std::size_t Bytes>
class InlineText {
    // The bounds keep the tag unambiguous and leave room for the heap form: at 128 bytes the
    // longest length held in place is 127, one below kHeap (0x80), and 16 bytes hold an 8-byte
    // pointer, a 4-byte length and the tag. A multiple of 8 matches the alignment of raw_, so no
    // padding is added.
    static_assert(Bytes >= 16 && Bytes <= 128 && Bytes % 8 == 0);

public:
    static constexpr std::size_t kInline = Bytes - 1;

    InlineText() { raw_[kTag] = 0; }
    InlineText(std::string_view text) { init(text); }
    // The pointer must be non-null and zero-terminated, as std::string_view finds the length from
    // it; text with zero bytes inside has to come in as a view or a std::string.
    InlineText(const char* text) { init(text); }
    InlineText(const std::string& text) { init(text); }
    InlineText(const InlineText& other) { init(other.view()); }
    // Takes over the raw bytes, heap pointer included, without allocating. Clearing the source's
    // tag is what hands over the block: otherwise both destructors would delete it.
    InlineText(InlineText&& other) noexcept {
        std::memcpy(raw_, other.raw_, Bytes);
        other.raw_[kTag] = 0;
    }
    InlineText& operator=(const InlineText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    InlineText& operator=(InlineText&& other) noexcept {
        // Without this test a self-move would free the block and clear the tag, losing the text.
        if (this != &other) {
            release();
            std::memcpy(raw_, other.raw_, Bytes);
            other.raw_[kTag] = 0;
        }
        return *this;
    }
    // The three overloads give each source type an exact match; a std::string or a literal could
    // otherwise convert equally well to a view or to an InlineText, and the call would be
    // ambiguous.
    InlineText& operator=(std::string_view text) { return assign(text); }
    InlineText& operator=(const std::string& text) { return assign(text); }
    InlineText& operator=(const char* text) { return assign(text); }
    ~InlineText() { release(); }

    InlineText& assign(std::string_view text) {
        // The text may lie inside this one's own heap block.
        if (isHeap() && text.data() >= heapData() && text.data() < heapData() + size()) {
            // The copy is made while the old block is still alive; the move assignment then frees
            // that block and takes the copy's contents.
            InlineText copy(text);
            return *this = std::move(copy);
        }
        // Freed before the new text is stored, so if init throws, this text is left empty rather
        // than with its old value.
        release();
        init(text);
        return *this;
    }

    // The view lasts until this text is changed, moved or destroyed. Text held in place lies
    // inside the object itself, so a vector that grows and moves its elements leaves such views
    // dangling.
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }

    // No terminating zero is stored in either form, so the pointer must be used together with
    // size() and not passed on as a C string.
    const char* data() const { return isHeap() ? heapData() : raw_; }
    std::size_t size() const {
        // An absent text counts as empty, which lets OptionalText compare views without first
        // testing for absence.
        if (!isHeap()) return tag() == kAbsent ? 0 : tag();
        std::uint32_t size;
        std::memcpy(&size, raw_ + sizeof(char*), sizeof size);
        return size;
    }
    bool empty() const { return size() == 0; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size(); }
    char operator[](std::size_t i) const { return data()[i]; }
    bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }
    std::size_t find(std::string_view text, std::size_t from = 0) const { return view().find(text, from); }
    std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const { return view().rfind(c, from); }
    std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
        return view().substr(from, count);
    }
    int compare(std::string_view other) const { return view().compare(other); }

    friend bool operator==(const InlineText& a, const InlineText& b) { return a.view() == b.view(); }
    friend bool operator==(const InlineText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const InlineText& a, const std::string& b) { return a.view() == std::string_view(b); }
    friend bool operator==(const InlineText& a, const char* b) { return a.view() == std::string_view(b); }
    // Orders by unsigned byte values, with a prefix before the longer text: "a" < "ab" < "b".
    // Locale plays no part.
    friend std::strong_ordering operator<=>(const InlineText& a, const InlineText& b) {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const InlineText& a, std::string_view b) { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const InlineText& a, const std::string& b) {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const InlineText& a, const char* b) {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const InlineText& a, std::string_view b) {
        std::string out;
        out.reserve(a.size() + b.size());
        out.append(a.view());
        out.append(b);
        return out;
    }
    friend std::string operator+(std::string_view a, const InlineText& b) {
        std::string out;
        out.reserve(a.size() + b.size());
        out.append(a);
        out.append(b.view());
        return out;
    }
    friend std::ostream& operator<<(std::ostream& out, const InlineText& text) { return out << text.view(); }

private:
    friend class OptionalText<Bytes>;
    static constexpr std::size_t kTag = Bytes - 1;
    static constexpr unsigned char kHeap = 0x80;
    static constexpr unsigned char kAbsent = 0xFF;

    // The cast matters where char is signed: kHeap is then stored as -128 and would not compare
    // equal to 0x80.
    unsigned char tag() const { return static_cast<unsigned char>(raw_[kTag]); }
    bool isHeap() const { return tag() == kHeap; }
    // Valid only while isHeap() holds; in the other states these bytes are text or unset. memcpy
    // reads the pointer out of the char array without breaking the aliasing rules.
    char* heapData() const {
        char* data;
        std::memcpy(&data, raw_, sizeof data);
        return data;
    }
    // Fills an empty or moved-from text (nothing to free).
    void init(std::string_view text) {
        if (text.size() <= kInline) {
            // An empty view may carry a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!text.empty()) std::memcpy(raw_, text.data(), text.size());
            raw_[kTag] = static_cast<char>(text.size());
            return;
        }
        if (text.size() > UINT32_MAX) throw std::length_error("InlineText: text longer than 4 GiB");
        // Allocated before raw_ is touched: if new throws, the tag still says empty and a later
        // release frees nothing.
        char* block = new char[text.size()];
        std::memcpy(block, text.data(), text.size());
        const auto size = static_cast<std::uint32_t>(text.size());
        // With Bytes = 16 and 8-byte pointers, a 15-byte text fills bytes 0 to 14 and its tag is
        // 15; a 16-byte text puts the pointer in bytes 0 to 7, the length in 8 to 11 and kHeap in
        // byte 15.
        std::memcpy(raw_, &block, sizeof block);
        std::memcpy(raw_ + sizeof block, &size, sizeof size);
        raw_[kTag] = static_cast<char>(kHeap);
    }
    // Leaves a valid empty text, so calling it twice frees the block once.
    void release() {
        if (isHeap()) delete[] heapData();
        raw_[kTag] = 0;
    }
    void markAbsent() {
        release();
        raw_[kTag] = static_cast<char>(kAbsent);
    }
    bool absent() const { return tag() == kAbsent; }

    alignas(8) char raw_[Bytes];
};

// An InlineText that may be absent, as wide as the text alone. Reads like
// std::optional; `*` and `->` give the InlineText.
template <std::size_t Bytes>
class OptionalText {
public:
    OptionalText() { text_.markAbsent(); }
    OptionalText(std::nullopt_t) { text_.markAbsent(); }
    OptionalText(std::string_view text) : text_(text) {}
    OptionalText(const char* text) : text_(text) {}
    OptionalText(const std::string& text) : text_(text) {}
    OptionalText(const std::optional<std::string>& text) {
        if (text) text_.init(*text);
        else text_.markAbsent();
    }
    OptionalText(const OptionalText& other) {
        // Absence is tested first because the view of an absent text is merely empty; copying that
        // view would turn absent into present and empty.
        if (other.has_value()) text_.init(other.text_.view());
        else text_.markAbsent();
    }
    // The tag travels with the bytes, so absence is moved too. The source ends up absent, unlike a
    // moved-from std::optional, which still has a value.
    OptionalText(OptionalText&& other) noexcept : text_(std::move(other.text_)) { other.text_.markAbsent(); }
    OptionalText& operator=(const OptionalText& other) {
        if (this == &other) return *this;
        if (other.has_value()) text_.assign(other.text_.view());
        else text_.markAbsent();
        return *this;
    }
    OptionalText& operator=(OptionalText&& other) noexcept {
        if (this == &other) return *this;
        text_ = std::move(other.text_);
        other.text_.markAbsent();
        return *this;
    }
    OptionalText& operator=(std::nullopt_t) {
        reset();
        return *this;
    }
    // An empty text makes this present and empty; only nullopt, an empty std::optional or reset()
    // makes it absent.
    OptionalText& operator=(std::string_view text) {
        text_.assign(text);
        return *this;
    }
    OptionalText& operator=(const std::string& text) { return *this = std::string_view(text); }
    OptionalText& operator=(const char* text) { return *this = std::string_view(text); }
    OptionalText& operator=(const std::optional<std::string>& text) {
        if (text) text_.assign(*text);
        else text_.markAbsent();
        return *this;
    }

    bool has_value() const { return !text_.absent(); }
    explicit operator bool() const { return has_value(); }
    // Unchecked: on an absent value it yields a text that reads as empty, where value() throws.
    const InlineText<Bytes>& operator*() const { return text_; }
    const InlineText<Bytes>* operator->() const { return &text_; }
    const InlineText<Bytes>& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return text_;
    }
    std::string value_or(std::string_view fallback) const {
        return std::string(has_value() ? text_.view() : fallback);
    }
    void reset() { text_.markAbsent(); }
    InlineText<Bytes>& emplace(std::string_view text) {
        text_.assign(text);
        return text_;
    }
    std::optional<std::string> optional() const {
        return has_value() ? std::optional<std::string>(text_.str()) : std::nullopt;
    }
    operator std::optional<std::string>() const { return optional(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        // Both tests are needed: absent and "" have equal views but differ in has_value(), while
        // two absent values agree in both.
        return a.has_value() == b.has_value() && a.text_.view() == b.text_.view();
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const OptionalText& a, std::string_view b) { return a.has_value() && a.text_.view() == b; }
    friend bool operator==(const OptionalText& a, const std::string& b) {
        return a.has_value() && a.text_.view() == std::string_view(b);
    }
    friend bool operator==(const OptionalText& a, const char* b) {
        return a.has_value() && a.text_.view() == std::string_view(b);
    }
    friend bool operator==(const OptionalText& a, const std::optional<std::string>& b) {
        return b ? a == *b : !a.has_value();
    }
    friend std::ostream& operator<<(std::ostream& out, const OptionalText& text) {
        return text.has_value() ? out << '"' << text.text_.view() << '"' : out << "(absent)";
    }

private:
    InlineText<Bytes> text_;
};

}  // namespace orlen
