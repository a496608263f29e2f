#pragma once
// orlen-seal, the tool of the release script and the tests:
//   keygen                       a new key pair: the private key, then the
//                                public key, each base64 on a line of its own
//   seal --key K DIR             seals the install folder DIR with the
//                                private key in the file K (its first line)
//   verify [--team T] DIR        checks DIR's seal; with T, its key id must be
//                                T and its key a publisher key of this build
//   sign-archive --key K FILE    the base64 Ed25519 signature of FILE's bytes
//                                (the feed's "signature")
//   keyid PUB                    the key id of the base64 public key PUB
// Exit status 0 done, 1 refused or failed, 64 usage.
#include <ostream>
#include <string>
#include <vector>

#include "QXUSwap/Seal.hpp"

namespace qx {

struct SealTool {
    static int run(const std::vector<std::string>& args, const std::vector<Seal::PublicKey>& publisherKeys,
                   std::ostream& out, std::ostream& err);
};

}  // namespace qx
