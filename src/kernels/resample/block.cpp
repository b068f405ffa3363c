#include "kernels/resample/block.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernels/resample/random_stream.hpp"
#include "kernels/resample/stream_lanes.hpp"

namespace quarnel::resample {
namespace {

// Consumes the stream for one resample and hands its values, in resample order, to
// emit(pointer, count) as contiguous runs of x. Returns the number of values.
struct BlockDrawer {
    std::span<const double> x;
    std::uint64_t n, len, blocks, zone;
    double p;  // stationary: probability that the next value starts a new block
    std::uint64_t p_bits;  // u < p exactly when (output >> 11) < p_bits (u is a multiple of 2^-53)

    BlockDrawer(std::span<const double> xs, std::uint64_t block_len)
        : x(xs), n(xs.size()), len(block_len), blocks(block_count(xs.size(), block_len)), zone(index_zone(xs.size())) {
        p = std::min(1.0, std::max(1e-12, 1.0 / static_cast<double>(block_len)));
        p_bits = static_cast<std::uint64_t>(std::ceil(p * 0x1p53));
    }

    template <class Emit>
    std::uint64_t moving(SequentialStream& g, Emit&& emit) const {
        std::uint64_t count = 0, used = 0;
        for (;;) {
            const std::uint64_t s = uniform_index_from(g, n, zone);
            const std::uint64_t e = len >= n - s ? n : s + len;  // cut at the end, no wrap
            emit(x.data() + s, e - s);
            count += e - s;
            if (count >= n) break;
            if (++used >= blocks) break;
        }
        return count;
    }

    template <class Emit>
    std::uint64_t circular(SequentialStream& g, Emit&& emit) const {
        std::uint64_t count = 0, used = 0;
        for (;;) {
            const std::uint64_t s = uniform_index_from(g, n, zone);
            ++used;
            // The block is len values from s, wrapping, trimmed to what the resample still needs.
            std::uint64_t take = std::min(len, n - count);
            count += take;
            std::uint64_t at = s;
            while (take > 0) {
                const std::uint64_t run = std::min(take, n - at);
                emit(x.data() + at, run);
                take -= run;
                at = 0;
            }
            if (count >= n || used >= blocks) break;
        }
        return count;
    }

    template <class Emit>
    std::uint64_t stationary(SequentialStream& g, Emit&& emit) const {
        std::uint64_t j = uniform_index_from(g, n, zone), start = j;
        for (std::uint64_t k = 0; k < n; ++k) {
            // The value x[j] is taken; then the next position is chosen (also after the last).
            if ((g.next_u64() >> 11) < p_bits) {
                emit(x.data() + start, j - start + 1);
                j = uniform_index_from(g, n, zone);
                start = j;
            } else if (++j == n) {
                emit(x.data() + start, j - start);
                j = 0;
                start = 0;
            }
        }
        if (j > start) emit(x.data() + start, j - start);
        return n;
    }

    template <class Emit>
    std::uint64_t draw(BlockScheme scheme, SequentialStream& g, Emit&& emit) const {
        switch (scheme) {
            case BlockScheme::Moving: return moving(g, emit);
            case BlockScheme::Circular: return circular(g, emit);
            case BlockScheme::Stationary: return stationary(g, emit);
        }
        return 0;
    }
};

}  // namespace

Interval block_bootstrap_mean_ci(std::span<const double> x, std::uint64_t block_len, double conf, std::uint64_t base,
                                 BlockScheme scheme, std::span<double> means, const Poll& poll) {
    const std::size_t n = x.size(), b = means.size();
    double sum = -0.0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(n);
    const BlockDrawer drawer(x, block_len);
    SequentialStream g(seed_stream(base));

    // The stream is consumed strictly in resample order; the values of a group of resamples
    // are copied out first and then summed side by side, so that the in-order sums of
    // different resamples overlap instead of waiting on each other.
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kBufferedLimit = std::size_t{1} << 16;
    const bool buffered = n <= kBufferedLimit;
    std::vector<double> buf(buffered ? kLanes * 2 * n : 0);
    std::size_t since_poll = 0;
    for (std::size_t first = 0; first < b; first += kLanes) {
        const std::size_t lanes = std::min(kLanes, b - first);
        if (!buffered) {
            for (std::size_t l = 0; l < lanes; ++l) {
                double total = 0.0;
                const std::uint64_t count = drawer.draw(scheme, g, [&](const double* v, std::uint64_t k) {
                    for (std::uint64_t i = 0; i < k; ++i) total += v[i];
                });
                means[first + l] = total / static_cast<double>(count);
            }
        } else {
            std::size_t counts[kLanes];
            for (std::size_t l = 0; l < lanes; ++l) {
                double* out = buf.data() + l * 2 * n;
                std::size_t at = 0;
                counts[l] = drawer.draw(scheme, g, [&](const double* v, std::uint64_t k) {
                    std::memcpy(out + at, v, k * sizeof(double));
                    at += k;
                });
            }
            std::size_t common = counts[0];
            for (std::size_t l = 1; l < lanes; ++l) common = std::min(common, counts[l]);
            double totals[kLanes] = {};
            if (lanes == kLanes) {
                for (std::size_t k = 0; k < common; ++k)
                    for (std::size_t l = 0; l < kLanes; ++l) totals[l] += buf[l * 2 * n + k];
            } else {
                common = 0;
            }
            for (std::size_t l = 0; l < lanes; ++l) {
                const double* v = buf.data() + l * 2 * n;
                for (std::size_t k = common; k < counts[l]; ++k) totals[l] += v[k];
                means[first + l] = totals[l] / static_cast<double>(counts[l]);
            }
        }
        since_poll += lanes * n;
        if (poll && since_poll >= (std::size_t{1} << 24)) {
            poll();
            since_poll = 0;
        }
    }
    return quantile_interval(means, mean, conf);
}

}  // namespace quarnel::resample
