/*
 * Replaces the global allocation functions so that each new on a thread bumps a thread-local count
 * while at least one ScopedAllocationCount is open there. A scope records the count when it is
 * constructed and reports the difference. Nested scopes share one counter, each measuring from its
 * own start.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
struct ThreadAllocations
{
    long count = 0;
    int openScopes = 0;
};

ThreadAllocations& threadAllocations()
{
    thread_local ThreadAllocations allocations;
    return allocations;
}

void* allocate (std::size_t size)
{
    auto& allocations = threadAllocations();
    // Counted before malloc, so a failed allocation still counts.
    if (allocations.openScopes > 0)
        ++allocations.count;

    // A zero-size request still asks malloc for one byte, so operator new returns a usable
    // non-null pointer.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCount::ScopedAllocationCount() : startCount (threadAllocations().count)
{
    ++threadAllocations().openScopes;
}

ScopedAllocationCount::~ScopedAllocationCount() { --threadAllocations().openScopes; }

long ScopedAllocationCount::allocations() const { return threadAllocations().count - startCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
// Every form frees with free, matching the malloc in allocate.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
void operator delete[] (void* memory, const std::nothrow_t&) noexcept { std::free (memory); }
