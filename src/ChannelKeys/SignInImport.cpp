#include "ChannelKeys/SignInImport.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

namespace orlen {

std::string_view SignInImport::rawValue(Verdict verdict) {
    switch (verdict) {
        case Verdict::applied: return "applied";
        case Verdict::keepsOwnSignIn: return "keepsOwnSignIn";
        case Verdict::copyNotLive: return "copyNotLive";
        case Verdict::malformed: return "malformed";
        case Verdict::accountChanged: return "accountChanged";
        case Verdict::unreadable: return "unreadable";
    }
    return "unreadable";
}

std::optional<SignInImport::Verdict> SignInImport::verdictNamed(std::string_view raw) {
    for (Verdict v : {Verdict::applied, Verdict::keepsOwnSignIn, Verdict::copyNotLive, Verdict::malformed,
                      Verdict::accountChanged, Verdict::unreadable})
        if (rawValue(v) == raw) return v;
    return std::nullopt;
}

std::vector<SignInBundle::Jar> SignInImport::canonical(const std::vector<SignInBundle::Jar>& jars,
                                                       const StoreOf& storeOf, double now) {
    struct Kept {
        std::size_t at;
        bool exact;
    };
    std::vector<SignInBundle::Jar> out;
    std::map<std::string, Kept> keys;
    // No session is the earliest time there is.
    auto sessionOf = [now](const SignInBundle::Jar& jar) {
        return jar.session(now).value_or(-std::numeric_limits<double>::infinity());
    };
    for (const SignInBundle::Jar& jar : jars) {
        std::string key = storeOf(jar.id);
        SignInBundle::Jar renamed = jar;
        renamed.id = key;
        auto it = keys.find(key);
        if (it == keys.end()) {
            keys.emplace(key, Kept{out.size(), jar.id == key});
            out.push_back(std::move(renamed));
        } else if (jar.id == key) {
            out[it->second.at] = std::move(renamed);
            it->second.exact = true;
        } else if (!it->second.exact && sessionOf(jar) > sessionOf(out[it->second.at])) {
            out[it->second.at] = std::move(renamed);
        }
    }
    return out;
}

SignInImport::Verdict SignInImport::verdict(const SignInBundle::Jar& jar,
                                            const std::vector<SignInFreshness::Stamp>& existing, double now) {
    switch (SignInFreshness::importDecision(jar.stamps(), existing, jar.id, now)) {
        case SignInFreshness::ImportDecision::keepsOwnSignIn: return Verdict::keepsOwnSignIn;
        case SignInFreshness::ImportDecision::copyNotLive: return Verdict::copyNotLive;
        case SignInFreshness::ImportDecision::apply: break;
    }
    bool wellFormed = std::all_of(jar.cookies.begin(), jar.cookies.end(),
                                  [](const SignInBundle::Cookie& c) { return c.isWellFormed(); });
    return wellFormed ? Verdict::applied : Verdict::malformed;
}

namespace {

// One run's state, shared by its steps; a step holds it until its completion comes.
struct ImportRun : std::enable_shared_from_this<ImportRun> {
    std::vector<SignInBundle::Jar> jars;
    std::shared_ptr<SignInImport::Steps> steps;
    std::size_t next = 0;
    SignInImport::Outcome recorded;

    void take() {
        if (next >= jars.size()) return finish();
        if (!steps->stillBound()) return stop();
        auto self = shared_from_this();
        steps->existing(jars[next].id, [self](std::optional<std::vector<SignInFreshness::Stamp>> stamps) {
            self->answered(std::move(stamps));
        });
    }

    void answered(std::optional<std::vector<SignInFreshness::Stamp>> stamps) {
        if (!steps->stillBound()) return stop();
        const SignInBundle::Jar& jar = jars[next];
        if (!stamps) return record(SignInImport::Verdict::unreadable);
        SignInImport::Verdict verdict = SignInImport::verdict(jar, *stamps, steps->now());
        if (verdict != SignInImport::Verdict::applied) return record(verdict);
        if (!steps->stillBound()) return record(SignInImport::Verdict::accountChanged);
        auto self = shared_from_this();
        steps->apply(jar, [self] { self->record(SignInImport::Verdict::applied); });
    }

    void record(SignInImport::Verdict verdict) {
        recorded.emplace_back(jars[next].id, verdict);
        ++next;
        take();
    }

    void stop() {
        for (; next < jars.size(); ++next) recorded.emplace_back(jars[next].id, SignInImport::Verdict::accountChanged);
        finish();
    }

    void finish() {
        // The run lets its steps go as it finishes, whatever `done` does.
        auto last = std::move(steps);
        last->done(std::move(recorded));
    }
};

}  // namespace

void SignInImport::run(const SignInBundle& bundle, std::shared_ptr<Steps> steps) {
    auto state = std::make_shared<ImportRun>();
    state->jars = bundle.channels;
    state->steps = std::move(steps);
    if (state->jars.empty()) return state->finish();
    state->take();
}

}  // namespace orlen
