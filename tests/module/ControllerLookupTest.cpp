// A host that releases edit controllers on one thread while messages naming them reach a
// component on another, as a host that connects the two through proxies may deliver them. The
// component must take a controller only while it is alive, never keep one whose last reference
// is gone, and never take for it another controller made since. Run under ThreadSanitizer, which
// reports the use of a controller after its end and any unsynchronised look at its reference
// count.

#include "ComponentInstance.h"
#include "HostMessage.h"
#include "BuiltModule.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Steinberg;

using VelantorTest::pluginModule;

namespace
{
constexpr auto racingTime = std::chrono::seconds (2);
constexpr auto controllerMessageId = "JuceVST3EditController";

/** The host's side of a controller's connection, as a host that connects it to its component
    through a proxy sees it: it keeps the number that the controller names itself with in the
    message it sends on connecting. */
class NameCatcher : public VelantorTest::HostConnectionPoint
{
public:
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        if (message != nullptr && message->getAttributes() != nullptr)
            message->getAttributes()->getInt (controllerMessageId, caughtName);

        return kResultOk;
    }

    int64 caughtName = 0;
};

/** Connects the controller to a catcher and back: the name that its message carried, or 0. */
int64 nameOf (Vst::IEditController& controller)
{
    FUnknownPtr<Vst::IConnectionPoint> controllerPoint (&controller);

    if (! controllerPoint)
        return 0;

    NameCatcher catcher;
    controllerPoint->connect (&catcher);
    controllerPoint->disconnect (&catcher);
    return catcher.caughtName;
}

tresult deliverControllerMessage (Vst::IConnectionPoint& component, int64 controllerName)
{
    auto message = owned (new VelantorTest::HostMessage());
    message->setMessageID (controllerMessageId);
    message->getAttributes()->setInt (controllerMessageId, controllerName);
    return component.notify (message);
}

/** A component, and what a host needs to make controllers for it. */
class ControllerLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
        factory = owned (pluginModule().getFactory());
        instance = std::make_unique<VelantorTest::ComponentInstance> (*factory);
        ASSERT_TRUE (instance->isValid());
        component = FUnknownPtr<Vst::IConnectionPoint> (instance->component());
        ASSERT_TRUE (component);
        ASSERT_EQ (instance->component()->getControllerClassId (controllerClassId), kResultTrue);
    }

    /** A new controller of the component's class, initialised with the host's application object
        so that it can send messages; null when the module refuses. */
    IPtr<Vst::IEditController> createController()
    {
        FUnknown* created = nullptr;

        if (factory->createInstance (controllerClassId, Vst::IEditController::iid, reinterpret_cast<void**> (&created)) != kResultOk
            || created == nullptr)
            return {};

        auto controller = owned (static_cast<Vst::IEditController*> (created));
        return controller->initialize (&hostApplication) == kResultOk ? controller : IPtr<Vst::IEditController> {};
    }

    // Declared first: the controllers made with it may outlive the component.
    VelantorTest::HostApplication hostApplication;
    IPtr<IPluginFactory> factory;
    std::unique_ptr<VelantorTest::ComponentInstance> instance;
    FUnknownPtr<Vst::IConnectionPoint> component;
    TUID controllerClassId {};
};

// Run under ThreadSanitizer by the test script, which picks its tests by this name.
using ControllerLookupConcurrency = ControllerLookup;

TEST_F (ControllerLookupConcurrency, ControllersReleasedWhileTheirMessagesArriveAreNeverKeptPastTheirEnd)
{
    std::atomic<int64> latestControllerName { 0 };
    std::atomic<int64> nameOnItsWay { 0 };
    std::atomic<bool> creating { true };
    int controllersCreated = 0;

    std::thread host ([&]
    {
        const auto end = std::chrono::steady_clock::now() + racingTime;

        for (; std::chrono::steady_clock::now() < end; ++controllersCreated)
        {
            // The host's only reference, released at the end of the loop's body: just after a
            // message naming the controller has set out, while it may be reaching the component.
            // From its naming on, only that release touches the controller on this thread.
            auto controller = createController();

            if (! controller)
                break;

            const auto name = nameOf (*controller);
            latestControllerName = name;

            while (nameOnItsWay != name && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
        }

        creating = false;
    });

    int controllersTaken = 0;

    while (creating)
    {
        const auto name = latestControllerName.load();
        nameOnItsWay = name;

        if (deliverControllerMessage (*component, name) != kResultTrue)
            continue;

        // The component holds the controller now; disconnecting lets it go again, which may be
        // the controller's last reference.
        ++controllersTaken;
        component->disconnect (nullptr);
    }

    host.join();
    EXPECT_GT (controllersCreated, 0);
    EXPECT_GT (controllersTaken, 0);
}
// Freed memory is soon given out again, often to an object of the same size: a message that comes
// late must not connect the component to whichever controller now lives where its own did.
TEST_F (ControllerLookup, MessageOfAReleasedControllerFindsNoControllerMadeSince)
{
    auto released = createController();
    ASSERT_TRUE (released);
    const auto releasedName = nameOf (*released);
    ASSERT_NE (releasedName, 0);
    released->terminate();
    released = nullptr;

    auto controller = createController();
    ASSERT_TRUE (controller);
    const auto name = nameOf (*controller);
    EXPECT_NE (name, releasedName);

    EXPECT_EQ (deliverControllerMessage (*component, releasedName), kResultFalse);
    EXPECT_EQ (controller->getParameterCount(), 0) << "the component took a controller that the message did not name";

    EXPECT_EQ (deliverControllerMessage (*component, name), kResultTrue);
    EXPECT_EQ (controller->getParameterCount(), 2);

    component->disconnect (nullptr);
    controller->terminate();
}
} // namespace
