// Forward, unnormalised discrete Fourier transform of any length:
//     X_k = sum_j z_j * exp(-2 pi i j k / n).
//
// Lengths whose factors are all 2, 3 and 5 run a mixed-radix (2/3/4/5) Stockham transform
// with precomputed twiddles; every other length (primes included) goes through Bluestein's
// chirp convolution on a 2/3/5-smooth length, so the cost is O(n log n) for every n.
// A plan owns its twiddles and work buffers; nothing is shared between plans.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace quarnel::fft {

struct Complex {
    double re = 0.0;
    double im = 0.0;
};

class Engine;

// The full complex transform of one length, in place.
class Plan {
public:
    explicit Plan(std::size_t n);  // n >= 1
    ~Plan();
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    std::size_t size() const { return n_; }
    void forward(std::span<Complex> data);  // data.size() == size()

private:
    std::size_t n_;
    std::unique_ptr<Engine> engine_;
};

// The non-negative half X_0 .. X_{n/2} of the transform of a real series of length n.
// Even lengths run one complex transform of length n/2 and split it; odd lengths ask only
// for the half they need. Within rounding of the full complex transform.
class RealPlan {
public:
    explicit RealPlan(std::size_t n);  // n >= 1
    ~RealPlan();
    RealPlan(const RealPlan&) = delete;
    RealPlan& operator=(const RealPlan&) = delete;

    std::size_t size() const { return n_; }
    // x.size() == size(), out.size() == size() / 2 + 1.
    void forward(std::span<const double> x, std::span<Complex> out);

private:
    std::size_t n_;
    std::unique_ptr<Engine> engine_;  // length n / 2 for even n, n otherwise
    std::unique_ptr<Complex[]> split_;  // exp(-2 pi i k / n), k = 0 .. n/2 (even n only)
    std::unique_ptr<Complex[]> work_;
};

// True when n has no prime factor other than 2, 3 and 5.
bool is_smooth(std::size_t n);

}  // namespace quarnel::fft
