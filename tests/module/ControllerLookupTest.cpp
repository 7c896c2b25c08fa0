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
#include <memory>
#include <thread>

using namespace Steinberg;

namespace
{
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
class ControllerLookup : public VelantorTest::BuiltModuleFactoryTest<>
{
protected:
    void SetUp() override
    {
        BuiltModuleFactoryTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());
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
    std::unique_ptr<VelantorTest::ComponentInstance> instance;
    FUnknownPtr<Vst::IConnectionPoint> component;
    TUID controllerClassId {};
};

// Run under ThreadSanitizer by the test script, which picks its tests by this name.
using ControllerLookupConcurrency = ControllerLookup;

// Each round, a message names a controller that the host still holds, and the component must
// take it. Then messages naming it race the host's release of its last reference, and either
// answer is right: taken while alive (the component's reference keeps it alive until the
// disconnect lets it go) or refused; the sanitizers judge the memory in the race. Once the
// release is over and the component has let go, the controller is gone, and a message naming it
// must be refused. Only those two outcomes are counted: they hold by construction, however the
// race went.
TEST_F (ControllerLookupConcurrency, ControllersReleasedWhileTheirMessagesArriveAreNeverKeptPastTheirEnd)
{
    constexpr int rounds = 200;
    IPtr<Vst::IEditController> releasedByHost;
    std::atomic<int> roundHandedOver { 0 };
    std::atomic<int> roundReleased { 0 };

    std::thread host ([&]
    {
        for (int round = 1; round <= rounds; ++round)
        {
            while (roundHandedOver.load() < round)
                std::this_thread::yield();

            releasedByHost = nullptr;
            roundReleased = round;
        }
    });

    int takenWhileHeld = 0;
    int refusedOnceGone = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        auto controller = createController();
        const auto name = controller ? nameOf (*controller) : 0;

        if (deliverControllerMessage (*component, name) == kResultTrue)
        {
            ++takenWhileHeld;
            component->disconnect (nullptr);
        }

        // Handed over, not moved: the SDK's smart pointer has no move assignment in every build,
        // and a copy left here would keep the controller alive past the host's release.
        releasedByHost = controller;
        controller = nullptr;
        roundHandedOver = round;

        do
        {
            const auto raced = deliverControllerMessage (*component, name);
            EXPECT_TRUE (raced == kResultTrue || raced == kResultFalse) << "answer " << raced;

            if (raced == kResultTrue)
                component->disconnect (nullptr);
        }
        while (roundReleased.load() < round);

        if (deliverControllerMessage (*component, name) == kResultFalse)
            ++refusedOnceGone;
        else
            component->disconnect (nullptr);
    }

    host.join();
    EXPECT_EQ (takenWhileHeld, rounds);
    EXPECT_EQ (refusedOnceGone, rounds);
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
