/*
 * Pins down the processor's saved state format and how restoring treats good and bad blobs.
 * Helpers build blobs byte for byte from XML text, save through getStateInformation and restore
 * through setStateInformation. The tests compare saved bytes exactly and run a table of malformed
 * or hostile blobs through restoreStateInformation, checking both its result and the enabled
 * parameter afterwards. They also check how out-of-range values are stored, and that a round trip
 * notifies listeners only when the value changes.
 */
#include <gtest/gtest.h>

#include "NewProjectAudioProcessor.h"
#include "SavedStateText.h"

namespace
{
// Both texts are 97 characters long, as the first test asserts for onText.
const std::string onText = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="enabled" value="1.0"/></Parameters>)";
const std::string offText = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="enabled" value="0.0"/></Parameters>)";

/** A state blob as the framework writes it: magic, little-endian length, text, one zero byte. */
std::vector<std::uint8_t> blobOf (const std::string& text, std::int64_t length = -1)
{
    // A negative length means the text's own size. Any other value is written as given, so the
    // header can claim more or fewer bytes than follow, as the lengthZero and lengthBeyondData
    // cases need.
    const auto size = (std::uint32_t) (length < 0 ? (std::int64_t) text.size() : length);
    // Four fixed magic bytes come first, then the length's four bytes lowest first. For 97 those
    // length bytes are 0x61, 0, 0, 0.
    const std::uint8_t header[] = { 0x56, 0x43, 0x32, 0x21,
                                    (std::uint8_t) size, (std::uint8_t) (size >> 8),
                                    (std::uint8_t) (size >> 16), (std::uint8_t) (size >> 24) };
    // The vector is zero-filled and one byte longer than header plus text, which leaves the
    // terminating zero byte: 8 + 97 + 1 = 106 bytes for onText.
    std::vector<std::uint8_t> blob (sizeof (header) + text.size() + 1, 0);
    std::copy (std::begin (header), std::end (header), blob.begin());
    std::copy (text.begin(), text.end(), blob.begin() + sizeof (header));
    return blob;
}

// Copies the saved block into a vector so that blobs can be compared with ==.
std::vector<std::uint8_t> save (NewProjectAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

void restore (NewProjectAudioProcessor& processor, const std::vector<std::uint8_t>& bytes)
{
    // setStateInformation returns void, so this helper cannot tell whether the blob was taken. The
    // table test calls restoreStateInformation instead.
    processor.setStateInformation (bytes.data(), (int) bytes.size());
}

bool isEnabled (NewProjectAudioProcessor& processor)
{
    // Reads the raw parameter value and treats anything above 0.5 as on.
    return processor.parameters.getRawParameterValue ("enabled")->load() > 0.5f;
}

void setEnabled (NewProjectAudioProcessor& processor, bool on)
{
    processor.parameters.getParameter ("enabled")->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// A fresh processor saves the on text, so the enabled parameter defaults to on.
TEST (SavedState, BlobsAreExactBytes)
{
    ASSERT_EQ (onText.size(), 97u);
    NewProjectAudioProcessor processor;

    const auto on = save (processor);
    // 8 header bytes + 97 text bytes + 1 zero byte = 106.
    EXPECT_EQ (on.size(), 106u);
    EXPECT_EQ (on, blobOf (onText));
    // This is the length's lowest byte: 97 is 0x61.
    EXPECT_EQ (on[4], 0x61);

    setEnabled (processor, false);
    EXPECT_EQ (save (processor), blobOf (offText));
}

TEST (SavedState, SaveReplacesWhatTheBlockHeld)
{
    NewProjectAudioProcessor processor;
    // The block is prefilled with 500 bytes of 0xAB. A save that appended to it or kept old bytes
    // would give a size other than 106 or a mismatching prefix.
    juce::MemoryBlock block (500, true);
    block.fillWith (0xAB);
    processor.getStateInformation (block);
    ASSERT_EQ (block.getSize(), 106u);
    EXPECT_EQ (std::memcmp (block.getData(), blobOf (onText).data(), 106), 0);
}

// One row of the restore table. startOn is set first, expectOn is the value after restoring, and
// taken is what restoreStateInformation must return. Rows that must be refused start on and expect
// on, so a wrongly applied off body would show.
struct RestoreCase
{
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool startOn;
    bool expectOn;
    bool taken;
};

void PrintTo (const RestoreCase& restoreCase, std::ostream* os) { *os << restoreCase.name; }

// Takes the vector by value, so the table's source blob stays intact and calls can be chained.
std::vector<std::uint8_t> withByte (std::vector<std::uint8_t> bytes, std::size_t index, std::uint8_t value)
{
    bytes[index] = value;
    return bytes;
}

std::vector<std::uint8_t> withTrailing (std::vector<std::uint8_t> bytes)
{
    // Appends sixteen extra bytes after the terminating zero, which the table expects to be
    // ignored.
    const std::uint8_t trailing[] = { 0, 0, 0, 0, 0, 0, 0, 0, 'J', 'U', 'C', 'E', 0, 1, 1, 0xFF };
    bytes.insert (bytes.end(), std::begin (trailing), std::end (trailing));
    return bytes;
}

std::vector<std::uint8_t> parametersBlob (const std::string& body)
{
    // Prefixes the same declaration and single space that onText and offText have.
    return blobOf (R"(<?xml version="1.0" encoding="UTF-8"?> )" + body);
}

const std::string offBody = R"(<Parameters><PARAM id="enabled" value="0.0"/></Parameters>)";

/** The body wrapped in levels of elements "a". */
std::string nested (const std::string& body, std::size_t levels)
{
    std::string text;
    // Each level adds <a> and </a>, 3 + 4 = 7 characters, so 100000 levels add 700000.
    text.reserve (levels * 7 + body.size());
    for (std::size_t i = 0; i < levels; ++i)
        text += "<a>";
    text += body;
    for (std::size_t i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

/** The "off" tree with empty children "x" after its parameter. */
std::string withEmptyChildren (std::size_t count)
{
    std::string children;
    for (std::size_t i = 0; i < count; ++i)
        children += "<x/>";
    // Counting markup openings gives the declaration added by parametersBlob, the Parameters
    // opening tag, the PARAM tag, the closing tag and one per child: count + 4 in all.
    return R"(<Parameters><PARAM id="enabled" value="0.0"/>)" + children + "</Parameters>";
}

std::vector<RestoreCase> restoreCases()
{
    const auto off = blobOf (offText);
    // matchingBlobChangesNothing is still taken though the value is already off.
    // mostMarkupAccepted reaches exactly mostMarkupOpenings openings and oneMoreMarkupRefused goes
    // one over. lengthTopBitSet clears the length bytes except the top one, 0x80, giving
    // 0x80000000.
    return {
        { "offBlobTurnsOff", off, true, false, true },
        { "onBlobTurnsOn", blobOf (onText), false, true, true },
        { "matchingBlobChangesNothing", off, false, false, true },
        { "eightBytesOnly", std::vector<std::uint8_t> (off.begin(), off.begin() + 8), true, true, false },
        { "firstByte57", withByte (off, 0, 0x57), true, true, false },
        { "lengthZero", blobOf (offText, 0), true, true, false },
        { "lengthTopBitSet", withByte (withByte (withByte (withByte (off, 4, 0), 5, 0), 6, 0), 7, 0x80), true, true, false },
        { "zeroByteAt8", withByte (off, 8, 0), true, true, false },
        { "notXml", blobOf ("this is not xml"), true, true, false },
        { "declarationWithoutEnd", blobOf (R"(<?xml version="1.0")"), true, true, false },
        { "otherRoot", parametersBlob (R"(<Settings><PARAM id="enabled" value="0.0"/></Settings>)"), true, true, false },
        { "capitalisedRoot", parametersBlob (R"(<PARAMETERS><PARAM id="enabled" value="0.0"/></PARAMETERS>)"), true, false, true },
        { "missingValueMeansDefault", parametersBlob (R"(<Parameters><PARAM id="enabled"/></Parameters>)"), false, true, true },
        { "halfIsOn", parametersBlob (R"(<Parameters><PARAM id="enabled" value="0.5"/></Parameters>)"), false, true, true },
        { "pointFourIsOff", parametersBlob (R"(<Parameters><PARAM id="enabled" value="0.4"/></Parameters>)"), true, false, true },
        { "noChildrenKeepsValue", parametersBlob ("<Parameters/>"), false, false, true },
        { "trailingBytesIgnored", withTrailing (off), true, false, true },
        { "lengthBeyondData", blobOf (offText, 100000), true, false, true },
        // Texts that the framework's parser cannot take safely: refused before it sees them.
        { "textEndsInsideACharacter", parametersBlob (offBody + "\xC3"), true, true, false },
        { "invalidUtf8InAnAttribute", parametersBlob ("<Parameters x=\"\xFF\"><PARAM id=\"enabled\" value=\"0.0\"/></Parameters>"), true, true, false },
        { "selfReferringEntity", blobOf (R"(<!DOCTYPE Parameters [<!ENTITY a "&?a;">]>)" + offBody), true, true, false },
        { "deepNesting", parametersBlob (nested (offBody, 100000)), true, true, false },
        { "textEndsInAHexadecimalReference", parametersBlob ("<Parameters><PARAM id=\"enabled\" value=\"0.0\"/>&#x4"), true, true, false },
        { "cutReferenceInsideAReference", parametersBlob ("<Parameters><PARAM id=\"enabled\" value=\"0.0\"/>&<a>&#x4;</Parameters>"), true, true, false },
        { "repeatedAttribute", parametersBlob (R"(<Parameters><PARAM id="enabled" value="0.0" value="1.0"/></Parameters>)"), true, true, false },
        { "repeatedAttributeInAnotherChild", parametersBlob (R"(<Parameters><PARAM id="enabled" value="0.0"/><x a="1" a="2"/></Parameters>)"), true, true, false },
        { "instructionBeforeText", parametersBlob ("<Parameters><PARAM id=\"enabled\" value=\"0.0\"/><?p?>x</Parameters>"), true, true, false },
        { "markupInAnEntityReference", parametersBlob ("<Parameters>&" + nested ("", 100000) + ";</Parameters>"), true, true, false },
        { "mostMarkupAccepted", parametersBlob (withEmptyChildren (SavedStateText::mostMarkupOpenings - 4)), true, false, true },
        { "oneMoreMarkupRefused", parametersBlob (withEmptyChildren (SavedStateText::mostMarkupOpenings - 3)), true, true, false },
    };
}

class SavedStateRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P (SavedStateRestore, RestoresOnlySoundBlobs)
{
    NewProjectAudioProcessor processor;
    setEnabled (processor, GetParam().startOn);
    // Both the return value and the parameter are checked, so a blob that is refused yet applied,
    // or applied yet reported refused, fails.
    EXPECT_EQ (processor.restoreStateInformation (GetParam().bytes.data(), (int) GetParam().bytes.size()), GetParam().taken);
    EXPECT_EQ (isEnabled (processor), GetParam().expectOn);
}

INSTANTIATE_TEST_SUITE_P (Table, SavedStateRestore, ::testing::ValuesIn (restoreCases()),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// Calls with a negative size or null data must leave the default of on in place.
TEST (SavedState, NegativeOrNullSizeChangesNothing)
{
    NewProjectAudioProcessor processor;
    const auto off = blobOf (offText);
    processor.setStateInformation (off.data(), -1);
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, -5);
    EXPECT_TRUE (isEnabled (processor));
}

TEST (SavedState, CapitalisedRootIsKeptAndPlainRootStillAccepted)
{
    NewProjectAudioProcessor processor;
    restore (processor, parametersBlob (R"(<PARAMETERS><PARAM id="enabled" value="1.0"/></PARAMETERS>)"));
    const auto saved = save (processor);
    // Drops the 8-byte header and the trailing zero byte to get the saved text.
    const std::string text (saved.begin() + 8, saved.end() - 1);
    // The root name that was read is written back unchanged.
    EXPECT_NE (text.find ("<PARAMETERS>"), std::string::npos) << text;

    // After that, the usual Parameters root is still accepted.
    restore (processor, blobOf (offText));
    EXPECT_FALSE (isEnabled (processor));
}

// savedText refers to onText or offText, which live at namespace scope and so outlive the table.
struct ForeignValueCase
{
    const char* name;
    const char* value;
    const std::string& savedText;
};

void PrintTo (const ForeignValueCase& valueCase, std::ostream* os) { *os << valueCase.name; }

class SavedStateForeignValue : public ::testing::TestWithParam<ForeignValueCase> {};

TEST_P (SavedStateForeignValue, IsSavedAsTheParameterHoldsIt)
{
    NewProjectAudioProcessor processor;
    // Starting off means that a value the parameter refuses leaves it off and saves offText, the
    // same as a value read as off.
    setEnabled (processor, false);
    restore (processor, parametersBlob (std::string (R"(<Parameters><PARAM id="enabled" value=")") + GetParam().value + R"("/></Parameters>)"));
    EXPECT_EQ (save (processor), blobOf (GetParam().savedText)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (Table, SavedStateForeignValue,
                          ::testing::Values (ForeignValueCase { "aboveTheRange", "5.0", onText },
                                             ForeignValueCase { "half", "0.5", onText },
                                             ForeignValueCase { "belowHalf", "0.4", offText },
                                             ForeignValueCase { "negative", "-3", offText },
                                             ForeignValueCase { "text", "yes", offText },
                                             // Values no parameter can hold: it keeps its own.
                                             ForeignValueCase { "notANumber", "nan", offText },
                                             ForeignValueCase { "infinity", "inf", offText },
                                             ForeignValueCase { "negativeInfinity", "-inf", offText },
                                             ForeignValueCase { "beyondSinglePrecision", "1e300", offText },
                                             // Exponents longer than the framework's reader holds.
                                             ForeignValueCase { "exponentOfTenDigits", "5666E6666666666", offText },
                                             ForeignValueCase { "zeroWithALongExponent", " 0.0e+00012345678901", offText },
                                             ForeignValueCase { "negativeLongExponent", "-1e-99999999999x", offText }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (SavedState, RoundTripAndHostNotice)
{
    // Records each parameter change notice with its index and value.
    struct ParameterNotices : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changes;
    };

    NewProjectAudioProcessor source, destination;
    setEnabled (source, false);
    ParameterNotices notices;
    destination.addListener (&notices);

    // The first restore changes the value from on to off, giving exactly one notice, for parameter
    // 0 with value 0.
    restore (destination, save (source));
    EXPECT_FALSE (isEnabled (destination));
    ASSERT_EQ (notices.changes.size(), 1u);
    EXPECT_EQ (notices.changes[0], std::make_pair (0, 0.0f));

    // Restoring the same state again changes nothing, so no second notice is sent, and both
    // processors then save identical bytes.
    restore (destination, save (source));
    EXPECT_EQ (notices.changes.size(), 1u);
    EXPECT_EQ (save (destination), save (source));
    destination.removeListener (&notices);
}
} // namespace
