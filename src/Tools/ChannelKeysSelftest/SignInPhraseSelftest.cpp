#include <charconv>
#include <cmath>
#include <set>

#include "ChannelKeysSelftest/SignInPhraseSelftest.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

namespace {

std::string shortestDecimal(double value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string inDoubleQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::vector<std::string> SignInPhraseSelftest::selftest() { return selftest(secureIndex); }

std::vector<std::string> SignInPhraseSelftest::selftest(const Source& source) {
    std::vector<std::string> fails;
    if (alphabet.size() != 32)
        fails.push_back("alphabet is " + std::to_string(alphabet.size()) +
                        " characters, not 32: the stated entropy is wrong");
    if (std::set<char>(alphabet.begin(), alphabet.end()).size() != alphabet.size())
        fails.push_back("the alphabet repeats a character, so real entropy is below the stated figure");
    double bits = std::log2(static_cast<double>(alphabet.size())) * 10;
    if (std::fabs(bits - 50) > 0.001)
        fails.push_back("entropy is " + shortestDecimal(bits) + " bits, not the 50 this claims");
    for (char c : {'I', 'L', 'O', 'U'})
        if (alphabet.find(c) != std::string_view::npos) {
            std::string line(1, '\'');
            line += c;
            line += "' is in the alphabet, so it can be misread as another character";
            fails.push_back(line);
        }

    const std::string sample = "7K3QMX9ZTB";
    const std::string lower = Ascii::lower(sample);
    auto withSeparators = [](std::string code, std::string_view separator) {
        return code.substr(0, 4) + std::string(separator) + code.substr(4, 4) + std::string(separator) + code.substr(8);
    };
    for (const std::string& spelling : {sample, withSeparators(lower, "-"), "  " + withSeparators(sample, " ") + "  ",
                                        withSeparators(sample, "_"), lower}) {
        std::string result = normalize(spelling);
        if (result != sample)
            fails.push_back("normalising " + inDoubleQuotes(spelling) + " gave " + inDoubleQuotes(result) + ", wanted " + inDoubleQuotes(sample));
    }
    if (normalize("O0oO") != "0000") fails.push_back("O did not fold onto zero");
    if (normalize("IiLl") != "1111") fails.push_back("I and L did not fold onto one");
    if (normalize(sample) == normalize(sample.substr(0, 9) + "C"))
        fails.push_back("normalising collapsed two different codes");
    if (normalize("ABCDE") == normalize("EDCBA")) fails.push_back("normalising ignored order, which destroys the entropy");
    if (!normalize("---   ---").empty()) fails.push_back("punctuation alone produced a non-empty code");

    const std::string first = generate(source), second = generate(source);
    const std::string firstNormal = normalize(first);
    if (firstNormal.size() != codeLength)
        fails.push_back("a generated code was not " + std::to_string(codeLength) + " characters");
    if (first.find('-') == std::string::npos) fails.push_back("a generated code was not grouped for reading");
    if (first == second) fails.push_back("two generated codes were identical: the random source is not random");
    for (char c : firstNormal)
        if (alphabet.find(c) == std::string_view::npos) {
            fails.push_back("a generated code used a character outside the alphabet");
            break;
        }
    if (grouped(firstNormal) != first) fails.push_back("a generated code does not survive normalise-then-regroup");
    std::string stuck = normalize(generate([] { return std::uint64_t{0}; }));
    if (std::set<char>(stuck.begin(), stuck.end()).size() != 1)
        fails.push_back("the decoy generator did not produce a stuck code");
    if (firstNormal.size() > 39) fails.push_back("the code is no easier to type than the six-word phrase was");
    return fails;
}

}  // namespace orlen
