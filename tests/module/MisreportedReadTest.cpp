// Restores a saved state through host streams whose reads succeed but report an impossible number
// of bytes: fewer than none, more than were asked for. Such a read ends the stream and none of its
// bytes are used, since nobody can tell which of them the stream wrote. A stream that lies on
// every read therefore hands over nothing and is refused with nothing changed; one that hands over
// all its bytes and lies only when asked past its end restores exactly what it holds. Either way
// the controller, told of the restore as a host tells it, shows the component's values.

#include "ConnectedInstance.h"
#include "MemoryStream.h"
#include "BuiltModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace Steinberg;
using VelantorTest::ConnectedInstance;

using VelantorTest::pluginModule;

namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr Vst::ParamID enabledParameterId = 537889601;
constexpr Vst::ParamID bypassParameterId = 1652125811;

/** The count that a lying read reports when asked for this many bytes. */
struct Misreport
{
    const char* name;
    int32 (*reportedCount) (int32 asked);
};

const Misreport misreports[] {
    { "MinusOne", [] (int32) { return int32 { -1 }; } },
    { "OneMoreThanAsked", [] (int32 asked) { return asked + 1; } },
    { "Int32Max", [] (int32) { return std::numeric_limits<int32>::max(); } },
};

enum class LiesOn
{
    everyRead,
    readsPastItsEnd
};

enum class Size
{
    declared,
    unknown
};

/** A host stream that copies its bytes as asked but reports a wrong count on the reads that it
    lies on. One that lies only past its end declares more bytes than it holds, as some hosts do,
    so that the plug-in asks past the end. Without a declared size it offers no ISizeableStream. */
class MisreportingStream : public VelantorTest::MemoryStream
{
public:
    MisreportingStream (const Bytes& bytes, Misreport lie, LiesOn liesOn, Size size)
        : MemoryStream (bytes), misreport (lie), lying (liesOn), declaredSize (size)
    {
    }

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** object) override
    {
        if (declaredSize == Size::unknown && FUnknownPrivate::iidEqual (queriedIid, ISizeableStream::iid))
        {
            *object = nullptr;
            return kNoInterface;
        }

        return MemoryStream::queryInterface (queriedIid, object);
    }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int32 copied = 0;
        const auto result = MemoryStream::read (buffer, numBytes, &copied);

        if (numBytesRead != nullptr)
            *numBytesRead = lying == LiesOn::everyRead || copied == 0 ? misreport.reportedCount (numBytes) : copied;

        return result;
    }

    tresult PLUGIN_API getStreamSize (int64& size) override
    {
        MemoryStream::getStreamSize (size);

        if (lying == LiesOn::readsPastItsEnd)
            size += 100;

        return kResultOk;
    }

private:
    Misreport misreport;
    LiesOn lying;
    Size declaredSize;
};

using MisreportedReadCase = std::tuple<Misreport, LiesOn, Size>;

void PrintTo (const Misreport& misreport, std::ostream* os) { *os << misreport.name; }
void PrintTo (LiesOn liesOn, std::ostream* os) { *os << (liesOn == LiesOn::everyRead ? "on every read" : "past its end"); }
void PrintTo (Size size, std::ostream* os) { *os << (size == Size::declared ? "declared size" : "no size"); }

std::string caseName (const ::testing::TestParamInfo<MisreportedReadCase>& info)
{
    const auto& [misreport, liesOn, size] = info.param;
    return std::string (misreport.name) + (liesOn == LiesOn::everyRead ? "OnEveryRead" : "PastTheEnd")
         + (size == Size::declared ? "WithDeclaredSize" : "WithoutSize");
}

/** The instance's own saved stream with "enabled" off and the host's bypass on. */
Bytes offAndBypassedStream (ConnectedInstance& instance)
{
    auto bytes = instance.saveState();

    for (const auto& [text, replacement] : { std::pair<std::string, std::string> { "value=\"1.0\"", "value=\"0.0\"" },
                                             { std::string ("Bypass\0\x01\x01\x03", 10), std::string ("Bypass\0\x01\x01\x02", 10) } })
    {
        const auto found = std::search (bytes.begin(), bytes.end(), text.begin(), text.end());
        EXPECT_NE (found, bytes.end()) << "the saved stream is not as the framework writes it";

        if (found != bytes.end())
            std::copy (replacement.begin(), replacement.end(), found);
    }

    return bytes;
}

class MisreportedRead : public ::testing::TestWithParam<MisreportedReadCase> {};

TEST_P (MisreportedRead, RefusesOrRestoresExactlyWhatTheStreamHolds)
{
    const auto& [misreport, liesOn, size] = GetParam();
    ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
    auto factory = owned (pluginModule().getFactory());
    ConnectedInstance instance { *factory };
    ASSERT_TRUE (instance.isComplete());
    const auto before = instance.saveState();
    const auto stream = offAndBypassedStream (instance);
    ASSERT_NE (stream, before);

    MisreportingStream misreporting { stream, misreport, liesOn, size };
    const auto result = instance.component->setState (&misreporting);
    instance.controller->setComponentState (&misreporting);
    EXPECT_EQ (misreporting.referenceCount(), 1u);

    if (liesOn == LiesOn::everyRead)
    {
        EXPECT_EQ (result, kResultFalse);
        EXPECT_EQ (instance.saveState(), before);
        EXPECT_EQ (instance.controller->getParamNormalized (enabledParameterId), 1.0);
        EXPECT_EQ (instance.controller->getParamNormalized (bypassParameterId), 0.0);
    }
    else
    {
        EXPECT_EQ (result, kResultTrue);
        EXPECT_EQ (instance.saveState(), stream);
        EXPECT_EQ (instance.controller->getParamNormalized (enabledParameterId), 0.0);
        EXPECT_EQ (instance.controller->getParamNormalized (bypassParameterId), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, MisreportedRead,
                          ::testing::Combine (::testing::ValuesIn (misreports),
                                              ::testing::Values (LiesOn::everyRead, LiesOn::readsPastItsEnd),
                                              ::testing::Values (Size::declared, Size::unknown)),
                          caseName);
} // namespace
