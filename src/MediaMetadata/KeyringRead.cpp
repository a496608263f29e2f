/*
 * Looks up a key on a detached thread and stops waiting after `timeout` seconds, so a slow keyring
 * cannot hold the caller longer than that.
 */
#include "MediaMetadata/KeyringRead.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

// The outer none means no answer came in time. The inner none means the lookup ended without a
// usable key: not found, not valid UTF-8, or blank once trimmed.
std::optional<std::optional<std::string>> readKeyWithin(std::shared_ptr<Keychain> keychain,
                                                        const std::string& service, const std::string& account,
                                                        double timeout) {
    // The answer slot is shared with the worker and outlives a wait that ended
    // first; the late answer lands there and goes with it.
    struct Slot {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        std::optional<std::string> key;
    };
    auto slot = std::make_shared<Slot>();
    std::thread([slot, store = std::move(keychain), service, account] {
        std::optional<std::string> key;
        // The lookup runs before the lock is taken; held during it, the mutex would keep the
        // caller from returning at its timeout.
        KeychainLookup found = store->lookup(service, account);
        if (found.status == KeychainLookup::Status::found && unicode::isValidUTF8(found.secret)) {
            std::string_view trimmed = unicode::trimWhiteSpace(found.secret);
            if (!trimmed.empty()) key = std::string(trimmed);
        }
        std::lock_guard g(slot->lock);
        slot->key = std::move(key);
        slot->answered = true;
        slot->done.notify_all();
    }).detach();
    std::unique_lock lock(slot->lock);
    // A negative timeout counts as zero. The predicate covers an answer that landed before the
    // wait began, and false wake-ups.
    if (!slot->done.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.0)), [&] { return slot->answered; }))
        return std::nullopt;
    return slot->key;
}

}  // namespace orlen
