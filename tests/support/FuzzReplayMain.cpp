// Replays a fuzz target's saved inputs through its entry point in the ordinary
// build: every file of the folders (or the files) named on the command line,
// in name order, each cut to the target's longest input as libFuzzer would.
// An input that crashes the entry ends the program with it; one that cannot be
// read fails the run with its name. The mutation search itself runs in the
// sanitizer build of scripts/fuzz.
//
// usage: <target> <max input bytes> <what it fuzzes> <corpus folder or file>...
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool readWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <max input bytes> <what> <corpus folder or file>...\n", argv[0]);
    return 2;
  }
  std::size_t maxLen = 0;
  const char* lenEnd = argv[1] + std::strlen(argv[1]);
  if (auto [end, ec] = std::from_chars(argv[1], lenEnd, maxLen); ec != std::errc() || end != lenEnd || maxLen == 0) {
    std::fprintf(stderr, "fuzz-replay: the longest input must be a positive number, not '%s'\n", argv[1]);
    return 2;
  }
  const std::string what = argv[2];

  std::vector<std::filesystem::path> inputs;
  for (int i = 3; i < argc; ++i) {
    std::error_code ec;
    const std::filesystem::path named = argv[i];
    if (std::filesystem::is_directory(named, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(named, ec))
        if (entry.is_regular_file(ec)) inputs.push_back(entry.path());
      if (ec) {
        std::fprintf(stderr, "fuzz-replay: cannot list %s: %s\n", named.c_str(), ec.message().c_str());
        return 1;
      }
    } else if (std::filesystem::is_regular_file(named, ec)) {
      inputs.push_back(named);
    } else {
      std::fprintf(stderr, "fuzz-replay: %s is neither a folder nor a file\n", named.c_str());
      return 1;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "fuzz-replay: %s has no saved input to replay\n", what.c_str());
    return 1;
  }

  std::vector<std::uint8_t> data;
  for (const auto& path : inputs) {
    if (!readWhole(path, data)) {
      std::fprintf(stderr, "fuzz-replay: cannot read %s\n", path.c_str());
      return 1;
    }
    if (data.size() > maxLen) data.resize(maxLen);
    // The entry gets its own copy so that reading past the end lands outside
    // an allocation of exactly the input's size, as under libFuzzer.
    std::vector<std::uint8_t> input(data);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz-replay: %s replayed %zu saved inputs without a crash\n", what.c_str(), inputs.size());
  return 0;
}
