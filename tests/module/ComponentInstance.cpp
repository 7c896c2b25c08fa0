/*
 * Creates the module's audio component through its factory and initialises it with no host
 * context. It then saves or restores its state through an in-memory stream. Any failure in the
 * constructor leaves audioComponent null. saveState and restoreState dereference it unchecked, so
 * callers test isValid first.
 */
#include "ComponentInstance.h"

#include "MemoryStream.h"

using namespace Steinberg;

namespace VelantorTest
{
const TUID& componentClassId()
{
    // The framework's scheme: ABCDEF01 9182FAEB, then the manufacturer code "Manu" and the plug-in
    // code "Hct9"; the SDK lays the words out as a COM GUID on Windows, most significant byte
    // first elsewhere.
   #if defined(_WIN32)
    static const TUID id { 0x01, static_cast<char> (0xEF), static_cast<char> (0xCD), static_cast<char> (0xAB),
                           static_cast<char> (0x82), static_cast<char> (0x91), static_cast<char> (0xEB), static_cast<char> (0xFA),
                           'M', 'a', 'n', 'u', 'H', 'c', 't', '9' };
   #else
    static const TUID id { static_cast<char> (0xAB), static_cast<char> (0xCD), static_cast<char> (0xEF), 0x01,
                           static_cast<char> (0x91), static_cast<char> (0x82), static_cast<char> (0xFA), static_cast<char> (0xEB),
                           'M', 'a', 'n', 'u', 'H', 'c', 't', '9' };
   #endif
    // The array is static, so the returned reference stays valid for the whole program.
    return id;
}

ComponentInstance::ComponentInstance (IPluginFactory& factory)
{
    FUnknown* created = nullptr;

    // Asks for the IComponent interface directly. If creation fails, the instance stays invalid.
    if (factory.createInstance (componentClassId(), Vst::IComponent::iid, reinterpret_cast<void**> (&created)) != kResultOk
        || created == nullptr)
        return;

    // owned adopts the reference createInstance returned without adding another, so releasing the
    // IPtr frees the component.
    audioComponent = owned (static_cast<Vst::IComponent*> (created));

    // Resetting on failure releases the component. The destructor then sees null and skips
    // terminate for a component that never initialised.
    if (audioComponent->initialize (nullptr) != kResultOk)
        audioComponent = nullptr;
}

ComponentInstance::~ComponentInstance()
{
    if (audioComponent != nullptr)
        audioComponent->terminate();
}

std::vector<std::uint8_t> ComponentInstance::saveState() const
{
    MemoryStream stream;
    // An empty vector also results when getState succeeds but writes nothing; the two cases look
    // the same to the caller.
    return audioComponent->getState (&stream) == kResultOk ? stream.bytes() : std::vector<std::uint8_t> {};
}

tresult ComponentInstance::restoreState (const std::vector<std::uint8_t>& bytes) const
{
    MemoryStream stream { bytes };
    return audioComponent->setState (&stream);
}

// Copies the raw bytes into a vector and reuses the vector overload.
tresult ComponentInstance::restoreState (const std::uint8_t* bytes, std::size_t size) const
{
    return restoreState (std::vector<std::uint8_t> (bytes, bytes + size));
}
} // namespace VelantorTest
