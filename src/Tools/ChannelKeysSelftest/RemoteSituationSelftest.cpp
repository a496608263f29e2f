/*
 * Checks the texts shown for each remote situation against the labels of the buttons they mention.
 * A step tells the user to press a button by name, so that name must match the label on the button
 * offered beside it. The labels are passed in, which lets a caller try a changed set.
 */
#include "ChannelKeysSelftest/RemoteSituationSelftest.hpp"

#include "I18n/CaseMapping.hpp"

namespace orlen {

namespace {

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return unicode::foldCase(text).find(unicode::foldCase(part)) != std::string::npos;
}

}  // namespace

std::vector<std::string> RemoteSituationSelftest::selftest(const Labels& l) {
    std::vector<std::string> failures;
    // One empty text is enough to report a situation, and it is reported once however many are
    // empty.
    for (auto s : allCases())
        if (s.headline().empty() || s.because().empty() || s.step(l).empty() || s.primaryButton(l).empty())
            failures.push_back("situation: " + s.rawValue() + " is missing one of its four lines");
    if (containsIgnoringCase(RemoteSituation(bound).step(l), "hold Back"))
        failures.push_back("situation: the bound step still gives pairing instructions");
    // Matching each other isn't enough: both labels must also equal the defaults, so a set
    // reworded consistently still fails here.
    if (l.pair != pairDefault || l.giveBack != giveBackDefault)
        failures.push_back("labels: the pair and give-back buttons are not the one label each action has");
    // Case is ignored because "press" may open a sentence. The comma after the name is part of the
    // match, so rewording the step can fail this check.
    for (auto s : {RemoteSituation(withAppleTV), RemoteSituation(noRemote)})
        if (s.primaryButton(l) != l.pair || !containsIgnoringCase(s.step(l), "press " + name(l.pair) + ","))
            failures.push_back("labels: " + s.rawValue() + " does not offer and name the pair button in the same words");
    const RemoteSituation b(bound);
    if (b.primaryButton(l) != l.giveBack || b.step(l).find("press " + name(l.giveBack)) == std::string::npos)
        failures.push_back("labels: bound does not offer and name the give-back button in the same words");
    return failures;
}

}  // namespace orlen
