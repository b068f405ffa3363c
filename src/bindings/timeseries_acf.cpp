// Autocorrelation, autocovariance, cross-correlation and partial autocorrelation.
#include "bindings/families.hpp"
#include "kernels/tsa/acf_pacf.hpp"

namespace quarnel::bindings {
namespace {

using Series = std::span<const double>;
using LagKernel = std::vector<double> (*)(Series, std::size_t);

// (x, nlags): empty for an empty series, else the kernel on min(nlags, n - 1) lags.
template <LagKernel K>
PyObject* lag_body(const py::Args& args) {
    // xv owns the array data while x is the span that the kernel reads, so xv has to stay alive
    // until the kernel returns.
    auto xv = args.vec(0);
    const auto nlags = args.u64(1);
    auto x = xv.slice();
    // An empty series gets an empty array before the kernel runs, because the n - 1 lag cap has no
    // meaning at n = 0. Otherwise, for n = 10 and nlags = 40, the kernel receives 9 lags.
    if (x.empty()) return py::array_from(std::vector<double>{}).release();
    return py::array_from(K(x, tsa::effective_lags(x.size(), nlags))).release();
}

// Cross-correlation needs x and y to be the same length. An empty x or mismatched lengths give an
// empty array rather than an error, and the lag cap comes from x's length.
PyObject* ccf(const py::Args& args) {
    auto xv = args.vec(0);
    auto yv = args.vec(1);
    const auto nlags = args.u64(2);
    auto x = xv.slice();
    auto y = yv.slice();
    if (x.empty() || x.size() != y.size()) return py::array_from(std::vector<double>{}).release();
    return py::array_from(tsa::ccf(x, y, tsa::effective_lags(x.size(), nlags))).release();
}

PyObject* acf_with_ci(const py::Args& args) {
    auto xv = args.vec(0);
    const auto nlags = args.u64(1);
    // alpha is passed through unchecked; the band width depends on how the kernel uses it.
    const double alpha = args.f64(2);
    auto x = xv.slice();
    tsa::AcfBands b;
    // For an empty series the kernel is skipped and the default-constructed bands are returned as
    // they are, still as a three-array tuple.
    if (!x.empty()) b = tsa::acf_with_ci(x, tsa::effective_lags(x.size(), nlags), alpha);
    return py::make_tuple(py::array_from(std::move(b.acf)), py::array_from(std::move(b.lower)),
                          py::array_from(std::move(b.upper)));
}

// Each lag kernel shares lag_body, so acf, pacf, acovf, pacf_yw, pacf_innovations and pacf_burg
// all use the same empty-input rule and lag cap. The defaults shown in the signature strings are
// what Python callers see.
const py::FunctionDef kFunctions[] = {
    py::def<lag_body<tsa::acf_raw>>("acf(x, nlags=40)", "Autocorrelation function up to `nlags`."),
    py::def<lag_body<tsa::pacf_levinson>>("pacf(x, nlags=40)",
                                          "Partial autocorrelation function using Levinson-Durbin recursion"),
    py::def<lag_body<tsa::acovf>>("acovf(x, nlags=40)", "Autocovariance function (unnormalized ACF)"),
    py::def<acf_with_ci>("acf_with_ci(x, nlags=40, alpha=0.05)", "ACF with confidence bands using Bartlett's formula"),
    py::def<ccf>("ccf(x, y, nlags=40)", "Cross-correlation function between two series"),
    py::def<lag_body<tsa::pacf_yule_walker>>("pacf_yw(x, nlags=40)",
                                             "Fallback to Yule-Walker (for compatibility/testing)"),
    py::def<lag_body<tsa::pacf_innovations>>(
        "pacf_innovations(x, nlags=40)",
        "Innovations algorithm for PACF (alternative to Levinson-Durbin)\n\n"
        "Returns the innovations coefficients theta_{j,1} (the first moving-average coefficient of\n"
        "the order-j innovations predictor, NaN where |theta_{j,1}| > 1), not the partial\n"
        "autocorrelation; use pacf, pacf_yw or pacf_burg for the partial autocorrelation."),
    py::def<lag_body<tsa::pacf_burg>>("pacf_burg(x, nlags=40)", "Burg's algorithm for PACF (maximum entropy method)"),
};

}  // namespace

// The ACF family's function table, built from kFunctions above.
const py::FamilyTable kTimeseriesAcf{kFunctions};

}  // namespace quarnel::bindings
