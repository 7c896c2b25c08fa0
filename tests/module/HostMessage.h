#pragma once

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace VelantorTest
{
/** A host's message between a component and its controller: an identifier and integer attributes;
    other kinds of attributes are refused. Created on the heap with one reference, it deletes
    itself when the last is released. A message made without an attribute list answers
    getAttributes with null, as a careless host's may. */
class HostMessage : public Steinberg::Vst::IMessage
{
public:
    explicit HostMessage (bool hasAttributeList = true) : attributeList (hasAttributeList) {}
    virtual ~HostMessage() = default;

    HostMessage (const HostMessage&) = delete;
    HostMessage& operator= (const HostMessage&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::FIDString PLUGIN_API getMessageID() override { return identifier.c_str(); }
    void PLUGIN_API setMessageID (Steinberg::FIDString id) override { identifier = id != nullptr ? id : ""; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override;

private:
    class IntegerAttributes : public Steinberg::Vst::IAttributeList
    {
    public:
        explicit IntegerAttributes (bool exists) : isPresent (exists) {}
        virtual ~IntegerAttributes() = default;

        bool exists() const { return isPresent; }

        // Lives and dies with its message.
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::tresult PLUGIN_API setInt (AttrID id, Steinberg::int64 value) override;
        Steinberg::tresult PLUGIN_API getInt (AttrID id, Steinberg::int64& value) override;
        Steinberg::tresult PLUGIN_API setFloat (AttrID, double) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getFloat (AttrID, double&) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setString (AttrID, const Steinberg::Vst::TChar*) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getString (AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) override { return Steinberg::kResultFalse; }
        Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) override { return Steinberg::kResultFalse; }

    private:
        bool isPresent;
        std::map<std::string, Steinberg::int64> integers;
    };

    std::atomic<Steinberg::uint32> references { 1 };
    std::string identifier;
    IntegerAttributes attributeList;
};

/** The host application object that a host hands to initialize: it names the host and creates
    messages. Lives on the caller's stack and never deletes itself. */
class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    HostApplication() = default;
    virtual ~HostApplication() = default;

    HostApplication (const HostApplication&) = delete;
    HostApplication& operator= (const HostApplication&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID classId, Steinberg::TUID interfaceId, void** object) override;
};

/** A connection point of the host's own, such as the proxy that a host puts between a component
    and its controller: it accepts every connection, and what becomes of a message that reaches
    it is the subclass's notify. Lives on the caller's stack and never deletes itself. */
class HostConnectionPoint : public Steinberg::Vst::IConnectionPoint
{
public:
    HostConnectionPoint() = default;
    virtual ~HostConnectionPoint() = default;

    HostConnectionPoint (const HostConnectionPoint&) = delete;
    HostConnectionPoint& operator= (const HostConnectionPoint&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queriedIid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API connect (IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect (IConnectionPoint*) override { return Steinberg::kResultOk; }
};
} // namespace VelantorTest
