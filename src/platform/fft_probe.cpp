// A C entry point to the transform for the test suite (loaded with ctypes): the module's
// functions only ever show |X_k|^2, and the phases need checking too. Not a module function.
#include "platform/fft.hpp"

#include <cstddef>
#include <vector>

extern "C" __attribute__((visibility("default"))) int quarnel_fft_probe(double* interleaved, std::size_t n) {
    try {
        if (n == 0) return 1;
        quarnel::fft::Plan plan(n);
        std::vector<quarnel::fft::Complex> z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
        plan.forward(z);
        for (std::size_t i = 0; i < n; ++i) {
            interleaved[2 * i] = z[i].re;
            interleaved[2 * i + 1] = z[i].im;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

// The half spectrum of a real series, as the periodogram takes it: out holds n/2+1 pairs.
extern "C" __attribute__((visibility("default"))) int quarnel_fft_probe_real(const double* x, std::size_t n,
                                                                              double* out) {
    try {
        if (n == 0) return 1;
        quarnel::fft::RealPlan plan(n);
        std::vector<quarnel::fft::Complex> z(n / 2 + 1);
        plan.forward({x, n}, z);
        for (std::size_t i = 0; i < z.size(); ++i) {
            out[2 * i] = z[i].re;
            out[2 * i + 1] = z[i].im;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}
