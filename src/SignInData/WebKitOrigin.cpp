/*
 * Translates between the bytes of an origin file and a WebKitSite, and derives the folder name an
 * origin has under a given salt. Parsing runs one OriginReader over the buffer twice, top origin
 * first and frame origin second, and encoding writes them in the same order. The reader's cursor
 * at_ is shared by all its steps, so the order of the reads is the file format itself. A failed
 * read gives none, which passes up until parse returns none.
 */
#include "SignInData/WebKitOrigin.hpp"

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"

namespace orlen {

namespace {

// Reads the encoded values of one origin file in order; any shortfall fails it.
class OriginReader {
public:
    explicit OriginReader(ByteView bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> u32() {
        // Reads advance at_ only over bytes already checked, so it never exceeds the size and this
        // subtraction cannot wrap.
        if (bytes_.size() - at_ < 4) return std::nullopt;
        std::uint32_t v = 0;
        // Goes from the highest byte down to undo little-endian order: 02 01 00 00 gives 258.
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[at_ + i];
        at_ += 4;
        return v;
    }
    std::optional<std::uint16_t> u16() {
        if (bytes_.size() - at_ < 2) return std::nullopt;
        std::uint16_t v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::optional<std::uint8_t> u8() {
        if (at_ >= bytes_.size()) return std::nullopt;
        return bytes_[at_++];
    }
    // A string as UTF-8 (its characters are Latin-1 or UTF-16 code units).
    std::optional<std::string> text() {
        auto length = u32();
        auto eightBit = u8();
        if (!length || !eightBit || *eightBit > 1) return std::nullopt;
        std::size_t unit = *eightBit ? 1 : 2;
        // Divides what is left instead of multiplying the length, so a huge length cannot
        // overflow. With 10 bytes left and 2-byte units, a length of 6 fails because 5 fit. The
        // loop below relies on this check for its indexing.
        if ((bytes_.size() - at_) / unit < *length) return std::nullopt;
        std::string out;
        for (std::uint32_t i = 0; i < *length; ++i) {
            std::uint32_t c = unit == 1 ? bytes_[at_] : (bytes_[at_] | (bytes_[at_ + 1] << 8));
            at_ += unit;
            // Hosts and protocols are ASCII (IDNA); a surrogate has no place in them.
            if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;
            appendUtf8(out, c);
        }
        return out;
    }
    std::optional<WebKitOrigin> origin() {
        auto protocol = text();
        auto host = text();
        auto hasPort = u8();
        // An empty protocol fails the origin, while an empty host is accepted.
        if (!protocol || !host || !hasPort || *hasPort > 1 || protocol->empty()) return std::nullopt;
        WebKitOrigin o{*protocol, *host, std::nullopt};
        if (*hasPort) {
            auto port = u16();
            if (!port) return std::nullopt;
            o.port = *port;
        }
        return o;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    // Three bytes are enough because text() passes single units up to 0xFFFF. For example, 0xE9
    // becomes C3 A9.
    static void appendUtf8(std::string& out, std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    ByteView bytes_;
    std::size_t at_ = 0;
};

void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putText(Bytes& out, const std::string& text) {
    putU32(out, static_cast<std::uint32_t>(text.size()));
    out.push_back(1);
    out.insert(out.end(), text.begin(), text.end());
}

void putOrigin(Bytes& out, const WebKitOrigin& o) {
    putText(out, o.protocol);
    putText(out, o.host);
    out.push_back(o.port ? 1 : 0);
    if (o.port) {
        // Low byte first, as u16 reads it: 8080 is 0x1F90 and is written 90 1F.
        out.push_back(static_cast<std::uint8_t>(*o.port & 0xFF));
        out.push_back(static_cast<std::uint8_t>(*o.port >> 8));
    }
}

}  // namespace

// folderName hashes this text, so any change to its form would give every site another folder
// name. A port that is set is always written out.
std::string WebKitOrigin::text() const {
    std::string out = protocol + "://" + host;
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::optional<WebKitSite> WebKitSite::parse(ByteView file) {
    OriginReader reader(file);
    auto top = reader.origin();
    if (!top) return std::nullopt;
    auto frame = reader.origin();
    // Bytes left over after the second origin fail the whole file, so a longer layout is not half
    // understood.
    if (!frame || !reader.atEnd()) return std::nullopt;
    return WebKitSite{*top, *frame};
}

Bytes WebKitSite::encode(const WebKitSite& site) {
    Bytes out;
    putOrigin(out, site.top);
    putOrigin(out, site.frame);
    return out;
}

std::string WebKitOrigin::folderName(const WebKitOrigin& origin, ByteView salt) {
    Sha256::Stream digest;
    std::string text = origin.text();
    // The text goes in before the salt with nothing between them; swapping them would change every
    // name. The salt's length is not checked here, so the caller must pass the store's full salt.
    digest.add(text);
    digest.add(salt.data(), salt.size());
    auto hash = digest.finish();
    return Base64::encodeURL(ByteView(hash.data(), hash.size()));
}

}  // namespace orlen
