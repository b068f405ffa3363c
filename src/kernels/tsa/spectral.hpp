// Power spectrum of a real series in cycles per sample: the one-sided periodogram, Welch and
// Bartlett segment averages, and scalar features read off the periodogram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarnel::tsa {

struct Spectrum {
    std::vector<double> freqs, power;
};

// Direct DFT below 64 samples, one FFT of length n from 64 on.
Spectrum periodogram_fft(std::span<const double> x);
// Hann-windowed, mean-removed segments of length nperseg; an impossible geometry (n < nperseg,
// overlap >= nperseg) gives the periodogram instead. The default overlap is nperseg / 2.
Spectrum welch_psd(std::span<const double> x, std::uint64_t nperseg, std::optional<std::uint64_t> noverlap);

double band_power(const Spectrum& s, double freq_low, double freq_high);
double dominant_frequency(const Spectrum& s);
double spectral_centroid(const Spectrum& s);
double spectral_entropy(const Spectrum& s);
double spectral_flatness(const Spectrum& s);
double spectral_rolloff(const Spectrum& s, double percentile);
// The strongest local maxima (bins 2 .. m-2), strongest first; ties keep ascending bins.
Spectrum spectral_peaks(const Spectrum& s, std::uint64_t n_peaks, double min_height);
// Running sums of the power, divided by the total when the total is positive (in place).
void cumulate(Spectrum& s);

}  // namespace quarnel::tsa
