#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace SignalAnalysis
{
/** Complex FFT of one power-of-two size, in double precision: forward, unnormalised,
    X[k] = sum x[n] e^(-2 pi i k n / N), in place. The twiddles and the bit-reversal order are
    worked out once, in the constructor; transforms allocate nothing and may run on several threads
    at once on separate data. */
class Fft
{
public:
    /** size must be a power of two, at least 2. */
    explicit Fft (std::size_t size);

    std::size_t size() const { return bitReversed.size(); }

    /** Transforms data (of size() values) in place. */
    void transform (std::vector<std::complex<double>>& data) const;

    /** The spectra of two real signals of the same length (at most size()), zero-padded, from
        one transform: bins 0 to size() / 2 of each. */
    void transformTwoReal (const std::vector<double>& first, const std::vector<double>& second,
                           std::vector<std::complex<double>>& firstSpectrum,
                           std::vector<std::complex<double>>& secondSpectrum,
                           std::vector<std::complex<double>>& scratch) const;

private:
    std::vector<std::complex<double>> twiddles;
    std::vector<std::size_t> bitReversed;
};

/** The smallest power of two that is at least minimum (and at least 2). */
std::size_t powerOfTwoAtLeast (std::size_t minimum);
} // namespace SignalAnalysis
