// Resampling: the bootstrap and its intervals, permutation tests, the jackknife family and
// the block bootstraps. Every random draw comes from streams seeded by `random_state`
// (None means 0), so repeated calls agree bit for bit.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings/families.hpp"
#include "kernels/resample/block.hpp"
#include "kernels/resample/bootstrap.hpp"
#include "kernels/resample/permutation.hpp"

namespace quarnel::bindings {
namespace {

namespace rs = resample;
using Slice = std::span<const double>;
// This value is what every binding here returns when the input is empty, too short or has zero
// resamples.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Between slices of a long resampling run: a pending signal (Ctrl-C) stops the call.
const rs::Poll kPoll = [] {
    // PyErr_CheckSignals returns -1 once a signal handler has set an exception. Throwing
    // py::PyError unwinds out of the kernel and leaves that exception set.
    if (PyErr_CheckSignals() != 0) throw py::PyError{};
};

// An empty optional maps to 0, so random_state=None and random_state=0 produce the same draws.
std::uint64_t seed_of(const py::Args& args, std::size_t i) { return args.opt_u64(i).value_or(0); }

[[noreturn]] void raise_no_memory(std::uint64_t count, const char* what) {
    // The message names the requested count and the work, e.g. "cannot allocate 3000000000
    // bootstrap draws (n_resamples too large)".
    py::raise(PyExc_MemoryError, "cannot allocate " + std::to_string(count) + " " + what);
}

// A buffer of `count` doubles, refused up front when it could never fit in this machine's
// memory (zero-filling it would otherwise run the process out of memory).
std::vector<double> buffer_of(std::uint64_t count, const char* what) {
    // If sysconf reports either value as non-positive, ram becomes the largest uint64. The
    // up-front test then passes, and only the allocation below can refuse.
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    const std::uint64_t ram = pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
                                                    : std::numeric_limits<std::uint64_t>::max();
    // This test runs before any allocation. With 16 GiB of RAM, ram / 8 is 2147483648 doubles, so
    // a count of 3000000000 raises at once.
    if (count > ram / sizeof(double)) raise_no_memory(count, what);
    // bad_alloc and length_error (a count above the vector's max_size) both fall through to the
    // same MemoryError.
    try {
        return std::vector<double>(count);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // This line is reached only after one of the two exceptions above was caught.
    raise_no_memory(count, what);
}

// Runs a kernel; running out of memory inside it becomes MemoryError naming the work.
template <class F>
auto guarded(std::uint64_t count, const char* what, F&& f) -> decltype(f()) {
    // Only bad_alloc is converted. Other exceptions, such as py::PyError from kPoll, pass through
    // unchanged, and decltype(f()) keeps the kernel's return type, void included.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        raise_no_memory(count, what);
    }
}

PyObject* nan_triple() { return py::make_tuple(py::to_float(kNaN), py::to_float(kNaN), py::to_float(kNaN)); }
// The order is always estimate, lower, upper, matching nan_triple's three slots.
PyObject* triple(const rs::Interval& r) {
    return py::make_tuple(py::to_float(r.estimate), py::to_float(r.lower), py::to_float(r.upper));
}

// An unknown name raises ValueError here, whereas bootstrap_se_of returns NaN for the same case.
rs::Stat stat_or_raise(std::string_view name) {
    const auto stat = rs::match_stat(name);
    if (!stat) py::raise_value_error(rs::kUnsupportedStat);
    return *stat;
}

constexpr const char* kDraws = "bootstrap draws (n_resamples too large)";

// Draws of the percentile bootstrap; x not empty, b >= 1.
std::vector<double> percentile_draws(Slice x, rs::Stat stat, std::uint64_t b, std::uint64_t seed) {
    std::vector<double> draws = buffer_of(b, kDraws);
    guarded(b, kDraws, [&] { rs::resample_draws(x, stat, rs::StdForm::Population, seed, draws, kPoll); });
    return draws;
}

// ---------------------------------------------------------------- bootstrap core

PyObject* bootstrap_mean(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t b = args.u64(1), seed = seed_of(args, 2);
    const Slice x = view.slice();
    // x is sliced before this test, so a non-contiguous array still raises even when b is 0.
    if (x.empty() || b == 0) return py::to_float(kNaN);
    const std::vector<double> draws = percentile_draws(x, rs::Stat::Mean, b, seed);
    // Starting from -0.0 keeps a sum of negative zeros negative: draws {-0.0, -0.0} give -0.0 / 2
    // = -0.0, where a 0.0 start would give +0.0.
    double sum = -0.0;
    for (double d : draws) sum += d;
    // The divisor is b, which equals draws.size().
    return py::to_float(sum / static_cast<double>(b));
}

PyObject* bootstrap_mean_ci(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t b = args.u64(1);
    const double conf = args.f64(2);
    const std::uint64_t seed = seed_of(args, 3);
    const Slice x = view.slice();
    if (x.empty() || b == 0) return nan_triple();
    std::vector<double> draws = percentile_draws(x, rs::Stat::Mean, b, seed);
    // Wrapping the interval step means a bad_alloc there also becomes a MemoryError that names the
    // draws.
    return triple(guarded(b, kDraws, [&] { return rs::percentile_ci_from_draws(draws, conf); }));
}

PyObject* bootstrap_ci(const py::Args& args) {
    const auto view = args.vec(0);
    const std::string_view name = args.str(1);
    const std::uint64_t b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = view.slice();
    // The stat name is checked only after this early return, so an unknown name with an empty x
    // gives NaNs rather than a ValueError.
    if (x.empty() || b == 0) return nan_triple();
    std::vector<double> draws = percentile_draws(x, stat_or_raise(name), b, seed);
    return triple(guarded(b, kDraws, [&] { return rs::percentile_ci_from_draws(draws, conf); }));
}

// Each float is held in a Ref until tuple4 moves it into the tuple.
py::Ref owned_float(double v) { return py::Ref(py::to_float(v)); }

PyObject* tuple4(py::Ref a, py::Ref b, py::Ref c, py::Ref d) {
    // PyTuple_SET_ITEM steals a reference, so each Ref is released into its slot. If PyTuple_New
    // fails, the four Refs still own their objects.
    py::Ref t = py::Ref::checked(PyTuple_New(4));
    PyTuple_SET_ITEM(t.get(), 0, a.release());
    PyTuple_SET_ITEM(t.get(), 1, b.release());
    PyTuple_SET_ITEM(t.get(), 2, c.release());
    PyTuple_SET_ITEM(t.get(), 3, d.release());
    return t.release();
}

PyObject* bootstrap_ci_with_draws(const py::Args& args) {
    const auto view = args.vec(0);
    const std::string_view name = args.str(1);
    const std::uint64_t b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = view.slice();
    if (x.empty() || b == 0)
        return tuple4(owned_float(kNaN), owned_float(kNaN), owned_float(kNaN), std::move(py::new_f64(0).obj));
    std::vector<double> draws = percentile_draws(x, stat_or_raise(name), b, seed);
    // The interval is computed on a copy, and draws itself never reaches the interval kernel. The
    // returned array therefore keeps the order resample_draws wrote.
    std::vector<double> sorted = buffer_of(b, kDraws);
    std::copy(draws.begin(), draws.end(), sorted.begin());
    const rs::Interval r = guarded(b, kDraws, [&] { return rs::percentile_ci_from_draws(sorted, conf); });
    // The copy is freed before the returned array is built from draws.
    sorted = {};
    return tuple4(owned_float(r.estimate), owned_float(r.lower), owned_float(r.upper), py::array_from(std::move(draws)));
}

// Standard error of the draws; "std" in its two-pass sample form; an unknown name gives NaN.
double bootstrap_se_of(const py::Args& args) {
    const auto view = args.vec(0);
    const std::string_view name = args.str(1);
    const std::uint64_t b = args.u64(2), seed = seed_of(args, 3);
    const Slice x = view.slice();
    const auto stat = rs::match_stat(name);
    // Any of the three conditions returns NaN before any buffer is allocated.
    if (x.empty() || b == 0 || !stat) return kNaN;
    std::vector<double> draws = buffer_of(b, kDraws);
    return guarded(b, kDraws, [&] {
        // The two-pass form of std is used here, so "std" gives different draws than it does in
        // bootstrap_ci.
        rs::resample_draws(x, *stat, rs::StdForm::TwoPass, seed, draws, kPoll);
        return rs::draws_se(draws);
    });
}

PyObject* bootstrap_se(const py::Args& args) { return py::to_float(bootstrap_se_of(args)); }
PyObject* bootstrap_var(const py::Args& args) {
    // A NaN standard error squares to NaN, so every NaN case of bootstrap_se_of carries over.
    const double se = bootstrap_se_of(args);
    return py::to_float(se * se);
}

// ---------------------------------------------------------------- advanced intervals

PyObject* bootstrap_bca_ci(const py::Args& args) {
    const auto view = args.vec(0);
    const std::string_view name = args.str(1);
    const std::uint64_t b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = view.slice();
    // Fewer than three observations return NaNs before the stat name is checked. An unknown name
    // with two points therefore gives NaNs, not a ValueError.
    if (b == 0 || x.size() < 3) return nan_triple();
    const rs::Stat stat = stat_or_raise(name);
    std::vector<double> draws = buffer_of(b, kDraws);
    return triple(guarded(b, kDraws, [&] { return rs::bca_interval(x, stat, conf, seed, draws, kPoll); }));
}

PyObject* bootstrap_t_ci_mean(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t b = args.u64(1);
    const double conf = args.f64(2);
    const std::uint64_t seed = seed_of(args, 3);
    const Slice x = view.slice();
    // At least two observations are needed; sizes 0 and 1 return NaNs without allocating.
    if (b == 0 || x.size() <= 1) return nan_triple();
    std::vector<double> t = buffer_of(b, kDraws);
    return triple(guarded(b, kDraws, [&] { return rs::bootstrap_t_interval(x, conf, seed, t, kPoll); }));
}

PyObject* bayesian_bootstrap_ci(const py::Args& args) {
    const auto view = args.vec(0);
    const std::string_view name = args.str(1);
    const std::uint64_t b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = view.slice();
    // This also precedes the stat name check, so conf = 1.0 with an unknown name gives NaNs rather
    // than a ValueError.
    if (!(conf > 0.0 && conf < 1.0) || b == 0 || x.empty()) return nan_triple();  // NaN conf too
    const rs::Stat stat = stat_or_raise(name);
    // A single observation with "std" returns NaNs before any drawing.
    if (stat == rs::Stat::Std && x.size() == 1) return nan_triple();
    // theta is the statistic of x itself and is returned as the estimate, not a mean of the draws.
    const double theta = rs::sample_statistic(x, stat);
    std::vector<double> draws = buffer_of(b, kDraws);
    return triple(guarded(b, kDraws, [&] {
        rs::bayesian_draws(x, stat, seed, draws, kPoll);
        rs::keep_finite(draws);
        // Once keep_finite has dropped every draw, theta is still returned, with NaN bounds.
        if (draws.empty()) return rs::Interval{theta, kNaN, kNaN};
        return rs::quantile_interval(draws, theta, conf);
    }));
}

PyObject* bootstrap_corr(const py::Args& args) {
    const auto xv = args.vec(0), yv = args.vec(1);
    const std::uint64_t b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = xv.slice(), y = yv.slice();
    // A length mismatch between x and y returns NaNs; it does not raise.
    if (b == 0 || x.empty() || y.size() != x.size()) return nan_triple();
    std::vector<double> draws = buffer_of(b, kDraws);
    return triple(guarded(b, kDraws, [&] {
        rs::corr_draws(x, y, seed, draws, kPoll);
        rs::keep_finite(draws);
        // Unlike the Bayesian interval, the estimate is NaN too when no finite correlation
        // remains.
        if (draws.empty()) return rs::Interval{kNaN, kNaN, kNaN};
        return rs::percentile_ci_from_draws(draws, conf);
    }));
}

// ---------------------------------------------------------------- permutation tests, jackknife

// Arguments of both permutation tests, converted in order; the direction is parsed first.
struct PermutationArgs {
    Slice x, y;
    std::uint64_t b, seed;
    infer::Alternative alternative;
};
// The alternative is parsed before either array is sliced, so a bad name raises ahead of any
// contiguity error.
PermutationArgs permutation_args(const py::Args& args) {
    const auto xv = args.vec(0), yv = args.vec(1);
    const std::uint64_t b = args.u64(2);
    const std::string_view alt_name = args.str(3);
    const std::uint64_t seed = seed_of(args, 4);
    const infer::Alternative alternative = py::unwrap(infer::parse_alternative(alt_name));
    return {xv.slice(), yv.slice(), b, seed, alternative};
}

constexpr const char* kPermuted = "permuted statistics (n_permutations too large)";

PyObject* permutation_pair(double statistic, double p) { return py::make_tuple(py::to_float(statistic), py::to_float(p)); }

PyObject* permutation_mean_diff_test(const py::Args& args) {
    const PermutationArgs a = permutation_args(args);
    if (a.b == 0 || a.x.empty() || a.y.empty()) return permutation_pair(kNaN, kNaN);
    const double t = rs::observe_mean_diff(a.x, a.y).t;
    // t != t holds only for NaN, so a NaN difference is returned with a NaN p-value and no
    // permutations are run.
    if (t != t) return permutation_pair(t, kNaN);  // nothing can be as extreme as NaN
    std::vector<double> permuted = buffer_of(a.b, kPermuted);
    guarded(a.b, kPermuted, [&] { rs::permute_mean_diff(a.x, a.y, a.seed, permuted, kPoll); });
    // The p-value comes from the count of permuted statistics that are as extreme as t in the
    // chosen direction, together with b.
    return permutation_pair(t, rs::permutation_p_value(rs::count_extreme(permuted, t, a.alternative), a.b));
}

PyObject* permutation_corr_test(const py::Args& args) {
    const PermutationArgs a = permutation_args(args);
    if (a.b == 0 || a.x.empty() || a.y.size() != a.x.size()) return permutation_pair(kNaN, kNaN);
    const rs::CorrObserved obs = rs::observe_corr(a.x, a.y);
    // isfinite also catches ±inf, so any non-finite r skips the permutations; obs is passed on to
    // permute_corr.
    if (!std::isfinite(obs.r)) return permutation_pair(obs.r, kNaN);
    std::vector<double> permuted = buffer_of(a.b, kPermuted);
    guarded(a.b, kPermuted, [&] { rs::permute_corr(a.x, a.y, obs, a.seed, permuted, kPoll); });
    return permutation_pair(obs.r, rs::permutation_p_value(rs::count_extreme(permuted, obs.r, a.alternative), a.b));
}

// There is no empty guard here; the influence kernel receives the slice as given.
PyObject* influence_mean(const py::Args& args) { return py::array_from(rs::influence_mean(args.vec(0).slice())).release(); }

PyObject* jackknife_triple(const rs::JackknifeResult& r) {
    return py::make_tuple(py::to_float(r.estimate), py::to_float(r.bias), py::to_float(r.se));
}

PyObject* jackknife_mean(const py::Args& args) { return jackknife_triple(rs::jackknife_mean(args.vec(0).slice())); }

PyObject* jackknife_mean_ci(const py::Args& args) {
    const auto view = args.vec(0);
    const double conf = args.f64(1);
    // conf is converted before x is sliced.
    return triple(rs::jackknife_mean_ci(view.slice(), conf));
}

PyObject* delete_d_jackknife_mean(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t d = args.u64(1);
    // d is passed through unchecked; d == 0 and d larger than the array are left to the kernel.
    return jackknife_triple(rs::delete_d_jackknife_mean(view.slice(), d));
}

PyObject* jackknife_after_bootstrap_se_mean(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t b = args.u64(1), seed = seed_of(args, 2);
    const Slice x = view.slice();
    // At least three observations are required; sizes 0 to 2 return NaN.
    if (b == 0 || x.size() <= 2) return py::to_float(kNaN);
    constexpr const char* kMeans = "resample means per deleted observation (n_resamples too large)";
    (void)buffer_of(b, kMeans);  // each task keeps one such buffer: refuse the impossible up front
    // The b-sized buffer probed above is discarded at once; this call allocates its own buffers
    // inside the kernel.
    return py::to_float(guarded(b, kMeans, [&] { return rs::jackknife_after_bootstrap_se_mean(x, b, seed, kPoll); }));
}

// ---------------------------------------------------------------- block bootstraps

template <rs::BlockScheme Scheme>
PyObject* block_bootstrap(const py::Args& args) {
    const auto view = args.vec(0);
    const std::uint64_t len = args.u64(1), b = args.u64(2);
    const double conf = args.f64(3);
    const std::uint64_t seed = seed_of(args, 4);
    const Slice x = view.slice();
    // A zero block length returns NaNs here as well, before any buffer is requested.
    if (len == 0 || b == 0 || x.empty()) return nan_triple();
    constexpr const char* kMeans = "resample means (n_resamples too large)";
    std::vector<double> means = buffer_of(b, kMeans);
    // Scheme is a template argument, so each block scheme is a separate Python function sharing
    // this code.
    return triple(guarded(b, kMeans, [&] { return rs::block_bootstrap_mean_ci(x, len, conf, seed, Scheme, means, kPoll); }));
}

// Each entry pairs a binding with its Python signature text and docstring. The three block
// bootstraps are instantiations of one template.
const py::FunctionDef kFunctions[] = {
    py::def<bootstrap_mean>("bootstrap_mean(x, n_resamples, random_state=None)",
        "Bootstrap mean (basic version)\n\n"
        "Mean of n_resamples bootstrap means of x; NaN when x is empty or n_resamples is 0."),
    py::def<bootstrap_mean_ci>("bootstrap_mean_ci(x, n_resamples, conf=0.95, random_state=None)",
        "Bootstrap mean + CI (percentile CI)\n\n"
        "Returns (estimate, lower, upper): the mean of the bootstrap means and the percentile bounds\n"
        "at level conf. The same result as bootstrap_ci(x, \"mean\", n_resamples, conf, random_state)."),
    py::def<bootstrap_ci>("bootstrap_ci(x, stat=\"mean\", n_resamples=1000, conf=0.95, random_state=None)",
        "Generic bootstrap CI for simple stats: 'mean', 'median', 'std'.\n\n"
        "Returns (estimate, lower, upper): the mean of the bootstrap draws and the percentile bounds\n"
        "at level conf. 'std' is the population form (divisor n). random_state=None means seed 0."),
    py::def<bootstrap_ci_with_draws>(
        "bootstrap_ci_with_draws(x, stat=\"mean\", n_resamples=1000, conf=0.95, random_state=None)",
        "Like `bootstrap_ci`, but ALSO returns the bootstrap draws\n\n"
        "Returns (estimate, lower, upper, draws), the draws in generation order."),
    py::def<bootstrap_se>("bootstrap_se(x, stat=\"mean\", n_resamples=1000, random_state=None)",
        "Bootstrap standard error of a statistic ('mean', 'median' or 'std').\n\n"
        "'std' is the sample form (divisor n - 1); any other name gives NaN."),
    py::def<bootstrap_var>("bootstrap_var(x, stat=\"mean\", n_resamples=1000, random_state=None)",
        "Bootstrap variance of a statistic: the square of bootstrap_se."),
    py::def<bootstrap_corr>("bootstrap_corr(x, y, n_resamples, conf=0.95, random_state=None)",
        "Bootstrap correlation with CI (percentile CI)\n\n"
        "Pairs are resampled together. Returns (mean of the finite bootstrap correlations, lower, upper)."),
    py::def<jackknife_mean>("jackknife_mean(x)", "Jackknife mean: returns (jackknife_estimate, bias, standard_error)"),
    py::def<jackknife_mean_ci>("jackknife_mean_ci(x, conf=0.95)",
        "Jackknife mean with simple percentile CI over leave-one-out estimates\n\n"
        "Returns (jackknife_estimate, ci_lower, ci_upper)."),
    py::def<bootstrap_t_ci_mean>("bootstrap_t_ci_mean(x, n_resamples=1000, conf=0.95, random_state=None)",
        "Studentized (bootstrap-t) CI for the mean.\n\n"
        "Returns (mean, lower, upper); (mean, nan, nan) when no studentized draw is finite."),
    py::def<bootstrap_bca_ci>("bootstrap_bca_ci(x, stat=\"mean\", n_resamples=1000, conf=0.95, random_state=None)",
        "BCa (bias-corrected and accelerated) bootstrap CI for simple stats.\n\n"
        "stat is 'mean', 'median' or 'std' (sample form). Returns (statistic of x, lower, upper)."),
    py::def<bayesian_bootstrap_ci>(
        "bayesian_bootstrap_ci(x, stat=\"mean\", n_resamples=1000, conf=0.95, random_state=None)",
        "Rubin's Bayesian bootstrap CI using Dirichlet(1,...,1) weights.\n"
        "We sample weights by: w_i = e_i / sum(e), where e_i ~ Exp(1).\n\n"
        "Returns (statistic of x, lower, upper); conf must lie in (0, 1), otherwise all three are NaN."),
    py::def<block_bootstrap<rs::BlockScheme::Moving>>(
        "moving_block_bootstrap_mean_ci(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
        "Moving block bootstrap CI for the mean of a 1D time series.\n\n"
        "Returns (mean, lower, upper) with interpolated percentile bounds."),
    py::def<block_bootstrap<rs::BlockScheme::Circular>>(
        "circular_block_bootstrap_mean_ci(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
        "Circular block bootstrap CI for the mean of a 1D time series.\n\n"
        "Blocks wrap around the end of the series. Returns (mean, lower, upper)."),
    py::def<block_bootstrap<rs::BlockScheme::Stationary>>(
        "stationary_bootstrap_mean_ci(x, block_len, n_resamples=1000, conf=0.95, random_state=None)",
        "Stationary bootstrap CI for the mean of a 1D time series (geometric block lengths with\n"
        "mean block_len). Returns (mean, lower, upper)."),
    py::def<permutation_corr_test>(
        "permutation_corr_test(x, y, n_permutations=1000, alternative=\"two-sided\", random_state=None)",
        "Permutation test for correlation - OPTIMIZED\n\n"
        "Returns (observed_corr, p_value); y is permuted against x."),
    py::def<permutation_mean_diff_test>(
        "permutation_mean_diff_test(x, y, n_permutations=1000, alternative=\"two-sided\", random_state=None)",
        "Permutation test for mean difference - OPTIMIZED\n\n"
        "Returns (observed_diff, p_value), where diff = mean(x) - mean(y)"),
    py::def<influence_mean>("influence_mean(x)", "Influence values for the mean (leave-one-out influence)."),
    py::def<delete_d_jackknife_mean>("delete_d_jackknife_mean(x, d)",
        "Delete-d jackknife for the mean using contiguous blocks of size `d`.\n\n"
        "Returns (jackknife_estimate, bias, standard_error)."),
    py::def<jackknife_after_bootstrap_se_mean>(
        "jackknife_after_bootstrap_se_mean(x, n_resamples=200, random_state=None)",
        "Jackknife-after-bootstrap (JAB) diagnostic - OPTIMIZED\n\n"
        "Spread of the bootstrap standard error of the mean when each observation is left out.\n"
        "It costs n * n_resamples * (n - 1) draws: keep n_resamples modest (100 to 500)."),
};

}  // namespace

// Exported through families.hpp for the registry.
const py::FamilyTable kResampling{kFunctions};
}  // namespace quarnel::bindings
