// The byte sources: the in-memory source's counting, and the buffering
// wrapper's head, pass-through reads and budget, which decide how many range
// requests and bytes a remote file costs.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "MediaTags/BufferedByteSource.hpp"
#include "MediaTags/DataByteSource.hpp"
#include "MediaTags/TagError.hpp"
#include "TagFixtures.hpp"

using namespace orlen;
using namespace orlen::tagtest;

namespace {

// The i * 7 term alone would repeat after 256 bytes. Adding i / 251 shifts the pattern, so byte
// 256 is 1 where byte 0 is 0, and a read from the wrong offset shows up as wrong content.
Bytes counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 7 + i / 251);
    return b;
}

}  // namespace

TEST(DataByteSource, ClampsToItsBytesAndCountsEveryRead) {
    DataByteSource source(Bytes{10, 11, 12, 13, 14});
    // A negative offset is moved to 0 and the length is kept, so two bytes come back.
    EXPECT_EQ(source.read(-3, 2), (Bytes{10, 11}));
    EXPECT_EQ(source.read(5, 1), Bytes());
    EXPECT_EQ(source.read(3, 100), (Bytes{13, 14}));
    EXPECT_EQ(source.read(0, 0), Bytes());
    EXPECT_EQ(source.read(1, std::numeric_limits<std::int64_t>::max()), (Bytes{11, 12, 13, 14}));
    // Reads that return nothing count as requests too. The bytes add up as 2 + 0 + 2 + 0 + 4.
    EXPECT_EQ(source.requests(), 5);
    EXPECT_EQ(source.bytesServed(), 8);
}

TEST(BufferedByteSource, ServesReadsEndingWithinTheHeadFromOneFetch) {
    const Bytes file = counting(1'000'000);
    DataByteSource inner(file);
    // The arguments after the wrapped source are the head's size and the budget, both in bytes.
    // The inner source is a separate object whose counters show what really reached it.
    BufferedByteSource source(inner, 65'536, 16'777'216);

    EXPECT_EQ(source.read(0, 10), Bytes(file.begin(), file.begin() + 10));
    EXPECT_EQ(inner.requests(), 1);
    // A read of 10 bytes at the start costs the whole head.
    EXPECT_EQ(inner.bytesServed(), 65'536);
    EXPECT_EQ(source.requests(), 1);
    EXPECT_EQ(source.fetched(), 65'536);

    EXPECT_EQ(source.read(500, 100), Bytes(file.begin() + 500, file.begin() + 600));
    // Ending exactly at the window still comes from the head.
    EXPECT_EQ(source.read(65'436, 100), Bytes(file.begin() + 65'436, file.begin() + 65'536));
    EXPECT_EQ(inner.requests(), 1);

    // Ending beyond it: the part the head holds comes from it, the rest is
    // fetched; a read starting past the head passes through whole.
    EXPECT_EQ(source.read(65'530, 10), Bytes(file.begin() + 65'530, file.begin() + 65'540));
    EXPECT_EQ(inner.requests(), 2);
    // Six of the ten bytes come from the head, so the inner source serves just the other four.
    EXPECT_EQ(inner.bytesServed(), 65'540);
    EXPECT_EQ(source.requests(), 2);
    EXPECT_EQ(source.fetched(), 65'540);
    EXPECT_EQ(source.read(70'000, 10), Bytes(file.begin() + 70'000, file.begin() + 70'010));
    // The length is cut to the end of the file. Bytes 10 to 65,535 come from the head and the
    // remaining 934,464 from one more request.
    EXPECT_EQ(source.read(10, std::numeric_limits<std::int64_t>::max()), Bytes(file.begin() + 10, file.end()));
    EXPECT_EQ(inner.requests(), 4);
    EXPECT_EQ(source.fetched(), 65'540 + 10 + (1'000'000 - 65'536));
}

TEST(BufferedByteSource, AHeadThatHoldsTheWholeFileAnswersEveryReadOfIt) {
    const Bytes file = counting(3'000);
    DataByteSource inner(file);
    BufferedByteSource source(inner, 4'096, 16'777'216);
    EXPECT_EQ(source.read(0, 10).size(), 10u);
    // The request would end at 7,000, past the 4,096 head, but the file ends at 3,000. Cutting the
    // length to the file first lets the head answer it.
    EXPECT_EQ(source.read(2'000, 5'000), Bytes(file.begin() + 2'000, file.end()));
    EXPECT_EQ(inner.requests(), 1);
    EXPECT_EQ(source.fetched(), 3'000);
}

TEST(BufferedByteSource, ChargesTheHeadAsTheFileSizeWhenTheFileIsSmaller) {
    DataByteSource inner(counting(3'000));
    BufferedByteSource source(inner, 65'536, 16'777'216);
    EXPECT_EQ(source.read(2'990, 100).size(), 10u);
    EXPECT_EQ(source.fetched(), 3'000);
    // Past the end of a known size: nothing asked, nothing charged.
    EXPECT_EQ(source.read(3'000, 10), Bytes());
    // Unlike the in-memory source, the wrapper answers a negative offset with nothing instead of
    // moving it to 0.
    EXPECT_EQ(source.read(-1, 10), Bytes());
    EXPECT_EQ(source.read(0, -1), Bytes());
    EXPECT_EQ(inner.requests(), 1);
    EXPECT_EQ(source.requests(), 1);
    EXPECT_EQ(source.fetched(), 3'000);
}

// A size of zero is not taken as proof that the source is empty: both reads still reach it. The
// second lies within the head's range and is asked for as well, and as no bytes are expected none
// are charged.
TEST(BufferedByteSource, PassesReadsOfASizeZeroSourceOnWithoutCharging) {
    DataByteSource inner(Bytes{});
    BufferedByteSource source(inner, 65'536, 16'777'216);
    EXPECT_EQ(source.read(70'000, 10), Bytes());
    EXPECT_EQ(source.read(0, 10), Bytes());
    EXPECT_EQ(inner.requests(), 2);
    EXPECT_EQ(source.requests(), 2);
    EXPECT_EQ(source.fetched(), 0);
}

TEST(BufferedByteSource, RefusesTheReadThatWouldPassTheBudget) {
    SparseSource inner(20'000'000, {});
    BufferedByteSource source(inner, 65'536, 16'777'216);
    source.read(0, 10);
    // This read starts past the head, so it is charged in full: 65,536 + 16,711,680 is exactly the
    // budget, which is still allowed. One byte more is refused.
    EXPECT_EQ(source.read(100'000, 16'711'680).size(), 16'711'680u);
    EXPECT_EQ(source.fetched(), 16'777'216);
    try {
        source.read(17'000'000, 1);
        FAIL() << "a read past the budget was served";
    } catch (const TagError& e) {
        EXPECT_EQ(e.kind(), TagError::Kind::tooLarge);
        EXPECT_STREQ(e.what(), "this file's tags in total is 16777217 bytes, more than this reader will fetch");
    }
    // The refused read changes neither count and never reaches the inner source.
    EXPECT_EQ(source.fetched(), 16'777'216);
    EXPECT_EQ(inner.requests, 2);
    EXPECT_EQ(source.requests(), 2);
}

TEST(BufferedByteSource, AFailedHeadFetchIsFetchedAndChargedAgain) {
    // The second argument is the number of the first request that fails, so the head fetch itself
    // throws.
    FailingSource inner(counting(1'000), 1);
    BufferedByteSource source(inner, 65'536, 16'777'216);
    EXPECT_THROW(source.read(0, 10), std::runtime_error);
    EXPECT_EQ(source.requests(), 1);
    // The charge stays although the fetch threw, and the retry below adds another 1,000. Repeated
    // failures therefore use up the budget.
    EXPECT_EQ(source.fetched(), 1'000);
    inner.failFrom = 100;
    EXPECT_EQ(source.read(0, 3), (Bytes{0, 7, 14}));
    EXPECT_EQ(source.requests(), 2);
    EXPECT_EQ(source.fetched(), 2'000);
}

TEST(BufferedByteSource, ALengthThatOverflowsTheOffsetPassesThroughCappedByTheFile) {
    DataByteSource inner(counting(1'000));
    BufferedByteSource source(inner, 65'536, 16'777'216);
    // Offset plus length does not fit in 64 bits, so the end cannot be found by adding them. The
    // file's size caps the read at 1,000 - 10 bytes.
    EXPECT_EQ(source.read(10, std::numeric_limits<std::int64_t>::max()).size(), 990u);
    EXPECT_EQ(source.fetched(), 1'000);
}
