// Periodogram, Welch and Bartlett spectra, and features of the periodogram.
#include "bindings/families.hpp"
#include "kernels/tsa/spectral.hpp"

namespace quarnel::bindings {
namespace {

// Consumes the spectrum by moving both vectors into a Python (freqs, power) tuple.
PyObject* spectrum_tuple(tsa::Spectrum&& s) {
    return py::make_tuple(py::array_from(std::move(s.freqs)), py::array_from(std::move(s.power)));
}

PyObject* periodogram(const py::Args& args) {
    auto xv = args.vec(0);
    return spectrum_tuple(tsa::periodogram_fft(xv.slice()));
}

PyObject* welch_psd(const py::Args& args) {
    auto xv = args.vec(0);
    const auto nperseg = args.u64(1);
    // A missing noverlap stays unset, and the kernel picks the overlap itself.
    const auto noverlap = args.opt_u64(2);
    return spectrum_tuple(tsa::welch_psd(xv.slice(), nperseg, noverlap));
}

PyObject* bartlett_psd(const py::Args& args) {
    auto xv = args.vec(0);
    const auto nperseg = args.u64(1);
    // Bartlett's estimate here is the Welch kernel with an overlap of exactly zero, so segments
    // never share samples; only nperseg is taken from the caller.
    return spectrum_tuple(tsa::welch_psd(xv.slice(), nperseg, std::uint64_t{0}));
}

using Feature = double (*)(const tsa::Spectrum&);

// Wraps any feature that reduces a periodogram to one number. Each call computes a fresh
// periodogram of x, so calling several features repeats the FFT.
template <Feature F>
PyObject* feature(const py::Args& args) {
    auto xv = args.vec(0);
    return py::to_float(F(tsa::periodogram_fft(xv.slice())));
}

PyObject* band_power(const py::Args& args) {
    auto xv = args.vec(0);
    const double lo = args.f64(1);
    const double hi = args.f64(2);
    // The band limits are handed to the kernel as given, with no check here that lo is at most hi.
    // The default 0.0 to 0.5 band comes from the signature string.
    return py::to_float(tsa::band_power(tsa::periodogram_fft(xv.slice()), lo, hi));
}

PyObject* spectral_rolloff(const py::Args& args) {
    auto xv = args.vec(0);
    // The percentile arrives as a fraction (the default is 0.85) and is not range-checked here.
    const double q = args.f64(1);
    return py::to_float(tsa::spectral_rolloff(tsa::periodogram_fft(xv.slice()), q));
}

PyObject* spectral_peaks(const py::Args& args) {
    auto xv = args.vec(0);
    const auto n_peaks = args.u64(1);
    const double min_height = args.f64(2);
    // The selected peaks come back in a Spectrum, so the result is a (freqs, power) tuple like the
    // full spectra.
    return spectrum_tuple(tsa::spectral_peaks(tsa::periodogram_fft(xv.slice()), n_peaks, min_height));
}

PyObject* cumulative_periodogram(const py::Args& args) {
    auto xv = args.vec(0);
    tsa::Spectrum s = tsa::periodogram_fft(xv.slice());
    // The power is accumulated in place in the periodogram before it is returned, so freqs are
    // kept and only the power changes.
    tsa::cumulate(s);
    return spectrum_tuple(std::move(s));
}

// Every feature entry goes through feature<> and the periodogram. The Welch and Bartlett entries
// share the same kernel and differ only in the overlap.
const py::FunctionDef kFunctions[] = {
    py::def<periodogram>("periodogram(x)", "Raw periodogram (automatically chooses FFT or DFT)"),
    py::def<welch_psd>("welch_psd(x, nperseg=256, noverlap=None)",
                       "Welch's method for power spectral density estimation (FFT-based)"),
    py::def<cumulative_periodogram>("cumulative_periodogram(x)", "Cumulative periodogram (FFT-based)"),
    py::def<feature<tsa::dominant_frequency>>("dominant_frequency(x)", "Dominant frequency detection (FFT-based)"),
    py::def<feature<tsa::spectral_entropy>>("spectral_entropy(x)", "Spectral entropy (FFT-based)"),
    py::def<bartlett_psd>("bartlett_psd(x, nperseg=256)",
                          "Bartlett's method (non-overlapping segments, similar to Welch but simpler)"),
    py::def<spectral_peaks>("spectral_peaks(x, n_peaks=5, min_height=0.0)",
                            "Peak finding in spectrum (returns top N frequencies)"),
    py::def<feature<tsa::spectral_flatness>>("spectral_flatness(x)", "Spectral flatness (measure of white-noise-ness)"),
    py::def<band_power>("band_power(x, freq_low=0.0, freq_high=0.5)", "Band power (integrate power in frequency band)"),
    py::def<feature<tsa::spectral_centroid>>("spectral_centroid(x)", "Spectral centroid (center of mass of spectrum)"),
    py::def<spectral_rolloff>("spectral_rolloff(x, percentile=0.85)",
                              "Spectral rolloff (frequency below which X% of power is contained)"),
};

}  // namespace

// The spectral family's function table, built from kFunctions above.
const py::FamilyTable kTimeseriesSpectral{kFunctions};

}  // namespace quarnel::bindings
