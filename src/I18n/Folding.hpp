#pragma once
// Text folded for comparing words: diacritics dropped ("é" reads as "e") and
// letter case removed.
#include <string>
#include <string_view>
#include <vector>

namespace orlen::unicode {

// How `foldDiacriticsAndCase` removes letter case: the root locale's lower
// case ("ß" stays, a final "Σ" becomes "ς") or full case folding ("ß" becomes
// "ss", every "Σ" "σ").
enum class LetterCase { lower, fold };

// `text` with its letter case removed as `letters` says, decomposed (NFD) and
// without its non-spacing marks; nothing else changes (spaces, punctuation and
// width stay). Ill-formed UTF-8 is replaced by U+FFFD first.
std::string foldDiacriticsAndCase(std::string_view text, LetterCase letters = LetterCase::lower);

// The folded text split at every character that is neither a letter nor a
// decimal digit, empty pieces dropped.
std::vector<std::string> foldedWords(std::string_view text);

// Text folded for searching: full case folding, full-width and half-width
// forms read as their ordinary forms ("Ａ" as "A", "ｱ" as "ア"), and the
// non-spacing marks of the canonical decomposition dropped; the result is in
// NFC. No locale. Ill-formed UTF-8 is replaced by U+FFFD first.
std::string foldForSearch(std::string_view text);

}  // namespace orlen::unicode
