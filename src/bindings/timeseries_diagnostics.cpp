// Residual diagnostics: portmanteau tests, Durbin-Watson, Breusch-Godfrey, runs test and the
// first zero crossing of the autocorrelation function.
#include <new>
#include <vector>

#include "bindings/families.hpp"
#include "kernels/tsa/diagnostics.hpp"

namespace quarnel::bindings {
namespace {

// Packs a test result as a Python (statistic, pvalue) pair of floats.
PyObject* test_tuple(tsa::TestResult r) { return py::make_tuple(py::to_float(r.statistic), py::to_float(r.pvalue)); }

// Ljung-Box and Box-Pierce share this wrapper because they have the same kernel signature. The lag
// count is handed over unclamped, so the kernel decides how to handle lags that are too large.
template <tsa::TestResult (*K)(std::span<const double>, std::uint64_t)>
PyObject* portmanteau(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto lags = args.u64(1);
    return test_tuple(K(xv.slice(), lags));
}

// Returns one float rather than a tuple, since the Durbin-Watson kernel produces only the
// statistic.
PyObject* durbin_watson(const py::Args& args) { return py::to_float(tsa::durbin_watson(args.vec(0).slice())); }

PyObject* bg_test(const py::Args& args) {
    const auto rv = args.vec(0);
    const auto max_lag = args.u64(1);
    const bool has_exog = !args.is_none(2);
    // When exog is None the matrix argument is never read and an empty view stands in.
    const py::MatView ev = has_exog ? args.mat(2) : py::MatView{};
    const auto resid = rv.slice();
    const std::size_t n = resid.size();
    // The lag check comes before the exog checks, so an unusable max_lag gives (nan, nan) even
    // when exog has the wrong shape.
    if (tsa::bg_lags_unusable(n, max_lag)) return test_tuple({NAN, NAN});
    // A null exog pointer tells the kernel to use its own intercept-only auxiliary regression, as
    // the docstring describes.
    if (!has_exog) return test_tuple(tsa::bg_test(resid, max_lag, nullptr));
    // Each exog row must match one residual. A mismatch raises ValueError with a message built by
    // the kernel's helper.
    if (ev.rows() != n) py::raise_value_error(tsa::bg_exog_rows_message(ev.rows(), n));
    // Any strides: copy row by row into a row-major buffer.
    const std::size_t q = ev.cols();
    std::size_t count = 0;  // a broadcast (zero-stride) exog can claim more than memory holds
    // Product overflow, or a size beyond what a vector can hold, is reported as bad_alloc before
    // any allocation is attempted.
    if (__builtin_mul_overflow(n, q, &count) || count > std::vector<double>().max_size()) throw std::bad_alloc();
    std::vector<double> values(count);
    const char* base = ev.data();
    // Strides are byte offsets, cast to signed, so negative strides walk backwards. With
    // row_stride 0, for example, every row copies row 0.
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < q; ++c)
            values[r * q + c] = *reinterpret_cast<const double*>(
                base + static_cast<std::ptrdiff_t>(r) * ev.row_stride() + static_cast<std::ptrdiff_t>(c) * ev.col_stride());
    // exog only refers to values, which stays alive until bg_test returns below.
    const tsa::ExogMatrix exog{values, n, q};
    return test_tuple(tsa::bg_test(resid, max_lag, &exog));
}

PyObject* runs_test(const py::Args& args) {
    const tsa::RunsResult r = tsa::runs_test(args.vec(0).slice());
    // The run count is returned as a Python integer; z and the p-value are floats.
    return py::make_tuple(py::to_count(r.runs), py::to_float(r.z), py::to_float(r.pvalue));
}

PyObject* acf_zero_crossing(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto max_lag = args.u64(1);
    const auto lag = tsa::acf_zero_crossing(xv.slice(), max_lag);
    // An empty optional, meaning the ACF never crosses zero within max_lag, becomes None rather
    // than a sentinel lag.
    return lag ? py::to_count(*lag) : py::none();
}

constexpr const char* kLjungBoxDoc = "Ljung\u2013Box test for autocorrelation up to a given lag.";
constexpr const char* kBoxPierceDoc = "Box-Pierce test (simpler alternative to Ljung-Box)";
constexpr const char* kDurbinWatsonDoc = "Durbin\u2013Watson statistic for first-order autocorrelation.";
constexpr const char* kBgTestDoc =
    "Breusch\u2013Godfrey test (LM test for serial correlation in residuals).\n\n"
    "The auxiliary regression runs over the full sample: the lagged residuals e[t-1] ..\n"
    "e[t-max_lag] are zero-padded before the start of the series. The statistic is\n"
    "LM = n * R**2, compared with a chi-square law on max_lag degrees of freedom.\n"
    "`exog` must hold the regressors of the fitted model, including their constant column,\n"
    "one row per observation; no intercept is added when `exog` is given (without it the\n"
    "auxiliary regression has an intercept).";
constexpr const char* kRunsTestDoc = "Runs test for randomness (Wald-Wolfowitz)";
constexpr const char* kAcfZeroCrossingDoc = "Calculate lag at which ACF first crosses zero";

// The order of this table is the registration order. The names and defaults in the signature
// strings are what Python sees.
const py::FunctionDef kFunctions[] = {
    py::def<portmanteau<tsa::ljung_box>>("ljung_box(x, lags=20)", kLjungBoxDoc),
    py::def<durbin_watson>("durbin_watson(x)", kDurbinWatsonDoc),
    py::def<bg_test>("bg_test(resid, max_lag=5, exog=None)", kBgTestDoc),
    py::def<portmanteau<tsa::box_pierce>>("box_pierce(x, lags=20)", kBoxPierceDoc),
    py::def<runs_test>("runs_test(x)", kRunsTestDoc),
    py::def<acf_zero_crossing>("acf_zero_crossing(x, max_lag=100)", kAcfZeroCrossingDoc),
};

}  // namespace

// The diagnostics family's function table, built from kFunctions above.
const py::FamilyTable kTimeseriesDiagnostics{kFunctions};

}  // namespace quarnel::bindings
