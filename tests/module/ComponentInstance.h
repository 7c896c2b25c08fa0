#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstdint>
#include <vector>

namespace VelantorTest
{
/** One audio component of the module, created from its factory and initialised as a host does
    before it saves or restores state; terminated again on destruction. */
class ComponentInstance
{
public:
    explicit ComponentInstance (Steinberg::IPluginFactory& factory);
    ~ComponentInstance();

    ComponentInstance (const ComponentInstance&) = delete;
    ComponentInstance& operator= (const ComponentInstance&) = delete;

    bool isValid() const { return audioComponent != nullptr; }
    Steinberg::Vst::IComponent* component() const { return audioComponent.get(); }

    /** The host stream that getState writes; empty when it fails. */
    std::vector<std::uint8_t> saveState() const;
    /** Hands the bytes to setState as a host's stream of exactly that size. */
    Steinberg::tresult restoreState (const std::vector<std::uint8_t>& bytes) const;
    Steinberg::tresult restoreState (const std::uint8_t* bytes, std::size_t size) const;

private:
    Steinberg::IPtr<Steinberg::Vst::IComponent> audioComponent;
};

/** The identifier of the module's audio component class. */
const Steinberg::TUID& componentClassId();
} // namespace VelantorTest
