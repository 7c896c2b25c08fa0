// Looking up the embedded pictures: one pass over the name and one multiway branch, whatever the
// entry's place in the table, and no allocation.

#include <benchmark/benchmark.h>

#include "BinaryData.h"
#include "ResourceTableIndex.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{
    std::atomic<long long> allocationCount { 0 };
}

// Counting every allocation in the process shows that a lookup makes none. GCC cannot see that the
// replaced operator new allocates with malloc, and warns about the matching free.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new (std::size_t size)
{
    ++allocationCount;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept                 { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept    { std::free (memory); }

namespace
{
    std::vector<std::string> allNames()
    {
        return { BinaryData::namedResourceList, BinaryData::namedResourceList + BinaryData::namedResourceListSize };
    }

    void lookUpAll (const std::vector<std::string>& names)
    {
        for (const auto& name : names)
        {
            int size = 0;
            benchmark::DoNotOptimize (BinaryData::getNamedResource (name.c_str(), size));
            benchmark::DoNotOptimize (size);
        }
    }

    void lookUpEveryEntry (benchmark::State& state)
    {
        const auto names = allNames();

        // Counted on an untimed pass, so the benchmark's own bookkeeping stays out of the count.
        const auto allocationsBefore = allocationCount.load();
        lookUpAll (names);
        state.counters["allocations_in_433_lookups"] = (double) (allocationCount.load() - allocationsBefore);

        for (auto _ : state)
            lookUpAll (names);

        state.SetItemsProcessed (state.iterations() * (int64_t) names.size());
    }

    // The first, a middle and the last entry, and a name that finds nothing, take the same time.
    void lookUpOneName (benchmark::State& state)
    {
        const auto index = (int) state.range (0);
        const std::string name = index < BinaryData::namedResourceListSize ? BinaryData::namedResourceList[index]
                                                                           : "_432Hz_00216_png";
        for (auto _ : state)
        {
            int size = 0;
            benchmark::DoNotOptimize (BinaryData::getNamedResource (name.c_str(), size));
            benchmark::DoNotOptimize (size);
        }

        state.SetLabel (name);
    }
}

BENCHMARK (lookUpEveryEntry);
BENCHMARK (lookUpOneName)->Arg (0)->Arg (216)->Arg (432)->Arg (433);

BENCHMARK_MAIN();
