#include "RefusedAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

// This executable replaces the global allocation functions; the refusal is read by every thread.
static std::atomic<std::size_t> sizeToRefuse { 0 };

void refuseNextAllocationOfSize (std::size_t size) { sizeToRefuse = size; }

bool allocationRefusalPending() { return sizeToRefuse.load() != 0; }

void* operator new (std::size_t size)
{
    auto refused = size;

    if (size != 0 && sizeToRefuse.compare_exchange_strong (refused, 0))
        throw std::bad_alloc();

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept { std::free (memory); }

// Code built with sized deallocation (GCC's default; the test framework's library) frees through the
// sized form, so it is replaced as well. <new> declares it only where this compiler deallocates with
// sizes (clang does not by default).
#if ! defined(__cpp_sized_deallocation)
void operator delete (void* memory, std::size_t) noexcept;
#endif
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
