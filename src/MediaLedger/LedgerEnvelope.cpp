/*
 * Turns an envelope into JSON text and a stored blob back into an envelope. Decoding looks for the
 * sealed magic first and hands such a blob back whole. Anything else is parsed as one JSON object,
 * after which the format tag and then the embedded ledger are checked. JSON errors are rethrown as
 * LedgerError, with the parser's message kept in the detail.
 */
#include "MediaLedger/LedgerEnvelope.hpp"

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/LedgerError.hpp"

namespace orlen {

std::string LedgerEnvelope::encode() const {
    std::string out;
    JsonTextWriter w(out, /*escapeSlash=*/true);
    w.raw("{\"format\":");
    w.string(format);
    if (ledger) {
        w.raw(",\"ledger\":");
        ledger->write(w, /*sortOps=*/false);
    }
    if (signins) {
        w.raw(",\"signins\":");
        w.string(*signins);
    }
    w.raw('}');
    return out;
}

LedgerEnvelope::Decoded LedgerEnvelope::decode(std::string_view blob) {
    if (blob.size() >= kSealedMagic.size() && blob.substr(0, kSealedMagic.size()) == kSealedMagic)
        return RawSignins{std::string(blob)};
    LedgerEnvelope envelope;
    try {
        JsonCursor c(blob);
        bool hasFormat = false;
        c.beginObject();
        bool first = true;
        std::string_view key;
        while (c.nextKey(first, key)) {
            if (key == "format") {
                c.pushKey("format");
                envelope.format = c.readString();
                hasFormat = true;
            } else if (key == "signins") {
                c.pushKey("signins");
                if (c.takeNull()) envelope.signins.reset();
                else envelope.signins = c.readString();
            } else if (key == "ledger") {
                c.pushKey("ledger");
                if (c.takeNull()) envelope.ledger.reset();
                else envelope.ledger = LedgerDocument::read(c);
            } else {
                // No key was pushed for an unknown member, so it must not reach the pop below.
                c.skipValue();
                continue;
            }
            c.pop();
        }
        // The envelope starts out with kFormat as its format, so without this test a blob that
        // lacks the tag would pass the comparison below.
        if (!hasFormat) c.fail("missing key \"format\"");
        c.finish();
    } catch (const JsonDecodingError& e) {
        throw LedgerError::corrupt(std::string("envelope: ") + e.what());
    }
    if (envelope.format != kFormat) throw LedgerError::unknownEnvelopeFormat(envelope.format);
    if (envelope.ledger) envelope.ledger->validate();
    return envelope;
}

}  // namespace orlen
