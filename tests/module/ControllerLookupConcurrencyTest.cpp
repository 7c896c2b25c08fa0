// A host that releases edit controllers on one thread while messages naming them reach a
// component on another, as a host that connects the two through proxies may deliver them. The
// component must take a controller only while it is alive and never keep one whose last
// reference is gone. Run under ThreadSanitizer, which reports the use of a controller after its
// end and any unsynchronised look at its reference count.

#include "ComponentInstance.h"
#include "HostMessage.h"
#include "PluginModule.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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

/** The number that a controller names itself with in its message: its object's address, which
    the framework's component also gets when it asks a directly connected controller for the
    controller class's own interface. */
int64 nameOf (Vst::IEditController& controller, const TUID& controllerClassId)
{
    void* object = nullptr;

    if (controller.queryInterface (controllerClassId, &object) != kResultOk || object == nullptr)
        return 0;

    controller.release();
    return static_cast<int64> (reinterpret_cast<std::intptr_t> (object));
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

    std::thread host ([&]
    {
        const auto end = std::chrono::steady_clock::now() + racingTime;

        for (; std::chrono::steady_clock::now() < end; ++controllersCreated)
        {
            FUnknown* created = nullptr;

            if (factory->createInstance (controllerClassId, Vst::IEditController::iid, reinterpret_cast<void**> (&created)) != kResultOk
                || created == nullptr)
                break;

            // The host's only reference, released at the end of the loop's body: just after a
            // message naming the controller has set out, while it may be reaching the component.
            auto controller = owned (static_cast<Vst::IEditController*> (created));
            const auto name = nameOf (*controller, controllerClassId);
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
} // namespace
