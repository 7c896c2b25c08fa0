#pragma once

/** Counts heap allocations made on the calling thread while a scope is open. Link the
    `allocation_counter` library into a test executable of its own: it replaces the global
    allocation functions for the whole program. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

    /** Allocations on this thread since the scope opened. */
    long allocations() const;

private:
    long startCount;
};
