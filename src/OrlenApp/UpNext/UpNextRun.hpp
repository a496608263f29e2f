#pragma once
// How a run uses Up Next besides an ordinary run's: the root reads it from
// Up Next's verification switch (UpNextVerify) and hands it to the store.
#include <optional>
#include <string>

namespace orlen {

struct UpNextRun {
    // Fixed fixture shows, queue and offer; no file, no ledger, no observer,
    // no timer, no network.
    bool fixtures = false;
    // After a normal start, the live check of TMDB and TVmaze for the ids
    // this text lists.
    std::optional<std::string> live{};
};

}  // namespace orlen
