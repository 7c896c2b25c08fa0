#include "Fft.h"

#include <algorithm>
#include <cmath>

namespace SignalAnalysis
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Spelled out: std::complex's operator* checks for infinities and NaNs on every product, which
// makes a long transform several times slower.
std::complex<double> multiply (std::complex<double> a, std::complex<double> b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}
} // namespace

std::size_t powerOfTwoAtLeast (std::size_t minimum)
{
    std::size_t size = 2;
    while (size < minimum)
        size <<= 1;
    return size;
}

Fft::Fft (std::size_t size)
    : twiddles (size - 1), bitReversed (size)
{
    // Each stage's twiddles lie side by side, so that its butterflies read them in order; each
    // from its own cosine and sine, as a rotating phasor would drift over long sizes.
    for (std::size_t half = 1; half < size; half <<= 1)
        for (std::size_t k = 0; k < half; ++k)
            twiddles[half - 1 + k] = std::polar (1.0, -twoPi * (double) k / (double) (2 * half));

    for (std::size_t i = 1, j = 0; i < size; ++i)
    {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        bitReversed[i] = j;
    }
}

void Fft::transform (std::vector<std::complex<double>>& data) const
{
    const std::size_t n = size();

    for (std::size_t i = 1; i < n; ++i)
        if (i < bitReversed[i])
            std::swap (data[i], data[bitReversed[i]]);

    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const std::size_t half = length / 2;
        const auto* stageTwiddles = twiddles.data() + half - 1;

        for (std::size_t start = 0; start < n; start += length)
        {
            for (std::size_t k = 0; k < half; ++k)
            {
                const auto even = data[start + k];
                const auto odd = multiply (data[start + k + half], stageTwiddles[k]);
                data[start + k] = even + odd;
                data[start + k + half] = even - odd;
            }
        }
    }
}

void Fft::transformTwoReal (const std::vector<double>& first, const std::vector<double>& second,
                            std::vector<std::complex<double>>& firstSpectrum,
                            std::vector<std::complex<double>>& secondSpectrum,
                            std::vector<std::complex<double>>& scratch) const
{
    const std::size_t n = size();
    scratch.assign (n, {});
    for (std::size_t i = 0; i < std::min (first.size(), n); ++i)
        scratch[i].real (first[i]);
    for (std::size_t i = 0; i < std::min (second.size(), n); ++i)
        scratch[i].imag (second[i]);

    transform (scratch);

    // The first signal is the even (Hermitian) part of the joint spectrum, the second the odd part.
    firstSpectrum.resize (n / 2 + 1);
    secondSpectrum.resize (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        const auto z = scratch[k];
        const auto mirror = std::conj (scratch[(n - k) % n]);
        firstSpectrum[k] = 0.5 * (z + mirror);
        secondSpectrum[k] = multiply ({ 0.0, -0.5 }, z - mirror);
    }
}
} // namespace SignalAnalysis
