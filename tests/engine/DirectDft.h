#pragma once

// Reference transforms for the FFT tests: direct sums in double precision, with every angle
// reduced to an exact integer fraction of a turn before the cosine, so the reference itself
// carries no growing phase error.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace directdft
{
using ComplexVector = std::vector<std::complex<double>>;

constexpr double twoPi = 6.283185307179586476925286766559;

/** e^(sign * 2 pi i * numerator / denominator), numerator reduced first. */
inline std::complex<double> turn (std::uint64_t numerator, std::uint64_t denominator, int sign)
{
    const double angle = sign * twoPi * static_cast<double> (numerator % denominator)
                         / static_cast<double> (denominator);
    return { std::cos (angle), std::sin (angle) };
}

/** Unnormalised complex DFT; sign -1 forward, +1 inverse. */
inline ComplexVector complexDft (const ComplexVector& x, int sign)
{
    const std::size_t n = x.size();
    ComplexVector result (n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t j = 0; j < n; ++j)
            result[k] += x[j] * turn (static_cast<std::uint64_t> (j) * k, n, sign);
    return result;
}

/** X[k] = sum x[n] e^(-2 pi i n (k + 0.5)/N), k < N/2. */
inline ComplexVector halfBinForward (const std::vector<double>& x)
{
    const std::size_t n = x.size();
    ComplexVector result (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        for (std::size_t j = 0; j < n; ++j)
            result[k] += x[j] * turn (static_cast<std::uint64_t> (j) * (2 * k + 1), 2 * n, -1);
    return result;
}

/** y[n] = 2 Re sum_k X[k] e^(+2 pi i n (k + 0.5)/N), n < size. */
inline std::vector<double> halfBinInverse (const ComplexVector& bins, std::size_t size)
{
    std::vector<double> result (size);
    for (std::size_t j = 0; j < size; ++j)
    {
        std::complex<double> sum;
        for (std::size_t k = 0; k < bins.size(); ++k)
            sum += bins[k] * turn (static_cast<std::uint64_t> (j) * (2 * k + 1), 2 * size, +1);
        result[j] = 2.0 * sum.real();
    }
    return result;
}

/** Root of the error energy over root of the reference energy. */
template <typename Actual, typename Reference>
double relativeError (const Actual& actual, const Reference& reference)
{
    double errorEnergy = 0.0, referenceEnergy = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
    {
        errorEnergy += std::norm (std::complex<double> (actual[i]) - std::complex<double> (reference[i]));
        referenceEnergy += std::norm (std::complex<double> (reference[i]));
    }
    return std::sqrt (errorEnergy / referenceEnergy);
}

/** Uniform noise in [-1, 1), reproducible per seed. */
inline std::vector<float> noise (std::size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);
    for (auto& value : values)
        value = distribution (generator);
    return values;
}
/** n complex values as two float arrays, real parts and imaginary parts, as the FFTs take them. */
struct SplitSignal
{
    std::vector<float> real, imag;

    explicit SplitSignal (std::size_t size) : real (size), imag (size) {}

    ComplexVector toComplex() const
    {
        ComplexVector values (real.size());
        for (std::size_t i = 0; i < real.size(); ++i)
            values[i] = { real[i], imag[i] };
        return values;
    }

    std::complex<float> at (std::size_t i) const { return { real[i], imag[i] }; }
};

inline SplitSignal noiseSignal (std::size_t size, unsigned seed)
{
    SplitSignal signal (size);
    signal.real = noise (size, seed);
    signal.imag = noise (size, seed + 1000);
    return signal;
}
} // namespace directdft
