#pragma once
// The kit's vectors: exact command bytes, state decoding, pairing-link
// readings, signatures and the verifier's outcomes, each made by the
// protocol's own code from fixed inputs. Written once into vectors.json;
// "--check" makes them again and compares byte for byte, and recomputes every
// signature with OpenSSL's HMAC directly.
#include <filesystem>
#include <string>

namespace orlen::kit {

// The vectors as the text of vectors.json (two-space indent, keys sorted).
std::string vectorsText();
// 0 when `file` holds exactly vectorsText(), every signature in it matches
// the independent HMAC, and labels.json beside it lists this protocol's
// labels and tags as they are; otherwise 1 after naming what differs.
int checkVectors(const std::filesystem::path& file);

}  // namespace orlen::kit
