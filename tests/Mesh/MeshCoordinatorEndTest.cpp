// A coordinator destroyed while its work waits on a service that never
// answers (a household computer's library, MusicBrainz during an enrichment
// run, TMDB for a candidate search): the destructor ends that work at once
// and waits for it, no thread of it runs on, and nothing it started reports
// afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "MeshFixture.hpp"
#include "Platform/HttpClient.hpp"
#include "Support/SupportSettings.hpp"
#include "support/SilentListener.hpp"

namespace orlen {
namespace {

// Far past the bound on the destructor below: a request that waited for its
// own time-out could never pass.
constexpr double longWait = 600;
constexpr double destroyBound = 30;

std::string threadName(const std::filesystem::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// This process's threads: id and name.
std::map<std::string, std::string> threads() {
    std::map<std::string, std::string> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        out[task.path().filename().string()] = threadName(task.path());
    return out;
}

enum class Waits { sweepFetch, enrichment, candidates };

struct Case {
    const char* name;
    Waits waits;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class MeshCoordinatorEnd : public ::testing::TestWithParam<Case> {};

TEST_P(MeshCoordinatorEnd, DestroyedWhileItsWorkWaitsOnASilentServiceItEndsThatWorkAtOnce) {
    const Case c = GetParam();
    test::SilentListener silent;
    ASSERT_FALSE(silent.origin().empty());
    const auto silentPort = static_cast<std::uint16_t>(std::stoi(silent.origin().substr(silent.origin().rfind(':') + 1)));
    const auto before = threads();
    // A thread started and never named carries the name of the one that made it.
    const std::string unnamed = threadName("/proc/self/task/" + std::to_string(::getpid()));

    test::Household h;
    h.defaults->set(SupportSettings::localNetworkAsked.key(), true);
    auto media = test::freshFolder("media");
    if (c.waits == Waits::enrichment) test::writeFile(media / "Quiet Harbour Song.mp3", 500);
    auto s = h.setup({media.string()});
    s.fetchTimeout = longWait;
    std::vector<MeshNode::Found> household;
    if (c.waits == Waits::sweepFetch) household.push_back({"Attic", "127.0.0.1", silentPort});
    s.discover = [household](double, std::function<void(std::vector<MeshNode::Found>)> done) { done(household); };
    // The outside services' clients on the silent port, waiting as long as the
    // program's would not: connecting, silence and the whole attempt.
    HttpClient::Options patient;
    patient.connectTimeout = longWait;
    patient.idleTimeout = longWait;
    auto session = std::make_shared<HttpClient>(patient);
    ProviderCooldown cooldown;
    static RequestPacer pacer{0};
    if (c.waits == Waits::enrichment)
        s.makeBrainz = [&silent, session] {
            MusicBrainz::Options o;
            o.base = *ServiceBase::parse(silent.origin());
            o.session = session;
            o.requestWait = longWait;
            return std::make_unique<MusicBrainz>("OrlenMediaLibrary", "0.1", "https://example.org/orlen", pacer,
                                                 Clock::system(), o);
        };
    if (c.waits == Waits::candidates)
        s.makeTMDB = [&silent, session, &cooldown] {
            auto base = *ServiceBase::parse(silent.origin());
            auto client = std::make_unique<TMDB>("test-key", TMDB::Endpoints{base, base}, cooldown, Clock::system(),
                                                 session);
            client->setRequestWait(longWait);
            return client;
        };
    h.make(std::move(s));
    h.mesh->start();

    bool answered = false;
    if (c.waits != Waits::sweepFetch) {
        ASSERT_TRUE(h.waitComposedWithSelf());
        if (c.waits == Waits::candidates)
            h.mesh->findCandidates("Heat", MediaKind::video, [&](MeshCoordinator::Candidates) { answered = true; });
    }
    // The request has connected and waits for its answer.
    ASSERT_TRUE(test::pollFor([&] { return silent.pending(); })) << c.name;
    ASSERT_TRUE(test::drainPosted());
    const int composed = h.shell.meshApplied;
    const int attention = h.shell.attentionCount;

    const auto start = std::chrono::steady_clock::now();
    h.mesh.reset();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, destroyBound) << c.name << ": the destructor waited for the request's time-out";

    std::vector<std::string> left;
    for (const auto& [id, name] : threads())
        if (!before.contains(id) && (name == unnamed || name.starts_with("orlen.mesh")))
            left.push_back(id + " " + name);
    EXPECT_TRUE(left.empty()) << c.name << ": threads of the coordinator still run: " << testing::PrintToString(left);

    // Whatever the work posted before it ended has run by now: none of it reached the shell.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(h.shell.meshApplied, composed) << c.name;
    EXPECT_EQ(h.shell.attentionCount, attention) << c.name;
    EXPECT_FALSE(answered) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Waiting, MeshCoordinatorEnd,
                         ::testing::Values(Case{"a household computer's library", Waits::sweepFetch},
                                           Case{"MusicBrainz in an enrichment run", Waits::enrichment},
                                           Case{"TMDB for a candidate search", Waits::candidates}),
                         [](const auto& info) {
                             switch (info.param.waits) {
                                 case Waits::sweepFetch: return std::string("SweepFetch");
                                 case Waits::enrichment: return std::string("Enrichment");
                                 case Waits::candidates: return std::string("CandidateSearch");
                             }
                             return std::string("Unknown");
                         });

}  // namespace
}  // namespace orlen
