// The one text unit: characters (cuts, counts, decoding), blanks and
// lines, and case folding, each pinned by a table of cases.
#include "platform/common/text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"

namespace {

// A character is a whole valid UTF-8 sequence, else one byte; a text that
// is not valid UTF-8 decodes as Windows-1252.
struct CharCase {
  const char* name;
  std::string text;
  // The character count given to both cutChars and lastChars; a cut of 0 gives an empty text.
  size_t n;
  std::string first;  // cutChars(text, n)
  std::string last;   // lastChars(text, n)
  // What charCount returns: each valid UTF-8 sequence counts once and every other byte counts
  // alone.
  size_t count;
  std::string withoutFirst;
  bool valid;
  // What decodeLine returns, always UTF-8: a valid text comes back unchanged, and any other text
  // has each byte mapped through Windows-1252, so 0x80 becomes E2 82 AC and the unassigned 0x81
  // becomes C2 81.
  std::string decoded;
};

// Lets gtest label a failing case by its name instead of printing its fields.
void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

// In the Windows1252Text case, the byte 0xE9 opens a three-byte sequence but 's' is no
// continuation byte. The text is therefore not valid UTF-8, each of its 5 bytes is a character, a
// cut to 4 gives "caf" plus 0xE9, and 0xE9 decodes to C3 A9.
const CharCase kCharCases[] = {
    {"Empty", "", 3, "", "", 0, "", true, ""},
    {"Ascii", "abcdef", 3, "abc", "def", 6, "bcdef", true, "abcdef"},
    {"ShorterThanTheCut", "ab", 3, "ab", "ab", 2, "b", true, "ab"},
    {"ValueLine", "=x=y", 1, "=", "y", 4, "x=y", true, "=x=y"},
    {"LoneEquals", "=", 1, "=", "=", 1, "", true, "="},
    {"Utf8Text", "caf\xC3\xA9", 3, "caf", "af\xC3\xA9", 4, "af\xC3\xA9", true, "caf\xC3\xA9"},
    {"AccentThenLetter", "\xC3\xA9z", 1, "\xC3\xA9", "z", 2, "z", true, "\xC3\xA9z"},
    {"CutToNothing", "abc", 0, "", "", 3, "bc", true, "abc"},
    {"TwoByteCharacters", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", 3, "\xC3\xA9\xC3\xA9",
     true, "\xC3\xA9\xC3\xA9\xC3\xA9"},
    {"FourByteCharacter", "a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80z", 3, "\xF0\x9F\x98\x80z",
     true, "a\xF0\x9F\x98\x80z"},
    // Each stray continuation byte is a character: two of them fill a cut to 2.
    {"StrayContinuationBytes", "\x80\x80" "AB", 2, "\x80\x80", "AB", 4, "\x80" "AB", false,
     "\xE2\x82\xAC\xE2\x82\xAC" "AB"},
    {"Windows1252Text", "caf\xE9s", 4, "caf\xE9", "af\xE9s", 5, "af\xE9s", false, "caf\xC3\xA9s"},
    {"Windows1252Signs", "\x80 \x99 \xB5", 3, "\x80 \x99", "\x99 \xB5", 5, " \x99 \xB5", false,
     "\xE2\x82\xAC \xE2\x84\xA2 \xC2\xB5"},
    {"LeadByteWithoutItsContinuation", "\xC3" "A\xC3\xA9", 2, "\xC3" "A", "A\xC3\xA9", 3, "A\xC3\xA9", false,
     "\xC3\x83" "A\xC3\x83\xC2\xA9"},
    {"SequenceCutShortAtTheEnd", "ab\xF0\x9F\x98", 3, "ab\xF0", "\xF0\x9F\x98", 5, "b\xF0\x9F\x98", false,
     "ab\xC3\xB0\xC5\xB8\xCB\x9C"},
    {"OverlongFormIsNoCharacter", "\xC0\xAF", 1, "\xC0", "\xAF", 2, "\xAF", false, "\xC3\x80\xC2\xAF"},
    {"SurrogateIsNoCharacter", "\xED\xA0\x80", 1, "\xED", "\x80", 3, "\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", 1, "\xF4", "\x80", 4, "\x90\x80\x80", false,
     "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    {"UnassignedWindows1252ByteKeepsItsCode", "\x81", 1, "\x81", "\x81", 1, "", false, "\xC2\x81"},
};

class Characters : public testing::TestWithParam<CharCase> {};

// One case drives all six functions, so the cut, count, drop and decode of a text must agree on
// where its characters begin.
TEST_P(Characters, CutCountDropAndDecode) {
  const CharCase& c = GetParam();
  EXPECT_EQ(plat::cutChars(c.text, c.n), c.first);
  EXPECT_EQ(plat::lastChars(c.text, c.n), c.last);
  EXPECT_EQ(plat::charCount(c.text), c.count);
  EXPECT_EQ(plat::dropFirstChar(c.text), c.withoutFirst);
  EXPECT_EQ(plat::isValidUtf8(c.text), c.valid);
  EXPECT_EQ(plat::decodeLine(c.text), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Text, Characters, testing::ValuesIn(kCharCases),
                         testsupport::nameFrom(&CharCase::name));

// Lines split at "\n" only; a trim drops every byte <= 0x20 at both ends.
struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
  // Expected from both trimAnsi and trimView; blanks inside the text, such as the \r ending a
  // first line, stay.
  std::string trimmed;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The control case is built with length 8 so its final NUL is kept. Tab, 0x01, 0x0B and NUL are at
// most 0x20 and are trimmed, but 0x7F is not. The non-breaking space is C2 A0, both bytes above
// 0x20, so nothing is trimmed.
const LineCase kLineCases[] = {
    {"Empty", "", {}, ""},
    {"OneLineWithoutEnd", "a b", {"a b"}, "a b"},
    {"FinalNewlineAddsNoLine", "a\n", {"a"}, "a"},
    {"OnlyANewline", "\n", {""}, ""},
    {"BlankLinesStay", "a\n\nb\n\n", {"a", "", "b", ""}, "a\n\nb"},
    {"CarriageReturnsStayWithTheirLine", " a\r\nb\r\n", {" a\r", "b\r"}, "a\r\nb"},
    {"ControlCharactersAreBlanks", std::string("\t\x01 x \x7F\v\0", 8), {std::string("\t\x01 x \x7F\v\0", 8)}, "x \x7F"},
    {"NonBreakingSpaceIsNoBlank", "\xC2\xA0x\xC2\xA0", {"\xC2\xA0x\xC2\xA0"}, "\xC2\xA0x\xC2\xA0"},
};

class Lines : public testing::TestWithParam<LineCase> {};

TEST_P(Lines, SplitAndTrim) {
  const LineCase& c = GetParam();
  std::vector<std::string> lines;
  // eachLine yields views into c.text; each is copied into a string so the whole list can be
  // compared.
  for (std::string_view line : plat::eachLine(c.text)) lines.emplace_back(line);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(plat::trimAnsi(c.text), c.trimmed);
  EXPECT_EQ(plat::trimView(c.text), c.trimmed);
}

INSTANTIATE_TEST_SUITE_P(Text, Lines, testing::ValuesIn(kLineCases),
                         testsupport::nameFrom(&LineCase::name));

// Case folding is ASCII letters only.
struct FoldCase {
  const char* name;
  std::string a, b;
  bool same;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

// The sign pairs differ by 0x20 just as 'A' and 'a' do (0x40 and 0x60, 0x5B and 0x7B), so they
// pass only if folding touches letters alone.
const FoldCase kFoldCases[] = {
    {"LettersOfEitherCase", "Package", "pACKAGE", true},
    {"DigitsAndSignsAsTheyAre", "a-1_b", "A-1_B", true},
    {"LengthsDiffer", "abc", "abcd", false},
    {"AtSignIsNoBacktick", "@", "`", false},
    {"BracketIsNoBrace", "[", "{", false},
    {"AccentedLettersAreNotFolded", "\xC3\xA9", "\xC3\x89", false},
};

class CaseFolding : public testing::TestWithParam<FoldCase> {};

TEST_P(CaseFolding, SameText) {
  const FoldCase& c = GetParam();
  EXPECT_EQ(plat::sameText(c.a, c.b), c.same);
  EXPECT_EQ(plat::sameText(c.b, c.a), c.same);
  // upperCase must fold the same way, so equal upper-case forms occur exactly when sameText holds.
  EXPECT_EQ(plat::upperCase(c.a) == plat::upperCase(c.b), c.same);
}

INSTANTIATE_TEST_SUITE_P(Text, CaseFolding, testing::ValuesIn(kFoldCases),
                         testsupport::nameFrom(&FoldCase::name));

}  // namespace
