/*
 * Serves a fixed list of parameter changes to a plug-in's process call through the VST3
 * IParameterChanges interface, one single-point queue per change, in the order given; the list and
 * its queues are read-only and refuse every request to add data.
 */
#include "ParameterChanges.h"

using namespace Steinberg;

namespace VelantorTest
{
namespace
{
template <typename Interface>
tresult answerQuery (Interface* self, const TUID queriedIid, void** object)
{
    // Answers both FUnknown and the requested interface with the object itself; since addRef is a
    // no-op here, handing out the raw pointer takes no reference.
    if (FUnknownPrivate::iidEqual (queriedIid, FUnknown::iid) || FUnknownPrivate::iidEqual (queriedIid, Interface::iid))
    {
        *object = self;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}
} // namespace

ParameterChanges::ParameterChanges (const std::vector<ParameterChange>& changes)
    : queues (changes.begin(), changes.end())
{
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID queriedIid, void** object)
{
    return answerQuery<Vst::IParameterChanges> (this, queriedIid, object);
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return static_cast<int32> (queues.size());
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    // Out-of-range indices, negative ones included, yield null rather than reading past the
    // vector.
    if (index < 0 || static_cast<std::size_t> (index) >= queues.size())
        return nullptr;

    return &queues[static_cast<std::size_t> (index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID&, int32& index)
{
    // Only the plug-in's output changes would come here, and this list is input only.
    index = -1;
    return nullptr;
}

tresult PLUGIN_API ParameterChanges::SinglePointQueue::queryInterface (const TUID queriedIid, void** object)
{
    return answerQuery<Vst::IParamValueQueue> (this, queriedIid, object);
}

tresult PLUGIN_API ParameterChanges::SinglePointQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    // Each queue holds exactly one point, so index 0 is the only valid one.
    if (index != 0)
        return kInvalidArgument;

    sampleOffset = 0;
    value = change.value;
    return kResultTrue;
}

tresult PLUGIN_API ParameterChanges::SinglePointQueue::addPoint (int32, Vst::ParamValue, int32& index)
{
    // Refuses the point and reports index -1, meaning no slot was given.
    index = -1;
    return kResultFalse;
}
} // namespace VelantorTest
