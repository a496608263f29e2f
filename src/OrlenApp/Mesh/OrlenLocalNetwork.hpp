#pragma once
// The user's answer to the app's own local-network row ("Continue"), kept in
// the preference "orlen.localNetwork.asked". There is no system prompt on
// this platform: the row is the consent, so nothing advertises or browses
// before it was answered.
#include <string>


namespace orlen {

class Defaults;

struct OrlenLocalNetwork {

    // Whether the row needs no showing: the stored answer, or a test instance
    // (which never shows it). Read afresh on each call.
    static bool asked(const Defaults& defaults, bool testInstance);
    // Whether the network may be used: the stored answer alone, so that a
    // test instance never uses the real network unless its test wrote it.
    static bool answered(const Defaults& defaults);
    // A computer that served ("orlen.mesh.port") or listened for remotes
    // ("orlen.remote.port") on a port above 1024 before counts as answered.
    static void adoptEarlierInstall(Defaults& defaults);
    // Records the answer.
    static void allow(Defaults& defaults);
};

}  // namespace orlen
