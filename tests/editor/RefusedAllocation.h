#pragma once

#include <cstddef>

/** Makes the next allocation of exactly `size` bytes through operator new throw std::bad_alloc, so a
    test can make building a component fail without a hook in the code under test. */
void refuseNextAllocationOfSize (std::size_t size);

/** Whether the refusal asked for is still waiting for its allocation. */
bool allocationRefusalPending();
