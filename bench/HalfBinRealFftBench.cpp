// HalfBinRealFft beside FFTW's single-precision real transform (measured plan) and KissFFT's
// real transform, at the engine's FFT sizes. Every transform keeps its input intact, as ours
// does, so the inverse plans of FFTW are made with FFTW_PRESERVE_INPUT.

#include <benchmark/benchmark.h>

#include "HalfBinRealFft.h"

#include <fftw3.h>
#include <kiss_fftr.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace
{
const std::vector<long> fftSizes { 1280, 2560, 5120 };

std::vector<float> noise (std::size_t count)
{
    std::mt19937 generator (1234);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);
    for (auto& value : values)
        value = distribution (generator);
    return values;
}

void halfBinForward (benchmark::State& state)
{
    const auto size = static_cast<std::size_t> (state.range (0));
    HalfBinRealFft fft;
    fft.resize (size);
    const std::vector<float> input = noise (size);
    std::vector<std::complex<float>> output (size / 2);
    const std::size_t steps = fft.stepCount();

    for (auto _ : state)
    {
        for (std::size_t step = 0; step < steps; ++step)
            fft.forwardStep (step, input.data(), output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

void halfBinInverse (benchmark::State& state)
{
    const auto size = static_cast<std::size_t> (state.range (0));
    HalfBinRealFft fft;
    fft.resize (size);
    const std::vector<float> samples = noise (size);
    std::vector<std::complex<float>> input (size / 2);
    for (std::size_t k = 0; k < input.size(); ++k)
        input[k] = { samples[2 * k], samples[2 * k + 1] };
    std::vector<float> output (size);
    const std::size_t steps = fft.stepCount();

    for (auto _ : state)
    {
        for (std::size_t step = 0; step < steps; ++step)
            fft.inverseStep (step, input.data(), output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

/** FFTW arrays and plan, freed on every path. */
struct FftwRealTransform
{
    float* samples = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan plan = nullptr;

    FftwRealTransform (int size, bool inverse)
    {
        samples = fftwf_alloc_real (static_cast<std::size_t> (size));
        bins = fftwf_alloc_complex (static_cast<std::size_t> (size / 2 + 1));
        plan = inverse ? fftwf_plan_dft_c2r_1d (size, bins, samples, FFTW_MEASURE | FFTW_PRESERVE_INPUT)
                       : fftwf_plan_dft_r2c_1d (size, samples, bins, FFTW_MEASURE);
        const std::vector<float> values = noise (static_cast<std::size_t> (size) + 2);
        for (int n = 0; n < size; ++n)
            samples[n] = values[static_cast<std::size_t> (n)];
        for (int k = 0; k <= size / 2; ++k)
        {
            bins[k][0] = values[static_cast<std::size_t> (2 * k)];
            bins[k][1] = values[static_cast<std::size_t> (2 * k + 1)];
        }
    }

    ~FftwRealTransform()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (bins);
        fftwf_free (samples);
    }

    FftwRealTransform (const FftwRealTransform&) = delete;
    FftwRealTransform& operator= (const FftwRealTransform&) = delete;
};

void fftwRealTransform (benchmark::State& state, bool inverse)
{
    FftwRealTransform fftw (static_cast<int> (state.range (0)), inverse);
    for (auto _ : state)
    {
        fftwf_execute (fftw.plan);
        benchmark::DoNotOptimize (inverse ? static_cast<void*> (fftw.samples) : static_cast<void*> (fftw.bins));
        benchmark::ClobberMemory();
    }
}

void fftwForward (benchmark::State& state) { fftwRealTransform (state, false); }
void fftwInverse (benchmark::State& state) { fftwRealTransform (state, true); }

void kissRealTransform (benchmark::State& state, bool inverse)
{
    const auto size = static_cast<int> (state.range (0));
    kiss_fftr_cfg config = kiss_fftr_alloc (size, inverse ? 1 : 0, nullptr, nullptr);
    std::vector<float> samples = noise (static_cast<std::size_t> (size));
    std::vector<kiss_fft_cpx> bins (static_cast<std::size_t> (size / 2 + 1));
    for (std::size_t k = 0; k < bins.size(); ++k)
        bins[k] = { samples[k], -samples[k] };

    for (auto _ : state)
    {
        if (inverse)
            kiss_fftri (config, bins.data(), samples.data());
        else
            kiss_fftr (config, samples.data(), bins.data());
        benchmark::DoNotOptimize (samples.data());
        benchmark::DoNotOptimize (bins.data());
        benchmark::ClobberMemory();
    }
    kiss_fftr_free (config);
}

void kissForward (benchmark::State& state) { kissRealTransform (state, false); }
void kissInverse (benchmark::State& state) { kissRealTransform (state, true); }

/** On a shared machine the fastest repetition is the steadiest figure to compare. */
double fastest (const std::vector<double>& times) { return *std::min_element (times.begin(), times.end()); }
} // namespace

BENCHMARK (halfBinForward)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);
BENCHMARK (fftwForward)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);
BENCHMARK (kissForward)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);
BENCHMARK (halfBinInverse)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);
BENCHMARK (fftwInverse)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);
BENCHMARK (kissInverse)->ArgsProduct ({ fftSizes })->ComputeStatistics ("min", fastest);

BENCHMARK_MAIN();
