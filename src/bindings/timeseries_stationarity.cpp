// Unit-root and stationarity tests: ADF and KPSS, Phillips-Perron, Zivot-Andrews, the variance
// ratio and the convenience tests built on ADF and KPSS.
#include "bindings/families.hpp"
#include "kernels/tsa/stationarity.hpp"

namespace quarnel::bindings {
namespace {

// Same (statistic, pvalue) packing as in the diagnostics family. Each copy lives in its own
// anonymous namespace, so the names do not clash.
PyObject* test_tuple(tsa::TestResult r) { return py::make_tuple(py::to_float(r.statistic), py::to_float(r.pvalue)); }

// (x, regression, max_lag): an unknown regression name is reported before the array is read.
PyObject* adf_test(const py::Args& args) {
    const auto xv = args.vec(0);
    // The regression name is copied into an owned string, which is then shared by the check and
    // the kernel call.
    const std::string regression(args.str(1));
    const auto max_lag = args.opt_u64(2);
    // The normalized value is discarded. unwrap raises on an unknown name, so the ADF kernel never
    // runs with a bad regression.
    py::unwrap(tsa::normalize_reg(regression));
    return test_tuple(py::unwrap(tsa::adf_test(xv.slice(), regression, max_lag)));
}

PyObject* kpss_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const std::string regression(args.str(1));
    const auto max_lag = args.opt_u64(2);
    // KPSS checks the name with its own helper rather than normalize_reg. Per its docstring it
    // takes 'c' or 'ct' only.
    py::unwrap(tsa::kpss_trend(regression));
    return test_tuple(py::unwrap(tsa::kpss_test(xv.slice(), regression, max_lag)));
}

PyObject* pp_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const std::string regression(args.str(1));
    // Phillips-Perron checks the name with the same helper as ADF and takes no lag argument.
    py::unwrap(tsa::normalize_reg(regression));
    return test_tuple(py::unwrap(tsa::pp_test(xv.slice(), regression)));
}

PyObject* zivot_andrews_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto max_lag = args.opt_u64(1);
    // This kernel's result is not unwrapped; the breakpoint is returned as a Python integer
    // between the statistic and the p-value.
    const tsa::ZivotAndrewsResult r = tsa::zivot_andrews_test(xv.slice(), max_lag);
    return py::make_tuple(py::to_float(r.stat), py::to_count(r.breakpoint), py::to_float(r.pvalue));
}

PyObject* variance_ratio_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto lags = args.u64(1);
    const tsa::VarianceRatioResult r = tsa::variance_ratio_test(xv.slice(), lags);
    // Returns (vr, z, pvalue), as described in the variance-ratio docstring.
    return py::make_tuple(py::to_float(r.vr), py::to_float(r.z), py::to_float(r.pvalue));
}

PyObject* integration_order_test(const py::Args& args) {
    const tsa::IntegrationOrder r = tsa::integration_order_test(args.vec(0).slice());
    // All four conversions are made before the tuple exists, so a failed conversion never leaves a
    // half-filled tuple.
    py::TupleItem items[] = {py::to_bool(r.is_i0), py::to_bool(r.is_i1), py::to_float(r.adf_level),
                             py::to_float(r.adf_diff1)};
    py::Ref tuple = py::Ref::checked(PyTuple_New(4));
    // PyTuple_SET_ITEM steals each reference, so every item is released into the tuple. The count
    // 4 must match the size of items.
    for (Py_ssize_t i = 0; i < 4; ++i) PyTuple_SET_ITEM(tuple.get(), i, items[i].release());
    return tuple.release();
}

// Shared packing for the tests that also report a stationarity verdict, returned as a Python bool.
PyObject* decision_tuple(tsa::Decision d) {
    return py::make_tuple(py::to_float(d.stat), py::to_float(d.pvalue), py::to_bool(d.is_stationary));
}

PyObject* seasonal_diff_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto period = args.u64(1);
    return decision_tuple(tsa::seasonal_diff_test(xv.slice(), period));
}

PyObject* seasonal_unit_root_test(const py::Args& args) {
    const auto xv = args.vec(0);
    const auto period = args.u64(1);
    // Rows exist only for the lags the series is long enough for (1, period, 2 * period). A short
    // series can therefore give fewer rows, or an empty list.
    const std::vector<tsa::LagTest> rows = tsa::seasonal_unit_root_test(xv.slice(), period);
    py::Ref list = py::Ref::checked(PyList_New(0));
    for (const tsa::LagTest& r : rows) {
        py::Ref item(py::make_tuple(py::to_count(r.lag), py::to_float(r.stat), py::to_float(r.pvalue)));
        // PyList_Append does not steal the reference, so item drops its own reference at the end
        // of each pass. A failed append becomes a PyError.
        if (PyList_Append(list.get(), item.get()) != 0) throw py::PyError{};
    }
    return list.release();
}

PyObject* trend_stationarity_test(const py::Args& args) {
    // Takes only the series; the detrending and the KPSS settings are fixed inside the kernel.
    return decision_tuple(tsa::trend_stationarity_test(args.vec(0).slice()));
}

constexpr const char* kAdfDoc =
    "Augmented Dickey-Fuller test.\n\n"
    "Regresses the first difference of x on the deterministic terms of `regression` ('c'\n"
    "constant, 'ct' constant and trend, 'n' none), the lagged level and `max_lag` augmenting\n"
    "lagged differences of \u0394y (the number of augmenting lags); 0 (or None) gives the plain\n"
    "Dickey-Fuller test. Returns (t_stat, p_value).";
constexpr const char* kKpssDoc =
    "KPSS test for stationarity.\n\n"
    "`regression` is 'c' (level) or 'ct' (trend). `max_lag` is the Bartlett bandwidth of the\n"
    "long-run variance; None selects it automatically. Returns (statistic, pvalue), the\n"
    "p-value interpolated in a table and so within [0.01, 0.10].";
constexpr const char* kPpDoc =
    "Phillips\u2013Perron (PP) test (simplified).\n\n"
    "The Dickey-Fuller statistic without augmenting lags, corrected by a Bartlett long-run\n"
    "variance of the regression residuals. Returns (statistic, pvalue).";
constexpr const char* kZaDoc =
    "Zivot-Andrews test for unit root with structural break\n\n"
    "Allows one break in both the level and the trend of the series, searched over the\n"
    "central 70 % of the sample. Uses Model C (both intercept and trend shift).\n"
    "Returns (min_stat, breakpoint, pvalue).";
constexpr const char* kVrDoc =
    "Variance ratio test for random walk hypothesis\n\n"
    "x holds the one-period increments of the series. Returns (vr, z_score, pvalue).";
constexpr const char* kIntegrationDoc =
    "Difference the series and test stationarity\n\n"
    "Returns (is_i0, is_i1, adf_level, adf_diff1): the last two are the ADF statistics of the\n"
    "series and of its first difference.";
constexpr const char* kSeasonalDiffDoc =
    "Seasonal differencing test\n\nADF test of x[t + period] - x[t]. Returns (stat, pvalue, is_stationary).";
constexpr const char* kSeasonalUnitRootDoc =
    "Test if series has unit root at multiple lags (for seasonal unit roots)\n\n"
    "Returns a list of (lag, stat, pvalue) for lags 1, period and 2 * period, as far as the\n"
    "series is long enough.";
constexpr const char* kTrendDoc =
    "Test for trend stationarity (linear detrending + KPSS)\n\nReturns (stat, pvalue, is_stationary).";

// Defaults in these signature strings, such as regression "c" and period 12, are what Python
// callers see. The validation above only runs on the names actually passed.
const py::FunctionDef kFunctions[] = {
    py::def<adf_test>("adf_test(x, regression=\"c\", max_lag=None)", kAdfDoc),
    py::def<kpss_test>("kpss_test(x, regression=\"c\", max_lag=None)", kKpssDoc),
    py::def<pp_test>("pp_test(x, regression=\"c\")", kPpDoc),
    py::def<variance_ratio_test>("variance_ratio_test(x, lags=2)", kVrDoc),
    py::def<zivot_andrews_test>("zivot_andrews_test(x, max_lag=None)", kZaDoc),
    py::def<trend_stationarity_test>("trend_stationarity_test(x)", kTrendDoc),
    py::def<integration_order_test>("integration_order_test(x)", kIntegrationDoc),
    py::def<seasonal_diff_test>("seasonal_diff_test(x, period=12)", kSeasonalDiffDoc),
    py::def<seasonal_unit_root_test>("seasonal_unit_root_test(x, period=12)", kSeasonalUnitRootDoc),
};

}  // namespace

// The stationarity family's function table, built from kFunctions above.
const py::FamilyTable kTimeseriesStationarity{kFunctions};

}  // namespace quarnel::bindings
