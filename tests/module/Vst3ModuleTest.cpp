// Loads the built Velantor.vst3 the way a VST3 host does (the platform's library loader, the
// module entry points, GetPluginFactory) and talks to it through the SDK's interface headers
// alone, so that what is checked is exactly what a host sees. The same file builds for Linux
// and, cross-compiled, for Windows.

#include "ConnectedInstance.h"
#include "BuiltModule.h"

#include <gtest/gtest.h>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
 #include <windows.h>
#endif

using namespace Steinberg;

using VelantorTest::pluginModule;

namespace
{
using ClassId = std::array<std::uint8_t, 16>;

// Fixed-width text fields in the factory and class information are compared against these,
// zero-padded to each field's width by expectZeroFilledText.
constexpr std::string_view pluginName { "Velantor" };
constexpr std::string_view vendorName { "Orsella" };
constexpr std::string_view vendorWebSite { "orsella.example" };
constexpr std::string_view vendorEmail { "contact@orsella.example" };
constexpr std::string_view pluginVersion { "1.0.0" };
constexpr std::string_view subcategories { "Fx" };
// The version text of the VST3 SDK that JUCE 7.0.5 bundles; the module reports it unchanged.
constexpr std::string_view sdkVersion { "VST 3.7.2" };
// 0x7FFFFFFF, the largest int32, is the cardinality a VST3 class reports when any number of
// instances may be created.
constexpr std::int32_t anyNumberOfInstances = 0x7FFFFFFF;
// 16 is the factory flag 1 << 4, which tells the host that the factory offers Unicode class
// information through IPluginFactory3.
constexpr std::int32_t unicodeFactoryFlag = 16;

// The same IDs appear as ParameterInfo::id in the controller listing and as the targets of the
// changes that the state and pass-through cases send.
constexpr Vst::ParamID enabledParameterId = 537889601;
constexpr Vst::ParamID bypassParameterId = 1652125811;

// The SDK lays the four words of an identifier out as a COM GUID on Windows and most
// significant byte first elsewhere; the component's identifier is ABCDEF01 9182FAEB "Manu" "Hct9",
// the controller's ABCDEF01 1234ABCD "Manu" "Hct9".
#if defined(_WIN32)
constexpr ClassId componentClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                     0x4D, 0x61, 0x6E, 0x75, 0x48, 0x63, 0x74, 0x39 };
constexpr ClassId controllerClassId { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                      0x4D, 0x61, 0x6E, 0x75, 0x48, 0x63, 0x74, 0x39 };
#else
constexpr ClassId componentClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                     0x4D, 0x61, 0x6E, 0x75, 0x48, 0x63, 0x74, 0x39 };
constexpr ClassId controllerClassId { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                                      0x4D, 0x61, 0x6E, 0x75, 0x48, 0x63, 0x74, 0x39 };
#endif

// Copies the 16 bytes of a TUID into an array, so identifiers can be compared and printed through
// hex.
ClassId toClassId (const TUID tuid)
{
    ClassId bytes {};
    std::memcpy (bytes.data(), tuid, bytes.size());
    return bytes;
}

// Formats each byte as two uppercase hex digits separated by spaces, so {0x01, 0xEF} becomes "01
// EF"; comparing these strings makes a failed identifier check print both sides readably.
std::string hex (const ClassId& id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;

    for (const auto byte : id)
    {
        if (! text.empty())
            text += ' ';

        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }

    return text;
}

/** A fixed-width 8-bit text field must hold the text followed by zeros up to its end. */
template <std::size_t width>
void expectZeroFilledText (const char8 (&field)[width], std::string_view expected, const char* fieldName)
{
    // For width 4 and "Fx" the expected field is F, x, 0, 0; comparing all width bytes also
    // catches anything left after the terminator.
    std::string padded { expected };
    padded.resize (width, '\0');
    EXPECT_EQ (std::string (field, width), padded) << fieldName;
}

template <std::size_t width>
void expectZeroFilledText (const char16 (&field)[width], std::string_view expected, const char* fieldName)
{
    // Each 8-bit character is widened to one UTF-16 unit by value, so the match holds only for
    // ASCII expected text.
    std::u16string padded { expected.begin(), expected.end() };
    padded.resize (width, u'\0');
    EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (field), width), padded) << fieldName;
}

std::u16string titleOf (const Vst::ParameterInfo& info)
{
    // Reads the title up to its first zero unit and ignores the rest of the fixed field.
    return std::u16string (reinterpret_cast<const char16_t*> (info.title));
}

/** The bytes that a host stores for the component: the framework's XML blob of the parameter
    tree, then the framework's private section carrying the host-bypass state. */
std::vector<std::uint8_t> expectedHostStream (bool enabled, bool bypassed)
{
    using namespace std::string_literals;
    // Only the value text chosen by enabled changes here, and "1.0" and "0.0" have the same
    // length.
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters><PARAM id=\"enabled\" value=\""s
                     + (enabled ? "1.0" : "0.0") + "\"/></Parameters>";
    const auto privateTreeType = "JUCEPrivateData"s;

    auto bytes = "VC2!\x61\0\0\0"s + xml + '\0';
    bytes += std::string (8, '\0');
    bytes += privateTreeType + '\0' + "\x01\x01"s + "Bypass"s + '\0';
    // Together with the XML value, this is the one byte that differs between the four state cases,
    // so every stream keeps the one length that the 166-byte check expects.
    bytes += "\x01\x01"s + (bypassed ? '\x02' : '\x03') + '\0';
    bytes += "\x1D\0\0\0\0\0\0\0"s;
    bytes += privateTreeType;
    return { bytes.begin(), bytes.end() };
}

using VelantorTest::ConnectedInstance;

// Left is a 0.5 sine and right a 0.25 cosine of the same phase, so the channels differ and a
// swapped or duplicated channel shows in a sample-exact comparison.
std::vector<std::vector<float>> stereoSine (std::size_t samples, double sampleRate, double frequency)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> (samples));

    for (std::size_t i = 0; i < samples; ++i)
    {
        const auto phase = 2.0 * 3.14159265358979323846 * frequency * static_cast<double> (i) / sampleRate;
        channels[0][i] = static_cast<float> (0.5 * std::sin (phase));
        channels[1][i] = static_cast<float> (0.25 * std::cos (phase));
    }

    return channels;
}

// True only when no sample in any channel is NaN or infinite.
bool allFinite (const std::vector<std::vector<float>>& channels)
{
    return std::all_of (channels.begin(), channels.end(), [] (const auto& channel)
                        { return std::all_of (channel.begin(), channel.end(), [] (float x) { return std::isfinite (x); }); });
}

using Vst3ModuleTest = VelantorTest::BuiltModuleFactoryTest<>;

//==============================================================================
TEST_F (Vst3ModuleTest, ModuleEntryAndExitSucceedEveryTime)
{
    // Each round adds two entries and two exits, so the shared module returns to the entry count
    // its constructor left and stays usable for the tests that follow.
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_TRUE (pluginModule().enter()) << "round " << round;
        EXPECT_TRUE (pluginModule().enter()) << "round " << round;
        EXPECT_TRUE (pluginModule().exit()) << "round " << round;
        EXPECT_TRUE (pluginModule().exit()) << "round " << round;
    }
}

TEST_F (Vst3ModuleTest, FactoryInfoNamesTheVendorAndOffersUnicode)
{
    PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    expectZeroFilledText (info.vendor, vendorName, "vendor");
    expectZeroFilledText (info.url, vendorWebSite, "url");
    expectZeroFilledText (info.email, vendorEmail, "email");
    // Equality, not a bit test: the Unicode flag must be the only flag set.
    EXPECT_EQ (info.flags, unicodeFactoryFlag);
}

// JUCE 7.0.5 keeps one factory for the module and hands it out again with its count raised (a
// newer JUCE makes a new factory per call); either way the caller owns one reference per call and
// the factory goes once every reference is released.
TEST (Vst3ModuleFactoryLifetime, EachCallHoldsOneReferenceAndReleasingAllReachesZero)
{
    ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
    // Each getFactory call hands over one reference, so after two calls the count is 2 and the
    // addRef below must report 3.
    auto* first = pluginModule().getFactory();
    auto* second = pluginModule().getFactory();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    EXPECT_EQ (first, second);
    EXPECT_EQ (first->addRef(), 3u);
    // The three releases must count down 2, 1, 0, and the last one frees the factory.
    EXPECT_EQ (first->release(), 2u);
    EXPECT_EQ (second->release(), 1u);
    EXPECT_EQ (first->release(), 0u);

    // A call made after the count reached zero must still give a working factory that holds a
    // single reference, which its one release takes back to 0.
    auto* renewed = pluginModule().getFactory();
    ASSERT_NE (renewed, nullptr);
    EXPECT_EQ (renewed->countClasses(), 2);
    EXPECT_EQ (renewed->release(), 0u);
}

//==============================================================================
struct ClassCase
{
    const char* label;
    std::int32_t index;
    std::string_view category;
    ClassId id;
};

// Names each case by its label in gtest output instead of dumping its bytes.
void PrintTo (const ClassCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class Vst3ModuleClassTest : public Vst3ModuleTest, public ::testing::WithParamInterface<ClassCase>
{
};

TEST_F (Vst3ModuleTest, OffersExactlyTwoClasses)
{
    // Index 0 is the component and index 1 the controller, as the class cases below check.
    EXPECT_EQ (factory->countClasses(), 2);
}

/** The fields that the extended and the Unicode class information both carry. */
template <typename ClassInfo, typename ClassCase>
void expectFullClassInfo (const ClassInfo& info, const ClassCase& expected)
{
    // PClassInfo2 and PClassInfoW carry cid, cardinality and the text fields under the same names,
    // which lets this one template check both.
    EXPECT_EQ (hex (toClassId (info.cid)), hex (expected.id));
    EXPECT_EQ (info.cardinality, anyNumberOfInstances);
    expectZeroFilledText (info.category, expected.category, "category");
    expectZeroFilledText (info.name, pluginName, "name");
    // Any class flag that is set fails this equality.
    EXPECT_EQ (info.classFlags, 0u);
    expectZeroFilledText (info.subCategories, subcategories, "subCategories");
    expectZeroFilledText (info.vendor, vendorName, "vendor");
    expectZeroFilledText (info.version, pluginVersion, "version");
    expectZeroFilledText (info.sdkVersion, sdkVersion, "sdkVersion");
}

TEST_P (Vst3ModuleClassTest, PlainClassInfo)
{
    PClassInfo info {};
    ASSERT_EQ (factory->getClassInfo (GetParam().index, &info), kResultOk);
    EXPECT_EQ (hex (toClassId (info.cid)), hex (GetParam().id));
    EXPECT_EQ (info.cardinality, anyNumberOfInstances);
    expectZeroFilledText (info.category, GetParam().category, "category");
    expectZeroFilledText (info.name, pluginName, "name");
}

TEST_P (Vst3ModuleClassTest, ExtendedClassInfo)
{
    // FUnknownPtr queries the factory for IPluginFactory2 and stays empty when the module does not
    // implement it, which the assertion catches.
    auto factory2 = FUnknownPtr<IPluginFactory2> (factory);
    ASSERT_TRUE (factory2);
    PClassInfo2 info {};
    ASSERT_EQ (factory2->getClassInfo2 (GetParam().index, &info), kResultOk);
    expectFullClassInfo (info, GetParam());
}

TEST_P (Vst3ModuleClassTest, UnicodeClassInfo)
{
    auto factory3 = FUnknownPtr<IPluginFactory3> (factory);
    ASSERT_TRUE (factory3);
    PClassInfoW info {};
    ASSERT_EQ (factory3->getClassInfoUnicode (GetParam().index, &info), kResultOk);
    expectFullClassInfo (info, GetParam());
}

TEST_P (Vst3ModuleClassTest, IdentifierWithAnyByteChangedCreatesNothing)
{
    // Flipping the lowest bit of one byte at a time gives 16 identifiers, each one bit away from
    // the real one, and none of them may create anything.
    for (std::size_t position = 0; position < GetParam().id.size(); ++position)
    {
        auto unknownId = GetParam().id;
        unknownId[position] ^= 0x01;
        // Preset to a non-null address, so the check below proves that createInstance wrote null
        // rather than leaving the pointer untouched.
        void* created = reinterpret_cast<void*> (&unknownId);
        EXPECT_NE (factory->createInstance (reinterpret_cast<FIDString> (unknownId.data()), FUnknown::iid, &created), kResultOk)
            << "byte " << position;
        EXPECT_EQ (created, nullptr) << "byte " << position;
    }
}

// Case labels become the test-name suffixes, for example
// Classes/Vst3ModuleClassTest.PlainClassInfo/Component.
INSTANTIATE_TEST_SUITE_P (Classes,
                          Vst3ModuleClassTest,
                          ::testing::Values (ClassCase { "Component", 0, "Audio Module Class", componentClassId },
                                             ClassCase { "Controller", 1, "Component Controller Class", controllerClassId }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

//==============================================================================
TEST_F (Vst3ModuleTest, ComponentNamesTheControllerClass)
{
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    TUID reportedId {};
    // The component must point the host to the controller class that the factory lists at index 1.
    ASSERT_EQ (instance.component->getControllerClassId (reportedId), kResultTrue);
    EXPECT_EQ (hex (toClassId (reportedId)), hex (controllerClassId));
}

struct ParameterCase
{
    std::int32_t index;
    Vst::ParamID id;
    std::u16string title;
    double defaultValue;
    bool isBypass;
};

TEST_F (Vst3ModuleTest, ControllerListsEnabledAndBypassOnly)
{
    const std::vector<ParameterCase> expected {
        { 0, enabledParameterId, u"Enabled", 1.0, false },
        { 1, bypassParameterId, u"Bypass", 0.0, true },
    };

    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    // The count must be exactly 2, so any extra parameter fails before the per-index checks.
    ASSERT_EQ (instance.controller->getParameterCount(), static_cast<std::int32_t> (expected.size()));

    for (const auto& parameter : expected)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (instance.controller->getParameterInfo (parameter.index, info), kResultOk) << "index " << parameter.index;
        EXPECT_EQ (info.id, parameter.id) << "index " << parameter.index;
        EXPECT_TRUE (titleOf (info) == parameter.title) << "index " << parameter.index;
        // Exact equality suits these defaults, since 1.0 and 0.0 are exactly representable.
        EXPECT_EQ (info.defaultNormalizedValue, parameter.defaultValue) << "index " << parameter.index;
        // Only the Bypass entry may carry the bypass flag, and neither entry may carry the
        // program-change flag.
        EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, parameter.isBypass) << "index " << parameter.index;
        EXPECT_EQ (info.flags & Vst::ParameterInfo::kIsProgramChange, 0) << "index " << parameter.index;
    }
}

//==============================================================================
struct StateCase
{
    const char* label;
    bool enabled;
    bool bypassed;
};

void PrintTo (const StateCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class Vst3ModuleStateTest : public Vst3ModuleTest, public ::testing::WithParamInterface<StateCase>
{
protected:
    std::vector<VelantorTest::ParameterChange> changesForCase() const
    {
        // Sends both parameters, so each case sets enabled and bypassed explicitly rather than
        // relying on defaults.
        return { { enabledParameterId, GetParam().enabled ? 1.0 : 0.0 },
                 { bypassParameterId, GetParam().bypassed ? 1.0 : 0.0 } };
    }
};

TEST_P (Vst3ModuleStateTest, HostStreamIsTheBlobFollowedByTheBypassSection)
{
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    // Prepares, sends the case's changes, then unprepares before saving, so the saved stream
    // reflects those values.
    instance.prepare (48000.0, 512);
    instance.flushParameters (changesForCase());
    instance.unprepare();

    const auto saved = instance.saveState();
    // Every case must give the same 166-byte length; only the contents differ.
    EXPECT_EQ (saved.size(), 166u);
    EXPECT_EQ (saved, expectedHostStream (GetParam().enabled, GetParam().bypassed));
}

TEST_P (Vst3ModuleStateTest, RestoringTheHostStreamRoundTrips)
{
    const auto stream = expectedHostStream (GetParam().enabled, GetParam().bypassed);
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    // Restoring the exact bytes and saving again must give back the same bytes, byte for byte, for
    // each of the four states.
    EXPECT_EQ (instance.restoreState (stream), kResultTrue);
    EXPECT_EQ (instance.saveState(), stream);
}

INSTANTIATE_TEST_SUITE_P (States,
                          Vst3ModuleStateTest,
                          ::testing::Values (StateCase { "EnabledActive", true, false },
                                             StateCase { "DisabledActive", false, false },
                                             StateCase { "EnabledBypassed", true, true },
                                             StateCase { "DisabledBypassed", false, true }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST_F (Vst3ModuleTest, NewInstanceSavesEnabledAndNotBypassed)
{
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    // A fresh instance with nothing sent must save the enabled, not bypassed stream, which matches
    // the parameter defaults 1.0 and 0.0 checked above.
    EXPECT_EQ (instance.saveState(), expectedHostStream (true, false));
}

//==============================================================================
constexpr double blockSampleRate = 48000.0;
constexpr std::int32_t blockSize = 1024;

struct PassThroughCase
{
    const char* label;
    std::vector<VelantorTest::ParameterChange> changes;
};

void PrintTo (const PassThroughCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class Vst3ModulePassThroughTest : public Vst3ModuleTest, public ::testing::WithParamInterface<PassThroughCase>
{
};

TEST_P (Vst3ModulePassThroughTest, StereoBlocksComeOutOneLatencyLater)
{
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    instance.prepare (blockSampleRate, blockSize);
    // At 48 kHz the expected latency is 0.05 × 48000 = 2400 samples, one 50 ms window.
    const auto latency = static_cast<std::size_t> (instance.processor->getLatencySamples());
    ASSERT_EQ (latency, static_cast<std::size_t> (blockSampleRate * 0.05));

    // Off and bypassed, the host's compensation for the reported latency must still line the
    // track up with the others: the output is the input, exactly, one latency later.
    const auto block = stereoSine (blockSize, blockSampleRate, 440.0);
    constexpr int blocks = 4;
    for (int index = 0; index < blocks; ++index)
    {
        // The case's changes go with the first block only; later blocks carry none, so the state
        // they set must persist.
        const auto output = instance.processBlock (block, index == 0 ? GetParam().changes : std::vector<VelantorTest::ParameterChange> {});
        for (std::size_t channel = 0; channel < output.size(); ++channel)
            for (std::size_t i = 0; i < output[channel].size(); ++i)
            {
                const auto streamIndex = static_cast<std::size_t> (index) * static_cast<std::size_t> (blockSize) + i;
                // Every block is the same buffer, so the input at stream position s is block[s %
                // 1024]; for block 3 and i = 0, s = 3072, and 3072 - 2400 gives input sample 672.
                // The first 2400 samples must be exactly 0.
                const float expected = streamIndex < latency ? 0.0f : block[channel][(streamIndex - latency) % static_cast<std::size_t> (blockSize)];
                ASSERT_EQ (output[channel][i], expected) << "channel " << channel << ", sample " << streamIndex;
            }
    }

    instance.unprepare();
}

INSTANTIATE_TEST_SUITE_P (States,
                          Vst3ModulePassThroughTest,
                          ::testing::Values (PassThroughCase { "Disabled", { { enabledParameterId, 0.0 } } },
                                             PassThroughCase { "HostBypass", { { bypassParameterId, 1.0 } } }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

double rms (const std::vector<float>& samples)
{
    double sum = 0.0;

    for (const auto x : samples)
        sum += static_cast<double> (x) * static_cast<double> (x);

    // Root mean square, with the squares summed in double to keep precision over a 1024-sample
    // block.
    return std::sqrt (sum / static_cast<double> (samples.size()));
}

// Once the latency (one 50 ms window) has passed, the pitch-shifted signal comes out: finite,
// different from the input and at a comparable level (the loudness match keeps it within a
// small factor of the input).
TEST_F (Vst3ModuleTest, EnabledStereoBlocksAtFortyEightKilohertzAreShiftedAndFinite)
{
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    instance.prepare (blockSampleRate, blockSize);
    const auto input = stereoSine (blockSize, blockSampleRate, 440.0);
    std::vector<std::vector<float>> output;

    // Eight blocks give 8192 samples, well past the 2400-sample latency, and only the last block's
    // output is kept for the checks below.
    for (int block = 0; block < 8; ++block)
    {
        output = instance.processBlock (input);
        EXPECT_TRUE (allFinite (output)) << "block " << block;
    }

    instance.unprepare();

    for (std::size_t channel = 0; channel < input.size(); ++channel)
    {
        // On each channel the last block must differ from the input and have an RMS between half
        // and twice the input's.
        EXPECT_NE (output[channel], input[channel]) << "channel " << channel;
        EXPECT_GT (rms (output[channel]), 0.5 * rms (input[channel])) << "channel " << channel;
        EXPECT_LT (rms (output[channel]), 2.0 * rms (input[channel])) << "channel " << channel;
    }
}

//==============================================================================
#if defined(_WIN32)
TEST_F (Vst3ModuleTest, ExportsExactlyTheThreeEntryPoints)
{
    // exportedNames sorts its result, so the expected names are listed in sorted order; an unnamed
    // ordinal-only export would show up as an extra entry and fail.
    EXPECT_EQ (pluginModule().exportedNames(), (std::vector<std::string> { "ExitDll", "GetPluginFactory", "InitDll" }));
}

// A DLL's manifest is resource 2 of type RT_MANIFEST; Windows reads no other ID for a module.
TEST_F (Vst3ModuleTest, ManifestRunsAsInvokerWithCommonControlsSix)
{
    const auto manifests = pluginModule().manifests();
    // A second manifest, or one under a string name, would raise the count above 1.
    ASSERT_EQ (manifests.size(), 1u);
    EXPECT_EQ (manifests.front().first, 2u);

    const auto& text = manifests.front().second;
    // Substring searches, so attribute order and whitespace in the manifest XML do not matter.
    for (const auto* expected : { "level=\"asInvoker\"",
                                  "uiAccess=\"false\"",
                                  "name=\"Microsoft.Windows.Common-Controls\"",
                                  "version=\"6.0.0.0\"" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected;
}

std::wstring versionString (const std::vector<BYTE>& block, const wchar_t* key)
{
    // 040904E4 is language 0x0409 with code page 0x04E4 = 1252, the pair that the translation
    // check below expects.
    const std::wstring path = std::wstring (L"\\StringFileInfo\\040904E4\\") + key;
    void* value = nullptr;
    UINT length = 0;

    // A missing key returns a visible marker, so a failed comparison shows which string is absent
    // instead of an empty text.
    if (VerQueryValueW (block.data(), path.c_str(), &value, &length) == 0 || value == nullptr || length == 0)
        return L"<missing>";

    // The text is read up to its terminating zero.
    return std::wstring (static_cast<const wchar_t*> (value));
}

TEST_F (Vst3ModuleTest, VersionResourceReadsBackThroughTheVersionApi)
{
    const auto path = pluginModule().path();
    DWORD ignored = 0;
    // The size call comes first so that the buffer for GetFileVersionInfoW can be allocated; 0
    // means the file has no version resource.
    const auto size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    ASSERT_GT (size, 0u);
    std::vector<BYTE> block (size);
    ASSERT_NE (GetFileVersionInfoW (path.c_str(), 0, size, block.data()), 0);

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    // The root path returns the fixed VS_FIXEDFILEINFO block.
    ASSERT_NE (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedLength), 0);
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u);
    EXPECT_EQ (fixed->dwProductVersionMS, 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);

    // The Translation value is an array of language and code-page word pairs, and the check reads
    // the first pair.
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT translationLength = 0;
    ASSERT_NE (VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &translationLength), 0);
    // At least one full pair must be present before the first is read.
    ASSERT_GE (translationLength, sizeof (Translation));
    EXPECT_EQ (translation->language, 0x0409);
    EXPECT_EQ (translation->codePage, 1252);

    EXPECT_EQ (versionString (block, L"CompanyName"), L"Orsella");
    EXPECT_EQ (versionString (block, L"FileDescription"), L"Velantor");
    EXPECT_EQ (versionString (block, L"FileVersion"), L"1.0.0");
    EXPECT_EQ (versionString (block, L"ProductName"), L"Velantor");
    EXPECT_EQ (versionString (block, L"ProductVersion"), L"1.0.0");
    EXPECT_NE (versionString (block, L"LegalCopyright").find (L"Orsella"), std::wstring::npos);
}
#endif
} // namespace
