/*
 * Tests the text checks in SavedStateText through tables of named strings. The checks cover
 * well-formed UTF-8, references closed after letters and digits, processing instructions only
 * before the first element, and isSafeToParse. isSafeToParse also refuses document types and more
 * markup openings than mostMarkupOpenings. Each row is printed by its name when it fails.
 */
#include <gtest/gtest.h>

#include "SavedStateText.h"

#include <string>

namespace
{
// One row of a table: valid is the result that the check under test must return for text.
struct TextCase
{
    const char* name;
    std::string text;
    bool valid;
};

void PrintTo (const TextCase& textCase, std::ostream* os) { *os << textCase.name; }

class Utf8Texts : public testing::TestWithParam<TextCase> {};

TEST_P (Utf8Texts, AreValidOnlyWhenWellFormed)
{
    EXPECT_EQ (SavedStateText::isValidUtf8 (GetParam().text), GetParam().valid) << GetParam().name;
}

// Valid rows cover one- to four-byte sequences. Invalid rows, going by their names, cover text
// ending mid-sequence, misplaced continuation bytes, a byte that never appears in UTF-8, overlong
// forms, a surrogate and a value past the largest code point.
INSTANTIATE_TEST_SUITE_P (
    Table, Utf8Texts,
    testing::Values (TextCase { "empty", "", true },
                     TextCase { "ascii", "<Parameters/>", true },
                     TextCase { "twoBytes", "caf\xC3\xA9", true },
                     TextCase { "threeBytes", "\xE2\x82\xAC", true },
                     TextCase { "fourBytes", "\xF0\x9F\x8E\xB5", true },
                     TextCase { "largestCodePoint", "\xF4\x8F\xBF\xBF", true },
                     TextCase { "endsAfterLeadByte", "caf\xC3", false },
                     TextCase { "endsInsideThreeBytes", "\xE2\x82", false },
                     TextCase { "missingContinuation", "\xC3(", false },
                     TextCase { "strayContinuation", "\x80", false },
                     TextCase { "byteFF", "a\xFF" "b", false },
                     TextCase { "overlongSlash", "\xC0\xAF", false },
                     TextCase { "overlongThreeBytes", "\xE0\x80\xAF", false },
                     TextCase { "surrogate", "\xED\xA0\x80", false },
                     TextCase { "aboveLargestCodePoint", "\xF4\x90\x80\x80", false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class References : public testing::TestWithParam<TextCase> {};

TEST_P (References, AreSimpleOnlyWhenClosedAfterLettersAndDigits)
{
    EXPECT_EQ (SavedStateText::hasOnlySimpleReferences (GetParam().text), GetParam().valid) << GetParam().name;
}

// Names need not be known entities, since only the shape is checked. A reference is an ampersand,
// then letters and digits, or # with decimal digits, or #x or #X with hexadecimal digits, closed
// by a semicolon. Every reference must close, not only the first.
INSTANTIATE_TEST_SUITE_P (
    Table, References,
    testing::Values (TextCase { "none", "<a b=\"c\"/>", true },
                     TextCase { "standard", "&amp;&lt;&gt;&quot;&apos;", true },
                     TextCase { "decimal", "x&#10;y", true },
                     TextCase { "hexadecimal", "&#xA;&#X1F600;", true },
                     TextCase { "unknownName", "&nbsp;", true },
                     TextCase { "bareAmpersand", "a & b", false },
                     TextCase { "endsInHexadecimal", "<a>&#x4", false },
                     TextCase { "endsAfterAmpersand", "&", false },
                     TextCase { "emptyName", "&;", false },
                     TextCase { "emptyNumber", "&#;", false },
                     TextCase { "markupInName", "&<a>&#x4;", false },
                     TextCase { "secondUnclosed", "&amp;&lt", false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

class Instructions : public testing::TestWithParam<TextCase> {};

TEST_P (Instructions, MayOnlyComeBeforeTheFirstElement)
{
    EXPECT_EQ (SavedStateText::hasNoInstructionsInContent (GetParam().text), GetParam().valid) << GetParam().name;
}

// A declaration, comments and instructions before the root pass, and so does a text with no
// element. An instruction inside content or after the root closes fails.
INSTANTIATE_TEST_SUITE_P (
    Table, Instructions,
    testing::Values (TextCase { "declaration", "<?xml version=\"1.0\"?> <a/>", true },
                     TextCase { "declarationCommentAndInstruction", "<?xml?><!-- c --><?p?><a><b/></a>", true },
                     TextCase { "noElement", "<?xml?>", true },
                     TextCase { "inContent", "<a><?p?>x</a>", false },
                     TextCase { "afterTheRoot", "<a/><?p?>", false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SavedStateText, RefusesDocumentTypesAndTooMuchMarkup)
{
    EXPECT_TRUE (SavedStateText::isSafeToParse (R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="enabled" value="1.0"/></Parameters>)"));
    EXPECT_FALSE (SavedStateText::isSafeToParse ("<!DOCTYPE Parameters><Parameters/>"));
    // A lead byte followed by a quote fails the UTF-8 part of isSafeToParse.
    EXPECT_FALSE (SavedStateText::isSafeToParse ("<Parameters x=\"\xC3\"/>"));

    // Only '<' characters are counted. A text of exactly mostMarkupOpenings of them passes even
    // though it is not XML, and one more fails.
    EXPECT_TRUE (SavedStateText::isSafeToParse (std::string (SavedStateText::mostMarkupOpenings, '<')));
    EXPECT_FALSE (SavedStateText::isSafeToParse (std::string (SavedStateText::mostMarkupOpenings + 1, '<')));
}
} // namespace
