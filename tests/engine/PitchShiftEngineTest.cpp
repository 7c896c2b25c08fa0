#include <gtest/gtest.h>

#include "PitchShiftEngine.h"

TEST (PitchShiftEngine, ReportsNoDelayBeforePreparation)
{
    PitchShiftEngine engine;
    EXPECT_EQ (engine.inputDelay() + engine.outputDelay(), 0);
}
