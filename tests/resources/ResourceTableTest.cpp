/*
 * Checks the embedded resource table: name lookup through BinaryData::getNamedResource, the name
 * hash, the set of 433 entries, the logo's PNG header and pixels, and two 216-frame animation
 * loops. Every lookup goes through lookUp, which presets the size so a test can see that the call
 * wrote it. readPngHeader reads the fixed IHDR fields straight from the bytes, and decode hands
 * the bytes to JUCE. The FrameLoop fixture decodes every frame of a loop once and keeps one
 * FrameMeasurement per frame in a static cache. Its tests only compare those stored numbers, so
 * the first test to run for a loop pays for the decoding.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"
#include "ResourceNameHash.h"
#include "ResourceTableIndex.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
    // Frames are numbered 00000 to 00215 in each loop, so index framesPerLoop is the first frame
    // name that must find nothing.
    constexpr int framesPerLoop = 216;
    // Two loops of 216 frames plus the logo: 2 × 216 + 1 = 433 names, the exact count
    // HoldsExactlyTheFramesAndTheLogo demands of the table.
    constexpr int tableSize = 2 * framesPerLoop + 1;
    constexpr int frameWidth = 300, frameHeight = 400;
    constexpr int logoWidth = 207, logoHeight = 228;
    // Size preset before each lookup, so whatever size a test reads afterwards must have been
    // written by the call itself.
    constexpr int sizeBeforeCall = -12345;

    // Compared byte for byte with the start of each file by readPngHeader.
    constexpr std::array<unsigned char, 8> pngSignature { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // IHDR colour type codes from the PNG standard: 2 is RGB without alpha, 6 is RGB with alpha.
    constexpr int colourTypeRgb = 2, colourTypeRgba = 6;

    // Where the pictures put things: a point inside the label's fill clear of its text and edge,
    // the box around the label's text, the disc around the figure, and strips of plain background.
    const juce::Point<int> labelFillPoint { 104, 344 };
    // Spans x 110 to 189 and y 334 to 353, 1600 pixels in all.
    const juce::Rectangle<int> labelTextBox { 110, 334, 80, 20 };
    const juce::Point<int> figureCentre { 150, 158 };
    constexpr int figureRadius = 90;
    // A top band and the two side margins, 12000 + 8100 + 8100 = 28200 pixels, averaged together
    // by meanColour.
    const std::array<juce::Rectangle<int>, 3> backgroundStrips { juce::Rectangle<int> { 0, 0, 300, 40 },
                                                                 juce::Rectangle<int> { 0, 40, 30, 270 },
                                                                 juce::Rectangle<int> { 270, 40, 30, 270 } };

    // What getNamedResource gave back; the tests expect a null pointer with size 0 for a name that
    // finds nothing.
    struct Lookup
    {
        const char* data;
        int size;
    };

    Lookup lookUp (const char* name)
    {
        auto size = sizeBeforeCall;
        const auto* data = BinaryData::getNamedResource (name, size);
        return { data, size };
    }

    // Builds a table key, e.g. frameName ("432", 7) gives "_432Hz_00007_png"; %05d pads the index
    // to five digits.
    std::string frameName (const std::string& stem, int index)
    {
        return juce::String::formatted ("_" + juce::String (stem) + "Hz_%05d_png", index).toStdString();
    }

    // Reads four bytes as one big-endian number, e.g. 00 00 01 2C gives 300; each byte goes
    // through unsigned char so a byte above 0x7F is not sign-extended.
    std::uint32_t readBigEndian (const char* bytes)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (bytes);
        return (std::uint32_t) b[0] << 24 | (std::uint32_t) b[1] << 16 | (std::uint32_t) b[2] << 8 | b[3];
    }

    // Defaults of -1 for colour type and interlace match no value a test expects, so a file too
    // short to read fails those checks.
    struct PngHeader
    {
        bool hasSignature = false;
        std::uint32_t width = 0, height = 0;
        int bitDepth = 0, colourType = -1, interlace = -1;
    };

    // The IHDR chunk always comes first, right after the signature.
    PngHeader readPngHeader (const Lookup& file)
    {
        PngHeader header;

        // 33 bytes hold the 8-byte signature, the chunk's length and type, the 13 bytes of IHDR
        // data and its CRC; a shorter or missing file leaves every field at its default.
        if (file.data == nullptr || file.size < 33)
            return header;

        // A file counts as PNG only when its signature matches and its first chunk's type reads
        // IHDR; the fields below are read either way.
        header.hasSignature = std::memcmp (file.data, pngSignature.data(), pngSignature.size()) == 0
                           && std::memcmp (file.data + 12, "IHDR", 4) == 0;
        header.width = readBigEndian (file.data + 16);
        header.height = readBigEndian (file.data + 20);
        // Single bytes are widened through unsigned char so values above 127 stay positive.
        header.bitDepth = (unsigned char) file.data[24];
        header.colourType = (unsigned char) file.data[25];
        header.interlace = (unsigned char) file.data[28];
        return header;
    }

    // JUCE picks the decoder from the bytes; an unreadable file gives an invalid image, which
    // callers check with isValid.
    juce::Image decode (const Lookup& file)
    {
        return juce::ImageFileFormat::loadFrom (file.data, (size_t) file.size);
    }

    // JUCE gives hue as a fraction of a turn, 0 to 1, so this scales it to 0 to 360.
    float hueInDegrees (juce::Colour colour)     { return colour.getHue() * 360.0f; }

    // Angle between two hues the short way round: for 350 and 10 the difference 340 becomes min
    // (340, 20) = 20.
    float hueDistance (float a, float b)
    {
        const auto difference = std::fmod (std::abs (a - b), 360.0f);
        return std::min (difference, 360.0f - difference);
    }

    // Averages red, green and blue over every pixel of every area; overlapping areas count their
    // shared pixels twice, and the mean is truncated to 8 bits per channel.
    juce::Colour meanColour (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas)
    {
        double red = 0, green = 0, blue = 0;
        int count = 0;

        for (const auto& area : areas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    red += pixel.getRed();
                    green += pixel.getGreen();
                    blue += pixel.getBlue();
                    ++count;
                }

        return juce::Colour ((juce::uint8) (red / count), (juce::uint8) (green / count), (juce::uint8) (blue / count));
    }

    // Counts the pixels in area, scanned row by row, for which the predicate returns true when
    // given the colour and its position.
    template <typename Predicate>
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, Predicate&& matches)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (matches (image.getPixelAt (x, y), juce::Point<int> (x, y)))
                    ++count;

        return count;
    }

    // Walks a's bounds and reads b at the same points, so b must be at least as large; measureLoop
    // only pairs frames that both have the full frame size.
    int countChangedPixels (const juce::Image& a, const juce::Image& b)
    {
        return countPixels (a, a.getBounds(), [&b] (juce::Colour pixel, juce::Point<int> at)
        {
            return pixel != b.getPixelAt (at.x, at.y);
        });
    }
}

//==============================================================================
struct LookupCase
{
    // Printed for a failing case and turned into the test's name by the generator below.
    const char* description;
    const char* name;
    const char* sameEntryAs;   // nullptr: the name finds nothing
};

// Lets gtest print a case by its description instead of its raw bytes.
std::ostream& operator<< (std::ostream& stream, const LookupCase& lookupCase)
{
    return stream << lookupCase.description;
}

class ResourceLookup : public testing::TestWithParam<LookupCase> {};

// A case either finds nothing, with size written as 0, or finds the very entry that sameEntryAs
// names, pointer and size alike, and that entry must start as a PNG.
TEST_P (ResourceLookup, FindsTheEntryOrNothing)
{
    const auto& lookupCase = GetParam();
    const auto result = lookUp (lookupCase.name);

    if (lookupCase.sameEntryAs == nullptr)
    {
        EXPECT_EQ (result.data, nullptr) << lookupCase.description;
        EXPECT_EQ (result.size, 0) << lookupCase.description;
        return;
    }

    const auto expected = lookUp (lookupCase.sameEntryAs);
    // Stops the case if the reference name itself finds nothing, since comparing with a null
    // pointer would prove nothing.
    ASSERT_NE (expected.data, nullptr) << lookupCase.description;
    EXPECT_EQ (result.data, expected.data) << lookupCase.description;
    EXPECT_EQ (result.size, expected.size) << lookupCase.description;
    EXPECT_TRUE (readPngHeader (result).hasSignature) << lookupCase.description;
}

// The misses cover one past each loop's last frame, a wrong digit count, a letter-case change,
// file names with a dot, and a trailing byte above 0x7F; the last case is a name whose hash equals
// the first frame's, expected to resolve to that frame's entry.
INSTANTIATE_TEST_SUITE_P (Names, ResourceLookup, testing::Values (
    LookupCase { "null name", nullptr, nullptr },
    LookupCase { "empty name", "", nullptr },
    LookupCase { "logo by its literal name", "Quenlor_png", "Quenlor_png" },
    LookupCase { "first frame of the 432 loop", "_432Hz_00000_png", "_432Hz_00000_png" },
    LookupCase { "last frame of the 440 loop", "_440Hz_00215_png", "_440Hz_00215_png" },
    LookupCase { "one past the last 432 frame", "_432Hz_00216_png", nullptr },
    LookupCase { "one past the last 440 frame", "_440Hz_00216_png", nullptr },
    LookupCase { "four digits", "_432Hz_0000_png", nullptr },
    LookupCase { "letter case differs", "_432hz_00000_png", nullptr },
    LookupCase { "a file name is no key", "432Hz_00000.png", nullptr },
    LookupCase { "logo file name", "Quenlor.png", nullptr },
    LookupCase { "a name with a byte above 0x7F", "Quenlor_png\xc3", nullptr },
    LookupCase { "hash twin of the first frame", "_432Hz_00000_poH", "_432Hz_00000_png" }),
    [] (const testing::TestParamInfo<LookupCase>& testCase)
    {
        auto name = std::string (testCase.param.description);
        // gtest accepts only letters, digits and underscores in a parameter's name, so "null name"
        // becomes "null_name".
        std::replace_if (name.begin(), name.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }, '_');
        return name;
    });

// The cases pin the rule down: start at 0 and for each byte multiply by 31 and add the byte, so
// "AB" gives 65 × 31 + 66 = 2081 and the empty name gives 0.
TEST (ResourceNameHash, FollowsTheRule)
{
    EXPECT_EQ (BinaryData::hashResourceName ("_432Hz_00000_png"), 0xD7A045A1u);
    // Two different names with one hash, which ResourceLookup's last case relies on.
    EXPECT_EQ (BinaryData::hashResourceName ("_432Hz_00000_poH"), BinaryData::hashResourceName ("_432Hz_00000_png"));
    EXPECT_EQ (BinaryData::hashResourceName (""), 0u);
    EXPECT_EQ (BinaryData::hashResourceName ("A"), 65u);
    EXPECT_EQ (BinaryData::hashResourceName ("AB"), 65u * 31u + 66u);
}

// Each byte is added as a signed char: 0xC3 adds -61, so "a\xc3" gives 97 × 31 - 61 = 2946 and
// "\xff\xff" gives -1 × 31 - 1 = -32, wrapped to unsigned 32 bits.
TEST (ResourceNameHash, ReadsBytesAboveSevenBitsAsNegative)
{
    EXPECT_EQ (BinaryData::hashResourceName ("\xc3"), (std::uint32_t) -61);
    EXPECT_EQ (BinaryData::hashResourceName ("a\xc3"), 97u * 31u - 61u);
    EXPECT_EQ (BinaryData::hashResourceName ("\xff\xff"), (std::uint32_t) (-1 * 31 - 1));
}

TEST (ResourceLookup, WritesSizeZeroWhateverItHeld)
{
    // A null name, an empty one and an absent one, each with size starting at 0, ±1, another value
    // or either int limit, must all come back null with size 0.
    for (const auto* name : { (const char*) nullptr, "", "missing" })
        for (auto before : { 0, 1, -1, 75606, std::numeric_limits<int>::max(), std::numeric_limits<int>::min() })
        {
            auto size = before;
            EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
            EXPECT_EQ (size, 0) << "size held " << before;
        }
}

// The first and last frames of each loop are separate table entries holding identical bytes, so
// the animation closes on the picture it opened with.
TEST (ResourceLookup, LoopEndsAreTwoEntriesOfOnePicture)
{
    for (const std::string stem : { "432", "440" })
    {
        const auto first = lookUp (frameName (stem, 0).c_str());
        const auto last = lookUp (frameName (stem, framesPerLoop - 1).c_str());

        ASSERT_NE (first.data, nullptr) << stem;
        ASSERT_NE (last.data, nullptr) << stem;
        // Different pointers show two entries rather than one name mapped twice.
        EXPECT_NE (first.data, last.data) << stem;
        ASSERT_EQ (first.size, last.size) << stem;
        EXPECT_EQ (std::memcmp (first.data, last.data, (size_t) first.size), 0) << stem;
    }
}

TEST (ResourceTable, HoldsExactlyTheFramesAndTheLogo)
{
    std::set<std::string> expected { "Quenlor_png" };

    for (const std::string stem : { "432", "440" })
        for (int index = 0; index < framesPerLoop; ++index)
            expected.insert (frameName (stem, index));

    ASSERT_EQ (BinaryData::namedResourceListSize, tableSize);
    // Comparing sets means a name listed twice shrinks the set and fails the equality, while the
    // size check above holds the list's length at 433.
    const std::set<std::string> listed (BinaryData::namedResourceList, BinaryData::namedResourceList + tableSize);
    EXPECT_EQ (listed, expected);

    std::set<std::uint32_t> hashes;
    // Holds addresses, not strings, so insertion fails only when two names lead to the same block.
    std::set<const char*> blocks;

    for (const auto& name : expected)
    {
        const auto hash = BinaryData::hashResourceName (name.c_str());
        EXPECT_NE (hash, 0u) << name;
        // insert reports false in second when the hash is already present, flagging a collision
        // among the table's own names.
        EXPECT_TRUE (hashes.insert (hash).second) << name << " shares its hash";

        const auto entry = lookUp (name.c_str());
        ASSERT_NE (entry.data, nullptr) << name;
        EXPECT_GT (entry.size, 0) << name;
        EXPECT_TRUE (blocks.insert (entry.data).second) << name << " shares its block";
    }
}

TEST (ResourceTable, LogoIsAWhiteShapeInTheAlphaChannel)
{
    const auto file = lookUp ("Quenlor_png");
    const auto header = readPngHeader (file);

    EXPECT_TRUE (header.hasSignature);
    EXPECT_EQ (header.width, (std::uint32_t) logoWidth);
    EXPECT_EQ (header.height, (std::uint32_t) logoHeight);
    EXPECT_EQ (header.bitDepth, 8);
    EXPECT_EQ (header.colourType, colourTypeRgba);
    EXPECT_EQ (header.interlace, 0);

    const auto logo = decode (file);
    ASSERT_TRUE (logo.isValid());
    // An RGBA file decodes to JUCE's ARGB format; an RGB file decodes to RGB, as the frame tests
    // expect.
    EXPECT_EQ (logo.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (logo.getBounds(), juce::Rectangle<int> (logoWidth, logoHeight));

    // Decoding premultiplies white, so an unpremultiplied channel may come back a little under 255.
    const auto notWhite = countPixels (logo, logo.getBounds(), [] (juce::Colour pixel, juce::Point<int>)
    {
        return pixel.getAlpha() > 0 && std::min ({ pixel.getRed(), pixel.getGreen(), pixel.getBlue() }) < 253;
    });
    const auto visible = countPixels (logo, logo.getBounds(), [] (juce::Colour pixel, juce::Point<int>) { return pixel.getAlpha() > 0; });
    const auto opaque = countPixels (logo, logo.getBounds(), [] (juce::Colour pixel, juce::Point<int>) { return pixel.getAlpha() == 255; });

    EXPECT_EQ (notWhite, 0);
    // Integer arithmetic: more than 47196 / 10 = 4719 fully opaque pixels must be present, and
    // fewer than 94392 / 3 = 31464 pixels may be visible at all.
    EXPECT_GT (opaque, logoWidth * logoHeight / 10) << "too little shape";
    EXPECT_LT (visible, logoWidth * logoHeight * 2 / 3) << "the background is not transparent";
    // Both opposite corners must be fully transparent.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (logoWidth - 1, logoHeight - 1).getAlpha(), 0);
}

//==============================================================================
// Every frame is decoded once; the tests below look at what was measured.
struct FrameMeasurement
{
    // Read from the file's bytes, so it is filled even when decoding fails.
    PngHeader header;
    bool decoded = false;
    juce::Image::PixelFormat format = juce::Image::UnknownFormat;
    juce::Rectangle<int> bounds;
    // Stays 0 for the first frame, which has nothing before it.
    int changedPixelsFromPrevious = 0;
    // background is the mean over backgroundStrips; labelFill is the single pixel at
    // labelFillPoint.
    juce::Colour background, labelFill;
    int brightFigurePixels = 0;      // near-white (432) or pale cream (440) inside the figure's disc
    int labelTextPixels = 0;         // white (432) or dark grey (440) in the label's text box
    int ringRadius = 0;              // where the outer ring crosses the row through the figure's centre
};

// Parameterised by loop stem, "432" or "440"; the 432 loop is checked against the enabled look and
// the 440 loop against the other.
class FrameLoop : public testing::TestWithParam<std::string>
{
protected:
    static const std::vector<FrameMeasurement>& measure (const std::string& stem)
    {
        // Static so it outlives each test: a loop is decoded on the first call for its stem and
        // reused by every later test for that stem.
        static std::map<std::string, std::vector<FrameMeasurement>> loops;
        auto& frames = loops[stem];

        // measureLoop always returns 216 entries, so an empty vector means the stem was never
        // measured.
        if (frames.empty())
            frames = measureLoop (stem);

        return frames;
    }

    bool isEnabledLoop() const { return GetParam() == "432"; }

private:
    static std::vector<FrameMeasurement> measureLoop (const std::string& stem)
    {
        std::vector<FrameMeasurement> frames;
        juce::Image previous;

        for (int index = 0; index < framesPerLoop; ++index)
        {
            const auto file = lookUp (frameName (stem, index).c_str());
            const auto image = decode (file);
            FrameMeasurement frame;
            frame.header = readPngHeader (file);
            frame.decoded = image.isValid();

            // Frames that fail to decode or have the wrong size keep the defaults, which the
            // format test then reports.
            if (frame.decoded && image.getBounds() == juce::Rectangle<int> (frameWidth, frameHeight))
            {
                frame.format = image.getFormat();
                frame.bounds = image.getBounds();
                // Compared with the last frame that was measured, since previous is only replaced
                // below for well-sized frames.
                frame.changedPixelsFromPrevious = previous.isValid() ? countChangedPixels (image, previous) : 0;
                frame.background = meanColour (image, { backgroundStrips.begin(), backgroundStrips.end() });
                frame.labelFill = image.getPixelAt (labelFillPoint.x, labelFillPoint.y);
                frame.brightFigurePixels = countFigurePixels (image, stem == "432");
                frame.labelTextPixels = countLabelTextPixels (image, stem == "432");
                frame.ringRadius = findRingRadius (image);
                previous = image;
            }

            // Pushed in every case so that frames[i] is always frame number i.
            frames.push_back (frame);
        }

        return frames;
    }

    static int countFigurePixels (const juce::Image& image, bool enabledLook)
    {
        // The disc's bounding square, 180 × 180 around (150, 158), spans x 60 to 239 and y 68 to
        // 247; the lambda drops its corners.
        const auto disc = juce::Rectangle<int> (2 * figureRadius, 2 * figureRadius).withCentre (figureCentre);

        return countPixels (image, disc, [enabledLook] (juce::Colour pixel, juce::Point<int> at)
        {
            if (at.getDistanceFrom (figureCentre) > figureRadius)
                return false;

            // Near-white: bright and almost grey.
            if (enabledLook)
                return pixel.getBrightness() > 0.94f && pixel.getSaturation() < 0.1f;

            // Pale cream: bright, red over green over blue by a little.
            return pixel.getBrightness() > 0.85f && pixel.getRed() >= pixel.getGreen() && pixel.getGreen() > pixel.getBlue()
                && pixel.getRed() - pixel.getBlue() >= 8 && pixel.getRed() - pixel.getBlue() <= 70;
        });
    }

    // The ring is the brightest thing to the right of the six circles.
    static int findRingRadius (const juce::Image& image)
    {
        auto brightestRadius = 0;
        auto brightest = -1.0f;

        // Samples one row through the centre at x 220 to 244, radii 70 to 94.
        for (int radius = 70; radius < figureRadius + 5; ++radius)
            if (const auto brightness = image.getPixelAt (figureCentre.x + radius, figureCentre.y).getBrightness(); brightness > brightest)
            {
                brightest = brightness;
                brightestRadius = radius;
            }

        return brightestRadius;
    }

    static int countLabelTextPixels (const juce::Image& image, bool enabledLook)
    {
        return countPixels (image, labelTextBox, [enabledLook] (juce::Colour pixel, juce::Point<int>)
        {
            // Thresholds differ by look: very bright and nearly unsaturated for 432, dark and
            // weakly saturated for 440.
            return enabledLook ? pixel.getBrightness() > 0.95f && pixel.getSaturation() < 0.08f
                               : pixel.getBrightness() < 0.35f && pixel.getSaturation() < 0.2f;
        });
    }
};

// Checks both the header's bytes and the decoded image, so a frame that decodes but declares other
// header fields still fails.
TEST_P (FrameLoop, EveryFrameIsA300By400RgbPng)
{
    const auto& frames = measure (GetParam());

    for (int index = 0; index < framesPerLoop; ++index)
    {
        const auto& frame = frames[(size_t) index];
        const auto name = frameName (GetParam(), index);

        EXPECT_TRUE (frame.header.hasSignature) << name;
        EXPECT_EQ (frame.header.width, (std::uint32_t) frameWidth) << name;
        EXPECT_EQ (frame.header.height, (std::uint32_t) frameHeight) << name;
        EXPECT_EQ (frame.header.bitDepth, 8) << name;
        EXPECT_EQ (frame.header.colourType, colourTypeRgb) << name;
        EXPECT_EQ (frame.header.interlace, 0) << name;
        EXPECT_TRUE (frame.decoded) << name;
        EXPECT_EQ (frame.format, juce::Image::RGB) << name;
        EXPECT_EQ (frame.bounds, juce::Rectangle<int> (frameWidth, frameHeight)) << name;
    }
}

TEST_P (FrameLoop, EveryFrameMovesOn)
{
    const auto& frames = measure (GetParam());

    // More than 300 × 400 / 50 = 2400 pixels must change between neighbours; index starts at 1
    // because frame 0 has no predecessor.
    for (int index = 1; index < framesPerLoop; ++index)
        EXPECT_GT (frames[(size_t) index].changedPixelsFromPrevious, frameWidth * frameHeight / 50)
            << frameName (GetParam(), index) << " hardly differs from the frame before";
}

TEST_P (FrameLoop, BackgroundHasTheLoopsColour)
{
    // Judged by the hue, saturation and brightness of each frame's mean background rather than by
    // exact colours, so small shading changes pass.
    for (const auto& frame : measure (GetParam()))
    {
        const auto hue = hueInDegrees (frame.background);

        if (isEnabledLoop())
        {
            EXPECT_NEAR (hue, 178.0f, 14.0f) << "not turquoise: " << frame.background.toString();
            EXPECT_GT (frame.background.getSaturation(), 0.35f) << frame.background.toString();
            EXPECT_GT (frame.background.getBrightness(), 0.45f) << frame.background.toString();
        }
        else
        {
            EXPECT_NEAR (hue, 270.0f, 20.0f) << "not violet-grey: " << frame.background.toString();
            EXPECT_GT (frame.background.getSaturation(), 0.05f) << frame.background.toString();
            EXPECT_LT (frame.background.getSaturation(), 0.35f) << frame.background.toString();
            EXPECT_GT (frame.background.getBrightness(), 0.3f) << frame.background.toString();
            EXPECT_LT (frame.background.getBrightness(), 0.75f) << frame.background.toString();
        }
    }
}

TEST_P (FrameLoop, FigureShinesAndSwells)
{
    const auto& frames = measure (GetParam());

    for (int index = 0; index < framesPerLoop; ++index)
        EXPECT_GT (frames[(size_t) index].brightFigurePixels, 800)
            << frameName (GetParam(), index) << ": the figure's lines are missing or have the wrong colour";

    // The ring is smallest at the loop's ends and largest in its middle.
    const auto [smallest, largest] = std::minmax_element (frames.begin(), frames.end(), [] (const auto& a, const auto& b)
    {
        return a.ringRadius < b.ringRadius;
    });

    // The ring must grow by at least 3 pixels over the loop, frame 0 must sit within 1 of the
    // smallest radius, and the middle frame, index 108, within 1 of the largest.
    EXPECT_GE (largest->ringRadius - smallest->ringRadius, 3) << "the figure does not swell";
    EXPECT_LE (frames.front().ringRadius, smallest->ringRadius + 1);
    EXPECT_GE (frames[framesPerLoop / 2].ringRadius, largest->ringRadius - 1);
}

TEST_P (FrameLoop, LabelShowsItsTextOnItsFill)
{
    const auto& frames = measure (GetParam());

    // The box has 1600 pixels; more than 60 must match the text colour in every frame.
    for (int index = 0; index < framesPerLoop; ++index)
        EXPECT_GT (frames[(size_t) index].labelTextPixels, 60) << frameName (GetParam(), index) << ": no label text";

    if (isEnabledLoop())
    {
        struct NamedHue { const char* name; float degrees; };

        for (const auto& pastel : { NamedHue { "aqua", 177.0f }, NamedHue { "pink", 333.0f }, NamedHue { "pale green", 134.0f },
                                    NamedHue { "lavender", 255.0f }, NamedHue { "peach", 25.0f } })
        {
            // Counts the frames whose fill lies within 10 degrees of the pastel's hue, with
            // moderate saturation and high brightness; hueDistance puts a fill at 355 degrees 30
            // from peach at 25, not 330.
            const auto visits = std::count_if (frames.begin(), frames.end(), [&pastel] (const FrameMeasurement& frame)
            {
                return hueDistance (hueInDegrees (frame.labelFill), pastel.degrees) < 10.0f
                    && frame.labelFill.getSaturation() > 0.15f && frame.labelFill.getSaturation() < 0.7f
                    && frame.labelFill.getBrightness() > 0.7f;
            });

            // Each pastel must appear in more than 3 of the 216 frames.
            EXPECT_GT (visits, 3) << "the label's fill never turns " << pastel.name;
        }
    }
    else
    {
        // The 440 loop keeps one fill: every frame must equal frame 0's colour exactly.
        const auto fill = frames.front().labelFill;

        for (const auto& frame : frames)
            EXPECT_EQ (frame.labelFill, fill) << "the label's fill must stay fixed";

        EXPECT_NEAR (hueInDegrees (fill), 175.0f, 15.0f) << fill.toString();
        EXPECT_GT (fill.getSaturation(), 0.08f) << fill.toString();
        EXPECT_LT (fill.getSaturation(), 0.35f) << fill.toString();
        EXPECT_GT (fill.getBrightness(), 0.85f) << fill.toString();
    }
}

// Test names end in Loop432 and Loop440.
INSTANTIATE_TEST_SUITE_P (Loops, FrameLoop, testing::Values ("432", "440"),
                          [] (const testing::TestParamInfo<std::string>& testCase) { return "Loop" + testCase.param; });
