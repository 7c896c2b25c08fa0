/*
 * Heap-counted host messages, their integer-only attribute list and the stack-held host
 * application and connection point, each answering queryInterface only for FUnknown and its own
 * interface. A plug-in gets messages through HostApplication::createInstance, fills them with
 * setMessageID and setInt, and reads them back through getAttributes and getInt.
 */
#include "HostMessage.h"

using namespace Steinberg;

namespace VelantorTest
{
namespace
{
// True for FUnknown's identifier as well as the given interface's, so every object here also
// answers the base query.
template <typename Interface>
bool isQueryFor (const TUID queriedIid)
{
    return FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid) || FUnknownPrivate::iidEqual (queriedIid, Interface::iid);
}
} // namespace

tresult PLUGIN_API HostMessage::queryInterface (const TUID queriedIid, void** object)
{
    if (! isQueryFor<Vst::IMessage> (queriedIid))
    {
        *object = nullptr;
        return kNoInterface;
    }

    // The only object here that counts references, so a successful query must add the reference
    // the caller will release.
    addRef();
    *object = this;
    return kResultOk;
}

uint32 PLUGIN_API HostMessage::addRef() { return ++references; }

// The reference that reaches zero deletes the message; the count is atomic because a message may
// be released on another thread than the one that made it.
uint32 PLUGIN_API HostMessage::release()
{
    const auto remaining = --references;

    if (remaining == 0)
        delete this;

    return remaining;
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes()
{
    // A message made without a list answers null, and callers must check for it.
    return attributeList.exists() ? &attributeList : nullptr;
}

tresult PLUGIN_API HostMessage::IntegerAttributes::queryInterface (const TUID queriedIid, void** object)
{
    if (! isQueryFor<Vst::IAttributeList> (queriedIid))
    {
        *object = nullptr;
        return kNoInterface;
    }

    *object = this;
    return kResultOk;
}

tresult PLUGIN_API HostMessage::IntegerAttributes::setInt (AttrID id, int64 value)
{
    if (id == nullptr)
        return kInvalidArgument;

    // The key is copied into a string, so the caller's identifier need not outlive the call;
    // setting the same identifier again overwrites the value.
    integers[id] = value;
    return kResultOk;
}

tresult PLUGIN_API HostMessage::IntegerAttributes::getInt (AttrID id, int64& value)
{
    const auto found = id != nullptr ? integers.find (id) : integers.end();

    // A missing or null identifier leaves value untouched, so a caller's default survives, such as
    // a caught name staying 0.
    if (found == integers.end())
        return kResultFalse;

    value = found->second;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID queriedIid, void** object)
{
    if (! isQueryFor<Vst::IHostApplication> (queriedIid))
    {
        *object = nullptr;
        return kNoInterface;
    }

    *object = this;
    return kResultOk;
}

tresult PLUGIN_API HostConnectionPoint::queryInterface (const TUID queriedIid, void** object)
{
    const bool isKnown = isQueryFor<Vst::IConnectionPoint> (queriedIid);
    *object = isKnown ? this : nullptr;
    return isKnown ? kResultOk : kNoInterface;
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char16_t text[] = u"Velantor test host";

    // Copies the terminating zero too: 18 characters plus one, well within 128.
    for (std::size_t i = 0; i < sizeof (text) / sizeof (text[0]); ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);

    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID classId, TUID interfaceId, void** object)
{
    // Only a message is made, and only when the class and interface both name IMessage; it arrives
    // with its one reference, which the caller owns.
    if (FUnknownPrivate::iidEqual (classId, Vst::IMessage::iid) && FUnknownPrivate::iidEqual (interfaceId, Vst::IMessage::iid))
    {
        *object = static_cast<Vst::IMessage*> (new HostMessage());
        return kResultOk;
    }

    *object = nullptr;
    return kResultFalse;
}
} // namespace VelantorTest
