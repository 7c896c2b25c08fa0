// Host threads that are not the plug-in's message thread make calls that take the framework's
// message-manager lock, many in a row, while the plug-in's message thread runs: one creates and
// releases instances (a component's release takes the lock three times) and connects and
// disconnects their controllers; another disconnects a component kept open, over and over. The
// message thread grants each taking of the lock from a callback that touches the lock object,
// which lives on the host thread's stack: the lock must not be left, and its frame reused, before
// that callback is over. Run under ThreadSanitizer, which reports the message thread's touch of a
// lock that the host's thread has already destroyed or built anew in the same place. A single
// taking rarely goes wrong, so the test takes the lock some forty thousand times.

#include "BuiltModule.h"
#include "ComponentInstance.h"
#include "ConnectedInstance.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr int instancesCreated = 100;
constexpr int connectionsPerInstance = 400;
constexpr int32 parametersOfAConnectedController = 2;

using MessageManagerLockConcurrency = VelantorTest::BuiltModuleFactoryTest<>;

TEST_F (MessageManagerLockConcurrency, HostCallsTakingTheLockFromAnotherThreadLeaveItOnlyWhenTheMessageThreadIsDone)
{
    // Held for the whole test, so that one message thread runs throughout, as in a host that keeps
    // an instance open while it opens and closes others.
    VelantorTest::ComponentInstance keptOpen (*factory);
    ASSERT_TRUE (keptOpen.isValid());

    std::atomic<bool> connecting { true };

    // Only one thread creates instances: the framework's count of its users is not made to be
    // changed from two threads at once. How many disconnections this thread gets through is not
    // part of the test.
    std::thread otherHostThread ([&]
    {
        FUnknownPtr<Vst::IConnectionPoint> keptOpenConnection (keptOpen.component());

        while (connecting)
            keptOpenConnection->disconnect (nullptr);
    });

    for (int instance = 0; instance < instancesCreated; ++instance)
    {
        VelantorTest::ConnectedInstance connected (*factory);
        EXPECT_TRUE (connected.isComplete());

        if (! connected.isComplete())
            break;

        for (int connection = 0; connection < connectionsPerInstance; ++connection)
        {
            connected.disconnect();
            connected.connect();
        }

        // The instance still works: its controller holds the component's parameters.
        EXPECT_EQ (connected.controller->getParameterCount(), parametersOfAConnectedController);
    }

    connecting = false;
    otherHostThread.join();
}
} // namespace
