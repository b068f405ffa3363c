#include "platform/fft.hpp"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace quarnel::fft {
namespace {

constexpr double kTwoPi = 6.283185307179586;

inline Complex mul(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex sub(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex conj(Complex a) { return {a.re, -a.im}; }

// One complex double per SSE2 register: add and subtract are single instructions, and the
// product keeps the scalar operation order (re = ar br - ai bi, im = ar bi + ai br).
struct V {
    __m128d v;
};
inline V load(const Complex* p) { return {_mm_loadu_pd(&p->re)}; }
inline void store(Complex* p, V a) { _mm_storeu_pd(&p->re, a.v); }
inline V operator+(V a, V b) { return {_mm_add_pd(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm_sub_pd(a.v, b.v)}; }
inline V scale(V a, double c) { return {_mm_mul_pd(a.v, _mm_set1_pd(c))}; }
inline V vmul(V a, V b) {
    const __m128d re = _mm_unpacklo_pd(a.v, a.v), im = _mm_unpackhi_pd(a.v, a.v);
    const __m128d swapped = _mm_shuffle_pd(b.v, b.v, 1);
    const __m128d t1 = _mm_mul_pd(re, b.v), t2 = _mm_mul_pd(im, swapped);
    return {_mm_add_pd(t1, _mm_xor_pd(t2, _mm_set_pd(0.0, -0.0)))};
}
inline V conj_v(V a) { return {_mm_xor_pd(a.v, _mm_set_pd(-0.0, 0.0))}; }
// -i * a = (a.im, -a.re)
inline V neg_i(V a) { return {_mm_xor_pd(_mm_shuffle_pd(a.v, a.v, 1), _mm_set_pd(-0.0, 0.0))}; }

// exp(-2 pi i k / N) for any k < N from two short tables (k = hi * B + lo, B a power of two):
// one complex product per root, a few ulps from the exact value, and only O(sqrt N) calls to
// sin and cos, which would otherwise dominate planning of long transforms.
class Roots {
public:
    explicit Roots(std::size_t n) : n_(n) {
        while ((std::size_t{1} << shift_) * (std::size_t{1} << shift_) < n) ++shift_;
        const std::size_t b = std::size_t{1} << shift_;
        lo_.resize(b);
        hi_.resize(n / b + 1);
        for (std::size_t j = 0; j < lo_.size(); ++j) lo_[j] = exact(j);
        for (std::size_t j = 0; j < hi_.size(); ++j) hi_[j] = exact(j * b);
    }
    Complex operator()(std::size_t k) const {
        return mul(hi_[k >> shift_], lo_[k & ((std::size_t{1} << shift_) - 1)]);
    }
    V at(std::size_t k) const { return vmul(load(&hi_[k >> shift_]), load(&lo_[k & ((std::size_t{1} << shift_) - 1)])); }

private:
    // Reduces the angle to the first quadrant, where sin and cos of a correctly scaled
    // argument are accurate to an ulp and the symmetries are exact.
    Complex exact(std::size_t k) const {
        k %= n_;
        const double t = static_cast<double>(k) / static_cast<double>(n_);
        const double a = kTwoPi * t;
        if (4 * k <= n_) return {std::cos(a), -std::sin(a)};
        if (4 * k <= 2 * n_) {
            const double r = kTwoPi * (static_cast<double>(n_ - 2 * k) / static_cast<double>(2 * n_));
            return {-std::cos(r), -std::sin(r)};  // angle pi - r
        }
        if (4 * k <= 3 * n_) {
            const double r = kTwoPi * (static_cast<double>(2 * k - n_) / static_cast<double>(2 * n_));
            return {-std::cos(r), std::sin(r)};  // angle pi + r
        }
        const double r = kTwoPi * (static_cast<double>(n_ - k) / static_cast<double>(n_));
        return {std::cos(r), std::sin(r)};  // angle 2 pi - r
    }
    std::size_t n_;
    unsigned shift_ = 0;
    std::vector<Complex> lo_, hi_;
};

// ---- mixed-radix Stockham stages ----
//
// A stage of radix P on sub-transforms of length l (stride s, m = l / P) reads
// x[q + s (j + r m)] and writes y[q + s (P j + u)] = w_l^{j u} * sum_r x[..r..] w_P^{r u}.
// After all stages the result is in natural order.

constexpr double kSin60 = 0.8660254037844386;   // sin(pi/3)
constexpr double kC1 = 0.30901699437494745;     // cos(2 pi / 5)
constexpr double kC2 = -0.8090169943749475;     // cos(4 pi / 5)
constexpr double kS1 = 0.9510565162951535;      // sin(2 pi / 5)
constexpr double kS2 = 0.5877852522924731;      // sin(4 pi / 5)

template <int P>
inline void butterfly(V* a) {
    if constexpr (P == 2) {
        const V t = a[0];
        a[0] = t + a[1];
        a[1] = t - a[1];
    } else if constexpr (P == 3) {
        const V t1 = a[1] + a[2];
        const V t2 = a[0] - scale(t1, 0.5);
        const V t3 = neg_i(scale(a[1] - a[2], kSin60));
        a[0] = a[0] + t1;
        a[1] = t2 + t3;
        a[2] = t2 - t3;
    } else if constexpr (P == 4) {
        const V t0 = a[0] + a[2], t1 = a[0] - a[2];
        const V t2 = a[1] + a[3], t3 = neg_i(a[1] - a[3]);
        a[0] = t0 + t2;
        a[2] = t0 - t2;
        a[1] = t1 + t3;
        a[3] = t1 - t3;
    } else {
        const V t1 = a[1] + a[4], t2 = a[2] + a[3];
        const V t3 = a[1] - a[4], t4 = a[2] - a[3];
        const V m1 = a[0] + scale(t1, kC1) + scale(t2, kC2);
        const V m2 = a[0] + scale(t1, kC2) + scale(t2, kC1);
        const V n1 = neg_i(scale(t3, kS1) + scale(t4, kS2));
        const V n2 = neg_i(scale(t3, kS2) - scale(t4, kS1));
        a[0] = a[0] + (t1 + t2);
        a[1] = m1 + n1;
        a[4] = m1 - n1;
        a[2] = m2 + n2;
        a[3] = m2 - n2;
    }
}

// Twiddles w_l^{j u}, u = 1 .. P-1: from the stage's table, or for long stages (whose table
// would cost as much memory traffic as the data) from the two-level roots of the whole length.
struct StageTwiddles {
    const Complex* table;  // nullptr: use roots
    const Roots* roots;
    std::size_t step;      // n / l
};

template <int P>
inline void twiddles_at(const StageTwiddles& t, std::size_t j, V* w) {
    if (t.table) {
        for (int u = 0; u < P - 1; ++u) w[u] = load(t.table + j * (P - 1) + u);
    } else {
        const std::size_t base = t.step * j;
        for (int u = 0; u < P - 1; ++u) w[u] = t.roots->at(base * static_cast<std::size_t>(u + 1));
    }
}

template <int P>
void stage(std::size_t l, std::size_t s, const Complex* __restrict x, Complex* __restrict y,
           const StageTwiddles& tw) {
    const std::size_t m = l / P;
    V a[P];
    if (s == 1) {
        for (std::size_t j = 0; j < m; ++j) {
            for (int r = 0; r < P; ++r) a[r] = load(x + j + r * m);
            butterfly<P>(a);
            V w[P - 1];
            twiddles_at<P>(tw, j, w);
            Complex* out = y + P * j;
            store(out, a[0]);
            for (int u = 1; u < P; ++u) store(out + u, vmul(a[u], w[u - 1]));
        }
        return;
    }
    // j = 0 has unit twiddles.
    for (std::size_t q = 0; q < s; ++q) {
        for (int r = 0; r < P; ++r) a[r] = load(x + q + s * (r * m));
        butterfly<P>(a);
        for (int u = 0; u < P; ++u) store(y + q + s * u, a[u]);
    }
    for (std::size_t j = 1; j < m; ++j) {
        V w[P - 1];
        twiddles_at<P>(tw, j, w);
        const Complex* in = x + s * j;
        Complex* out = y + s * P * j;
        for (std::size_t q = 0; q < s; ++q) {
            for (int r = 0; r < P; ++r) a[r] = load(in + q + s * (r * m));
            butterfly<P>(a);
            store(out + q, a[0]);
            for (int u = 1; u < P; ++u) store(out + q + s * u, vmul(a[u], w[u - 1]));
        }
    }
}

// n with every factor 2, 3 and 5 divided out.
std::size_t unsmooth_part(std::size_t n) {
    for (std::size_t p : {2, 3, 5})
        while (n % p == 0) n /= p;
    return n;
}

// Relative cost of a Stockham transform of smooth length n: a pass over the data per stage,
// weighted by the butterfly's work per element (radix 4 cheapest per level of the tree).
double stockham_cost(std::size_t n) {
    double per_element = 0.0;
    while (n % 4 == 0) { per_element += 12.5; n /= 4; }
    while (n % 2 == 0) { per_element += 9.0; n /= 2; }
    while (n % 3 == 0) { per_element += 13.3; n /= 3; }
    while (n % 5 == 0) { per_element += 17.6; n /= 5; }
    return per_element;
}

// The cheapest 2/3/5-smooth length >= n (n >= 1) by stockham_cost; 0 when n is too large.
std::size_t next_smooth(std::size_t n) {
    if (n > SIZE_MAX / 64) return 0;
    std::size_t best = 1;
    while (best < n) best *= 2;
    double best_cost = static_cast<double>(best) * stockham_cost(best);
    const std::size_t bound = best;
    for (std::size_t p5 = 1; p5 <= bound; p5 *= 5)
        for (std::size_t p35 = p5; p35 <= bound; p35 *= 3) {
            std::size_t v = p35;
            while (v < n) v *= 2;
            const double c = static_cast<double>(v) * stockham_cost(v);
            if (c < best_cost) { best = v; best_cost = c; }
        }
    return best;
}

}  // namespace

bool is_smooth(std::size_t n) { return n >= 1 && unsmooth_part(n) == 1; }

// ---- engines ----

class Engine {
public:
    virtual ~Engine() = default;
    // data: n values in; on return the first `outputs` entries hold X_k.
    virtual void run(Complex* data) = 0;
    // The same for a real series x of n values; out has room for n values.
    virtual void run_real(const double* x, Complex* out) {
        for (std::size_t j = 0; j < n_; ++j) out[j] = {x[j], 0.0};
        run(out);
    }
    std::size_t n_ = 0;
};

namespace {

class Stockham final : public Engine {
public:
    explicit Stockham(std::size_t n) {
        n_ = n;
        std::size_t rest = n;
        // Radix 4 first (fewest passes), then the rest.
        while (rest % 4 == 0) { radices_.push_back(4); rest /= 4; }
        while (rest % 2 == 0) { radices_.push_back(2); rest /= 2; }
        while (rest % 3 == 0) { radices_.push_back(3); rest /= 3; }
        while (rest % 5 == 0) { radices_.push_back(5); rest /= 5; }
        if (rest != 1) throw std::logic_error("Stockham transform of an unsmooth length");
        std::size_t total = 0, l = n;
        for (int p : radices_) {
            const std::size_t entries = (l / p) * (p - 1);
            tabled_.push_back(entries <= kTableLimit);
            if (entries <= kTableLimit) total += entries;
            l /= p;
        }
        twiddles_.resize(total);
        if (n > 1) {
            roots_ = std::make_unique<Roots>(n);
            std::size_t at = 0;
            l = n;
            for (std::size_t i = 0; i < radices_.size(); ++i) {
                const int p = radices_[i];
                const std::size_t m = l / p, step = n / l;
                if (tabled_[i])
                    for (std::size_t j = 0; j < m; ++j)
                        for (int u = 1; u < p; ++u) twiddles_[at++] = (*roots_)(step * j * static_cast<std::size_t>(u));
                l /= p;
            }
        }
        work_.reset(new Complex[n]);
    }

    void run(Complex* data) override {
        Complex* x = data;
        Complex* y = work_.get();
        std::size_t l = n_, s = 1, at = 0;
        for (std::size_t i = 0; i < radices_.size(); ++i) {
            const int p = radices_[i];
            const StageTwiddles tw{tabled_[i] ? twiddles_.data() + at : nullptr, roots_.get(), n_ / l};
            switch (p) {
                case 2: stage<2>(l, s, x, y, tw); break;
                case 3: stage<3>(l, s, x, y, tw); break;
                case 4: stage<4>(l, s, x, y, tw); break;
                default: stage<5>(l, s, x, y, tw); break;
            }
            if (tabled_[i]) at += (l / p) * (p - 1);
            l /= p;
            s *= p;
            std::swap(x, y);
        }
        if (x != data)
            for (std::size_t i = 0; i < n_; ++i) data[i] = x[i];
    }

private:
    static constexpr std::size_t kTableLimit = std::size_t{1} << 16;
    std::vector<int> radices_;
    std::vector<bool> tabled_;
    std::vector<Complex> twiddles_;
    std::unique_ptr<Roots> roots_;
    std::unique_ptr<Complex[]> work_;
};

// X_k = c_k * sum_j (z_j c_j) conj(c_{k-j}) with c_j = exp(-i pi j^2 / n): a linear
// convolution computed as a circular one of smooth length M >= n + outputs - 1.
class Bluestein final : public Engine {
public:
    Bluestein(std::size_t n, std::size_t outputs) : outputs_(outputs) {
        n_ = n;
        if (n > SIZE_MAX / 8) throw std::bad_alloc();
        m_ = next_smooth(n + outputs - 1);
        if (m_ == 0) throw std::bad_alloc();
        sub_ = std::make_unique<Stockham>(m_);
        roots_ = std::make_unique<Roots>(2 * n);  // exp(-i pi r / n)
        // Kernel conj(c_m) at m = -(n-1) .. outputs-1 (mod M), its transform scaled by 1/M so
        // that the inverse transform below needs no separate scaling.
        kernel_.reset(new Complex[m_]);
        for (std::size_t i = 0; i < m_; ++i) kernel_[i] = {0.0, 0.0};
        Chirp c(*roots_, n);
        for (std::size_t m = 0; m < n; ++m, c.next()) {
            const Complex v = conj(c.value());
            if (m < outputs) kernel_[m] = v;
            if (m > 0) kernel_[m_ - m] = v;
        }
        sub_->run(kernel_.get());
        const double scale = 1.0 / static_cast<double>(m_);
        for (std::size_t i = 0; i < m_; ++i) kernel_[i] = {kernel_[i].re * scale, kernel_[i].im * scale};
        buf_.reset(new Complex[m_]);
    }

    void run(Complex* data) override {
        Complex* a = buf_.get();
        Chirp c(*roots_, n_);
        for (std::size_t j = 0; j < n_; ++j, c.next()) store(a + j, vmul(load(data + j), c.vec()));
        convolve_into(data);
    }

    void run_real(const double* x, Complex* out) override {
        Complex* a = buf_.get();
        Chirp c(*roots_, n_);
        for (std::size_t j = 0; j < n_; ++j, c.next()) store(a + j, scale(c.vec(), x[j]));
        convolve_into(out);
    }

private:
    // c_j = exp(-i pi j^2 / n) for j = 0, 1, ..., with j^2 mod 2n kept exactly in integers.
    class Chirp {
    public:
        Chirp(const Roots& roots, std::size_t n) : roots_(roots), two_n_(2 * n) {}
        V vec() const { return roots_.at(r_); }
        Complex value() const { return roots_(r_); }
        void next() {
            r_ += 2 * j_ + 1;  // (j+1)^2 = j^2 + 2j + 1, and 2j + 1 < 2n
            if (r_ >= two_n_) r_ -= two_n_;
            ++j_;
        }

    private:
        const Roots& roots_;
        std::size_t two_n_, r_ = 0, j_ = 0;
    };

    void convolve_into(Complex* out) {
        Complex* a = buf_.get();
        for (std::size_t j = n_; j < m_; ++j) a[j] = {0.0, 0.0};
        sub_->run(a);
        // Inverse transform as conj(forward(conj(.))).
        for (std::size_t i = 0; i < m_; ++i) store(a + i, conj_v(vmul(load(a + i), load(kernel_.get() + i))));
        sub_->run(a);
        Chirp c(*roots_, n_);
        for (std::size_t k = 0; k < outputs_; ++k, c.next()) store(out + k, vmul(conj_v(load(a + k)), c.vec()));
    }

    std::size_t outputs_, m_ = 0;
    std::unique_ptr<Stockham> sub_;
    std::unique_ptr<Roots> roots_;
    std::unique_ptr<Complex[]> kernel_, buf_;
};

std::unique_ptr<Engine> make_engine(std::size_t n, std::size_t outputs) {
    if (is_smooth(n)) return std::make_unique<Stockham>(n);
    return std::make_unique<Bluestein>(n, outputs);
}

}  // namespace

Plan::Plan(std::size_t n) : n_(n), engine_(make_engine(n, n)) {}
Plan::~Plan() = default;

void Plan::forward(std::span<Complex> data) {
    if (data.size() != n_) throw std::logic_error("FFT buffer of the wrong length");
    engine_->run(data.data());
}

RealPlan::RealPlan(std::size_t n) : n_(n) {
    if (n >= 2 && n % 2 == 0) {
        const std::size_t h = n / 2;
        engine_ = make_engine(h, h);
        split_.reset(new Complex[h + 1]);
        const Roots roots(n);
        for (std::size_t k = 0; k <= h; ++k) split_[k] = roots(k);
        work_.reset(new Complex[h]);
    } else {
        engine_ = make_engine(n, n / 2 + 1);
        // A smooth odd length transforms all n values in place; the chirp convolution writes
        // just the half asked for.
        if (is_smooth(n)) work_.reset(new Complex[n]);
    }
}
RealPlan::~RealPlan() = default;

void RealPlan::forward(std::span<const double> x, std::span<Complex> out) {
    if (x.size() != n_ || out.size() != n_ / 2 + 1) throw std::logic_error("FFT buffer of the wrong length");
    const std::size_t h = n_ / 2;
    if (n_ >= 2 && n_ % 2 == 0) {
        // z_j = x_{2j} + i x_{2j+1}; E_k = (Z_k + conj Z_{h-k}) / 2 and O_k = (Z_k - conj Z_{h-k}) / 2i
        // are the transforms of the even and odd samples, and X_k = E_k + w^k O_k.
        Complex* z = work_.get();
        for (std::size_t j = 0; j < h; ++j) z[j] = {x[2 * j], x[2 * j + 1]};
        engine_->run(z);
        for (std::size_t k = 0; k <= h; ++k) {
            const Complex zk = z[k == h ? 0 : k];
            const Complex zr = conj(z[k == 0 ? 0 : h - k]);
            const Complex e = {0.5 * (zk.re + zr.re), 0.5 * (zk.im + zr.im)};
            const Complex d = sub(zk, zr);
            const Complex o = {0.5 * d.im, -0.5 * d.re};  // d / 2i
            out[k] = add(e, mul(split_[k], o));
        }
        return;
    }
    if (!work_) {
        engine_->run_real(x.data(), out.data());
        return;
    }
    engine_->run_real(x.data(), work_.get());
    for (std::size_t k = 0; k <= h; ++k) out[k] = work_[k];
}

}  // namespace quarnel::fft
