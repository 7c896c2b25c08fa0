// A host that releases edit controllers on one thread while messages naming them reach a
// component on another, as a host that connects the two through proxies may deliver them. The
// component must take a controller only while it is alive, never keep one whose last reference
// is gone, and never take for it another controller made since. Run under ThreadSanitizer, which
// reports the use of a controller after its end and any unsynchronised look at its reference
// count.

#include "ComponentInstance.h"
#include "HostMessage.h"
#include "PluginModule.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr auto racingTime = std::chrono::seconds (2);
constexpr auto controllerMessageId = "JuceVST3EditController";

VelantorTest::PluginModule& pluginModule()
{
    static VelantorTest::PluginModule module { VELANTOR_VST3_MODULE_PATH };
    return module;
}

/** The host's side of a controller's connection, as a host that connects it to its component
    through a proxy sees it: it keeps the number that the controller names itself with in the
    message it sends on connecting. */
class NameCatcher : public Vst::IConnectionPoint
{
public:
    NameCatcher() = default;
    virtual ~NameCatcher() = default;

    NameCatcher (const NameCatcher&) = delete;
    NameCatcher& operator= (const NameCatcher&) = delete;

    tresult PLUGIN_API queryInterface (const TUID queriedIid, void** object) override
    {
        const bool isKnown = FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid) || FUnknownPrivate::iidEqual (queriedIid, Vst::IConnectionPoint::iid);
        *object = isKnown ? this : nullptr;
        return isKnown ? kResultOk : kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }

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

/** A new controller of the component's class, initialised with the host's application object so
    that it can send messages; null when the module refuses. */
IPtr<Vst::IEditController> createController (IPluginFactory& factory, const TUID controllerClassId, Vst::IHostApplication& host)
{
    FUnknown* created = nullptr;

    if (factory.createInstance (controllerClassId, Vst::IEditController::iid, reinterpret_cast<void**> (&created)) != kResultOk
        || created == nullptr)
        return {};

    auto controller = owned (static_cast<Vst::IEditController*> (created));
    return controller->initialize (&host) == kResultOk ? controller : IPtr<Vst::IEditController> {};
}

tresult deliverControllerMessage (Vst::IConnectionPoint& component, int64 controllerName)
{
    auto message = owned (new VelantorTest::HostMessage());
    message->setMessageID (controllerMessageId);
    message->getAttributes()->setInt (controllerMessageId, controllerName);
    return component.notify (message);
}

TEST (ControllerLookupConcurrency, ControllersReleasedWhileTheirMessagesArriveAreNeverKeptPastTheirEnd)
{
    ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
    auto factory = owned (pluginModule().getFactory());
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    FUnknownPtr<Vst::IConnectionPoint> component (instance.component());
    ASSERT_TRUE (component);
    TUID controllerClassId {};
    ASSERT_EQ (instance.component()->getControllerClassId (controllerClassId), kResultTrue);

    std::atomic<int64> latestControllerName { 0 };
    std::atomic<int64> nameOnItsWay { 0 };
    std::atomic<bool> creating { true };
    int controllersCreated = 0;
    VelantorTest::HostApplication hostApplication;

    std::thread host ([&]
    {
        const auto end = std::chrono::steady_clock::now() + racingTime;

        for (; std::chrono::steady_clock::now() < end; ++controllersCreated)
        {
            // The host's only reference, released at the end of the loop's body: just after a
            // message naming the controller has set out, while it may be reaching the component.
            // From its naming on, only that release touches the controller on this thread.
            auto controller = createController (*factory, controllerClassId, hostApplication);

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
TEST (ControllerLookup, MessageOfAReleasedControllerFindsNoControllerMadeSince)
{
    ASSERT_TRUE (pluginModule().isLoaded()) << pluginModule().error();
    auto factory = owned (pluginModule().getFactory());
    VelantorTest::ComponentInstance instance (*factory);
    ASSERT_TRUE (instance.isValid());
    FUnknownPtr<Vst::IConnectionPoint> component (instance.component());
    ASSERT_TRUE (component);
    TUID controllerClassId {};
    ASSERT_EQ (instance.component()->getControllerClassId (controllerClassId), kResultTrue);
    VelantorTest::HostApplication hostApplication;

    auto released = createController (*factory, controllerClassId, hostApplication);
    ASSERT_TRUE (released);
    const auto releasedName = nameOf (*released);
    ASSERT_NE (releasedName, 0);
    released->terminate();
    released = nullptr;

    auto controller = createController (*factory, controllerClassId, hostApplication);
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
