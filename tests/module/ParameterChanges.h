#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace VelantorTest
{
/** One parameter value that the host sends at the start of a block. */
struct ParameterChange
{
    Steinberg::Vst::ParamID id;
    Steinberg::Vst::ParamValue value;
};

/** The host's list of parameter changes for one process call: one queue per parameter, each
    holding a single point at sample offset 0. Lives on the caller's stack and never deletes
    itself. */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    explicit ParameterChanges (const std::vector<ParameterChange>& changes);
    virtual ~ParameterChanges() = default;

    ParameterChanges (const ParameterChanges&) = delete;
    ParameterChanges& operator= (const ParameterChanges&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

private:
    class SinglePointQueue : public Steinberg::Vst::IParamValueQueue
    {
    public:
        explicit SinglePointQueue (ParameterChange changeToSend) : change (changeToSend) {}
        virtual ~SinglePointQueue() = default;

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return change.id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                                Steinberg::int32& index) override;

    private:
        ParameterChange change;
    };

    std::vector<SinglePointQueue> queues;
};
} // namespace VelantorTest
