// t-tests on means, the analytic mean (difference) interval, Cohen's d and Hedges' g.
#include <optional>

#include "bindings/families.hpp"
#include "kernels/infer/ttest.hpp"

namespace quarnel::bindings {
namespace {

using namespace quarnel::infer;

// The paired test reuses this builder, so its mean key holds whatever mean t_test_paired stores in
// OneSampleT.
PyObject* one_sample_dict(const OneSampleT& r) {
    return py::Dict().set("statistic", r.statistic).set("pvalue", r.pvalue).set("df", r.df).set("mean", r.mean).release();
}

// Both scalars are converted before x is sliced, so their conversion errors come first.
PyObject* t_test_1samp_np(const py::Args& args) {
    const py::VecView x = args.vec(0);
    const double popmean = args.f64(1);
    const std::string_view alternative = args.str(2);
    return one_sample_dict(py::unwrap(t_test_1samp(x.slice(), popmean, alternative)));
}

// equal_var is echoed back as a Python bool, so the caller can see whether the pooled or the Welch
// variant ran.
PyObject* t_test_2samp_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const bool equal_var = args.flag(2);
    const std::string_view alternative = args.str(3);
    // Naming xs takes x's slice before y's, so x's contiguity is checked first; y.slice() runs
    // only as the call's argument.
    const auto xs = x.slice();
    const auto r = py::unwrap(t_test_2samp(xs, y.slice(), equal_var, alternative));
    return py::Dict()
        .set("statistic", r.statistic)
        .set("pvalue", r.pvalue)
        .set("df", r.df)
        .set("mean_x", r.mean_x)
        .set("mean_y", r.mean_y)
        .set("equal_var", py::to_bool(equal_var))
        .release();
}

// The two arrays are passed on unchanged; pairing and the differences x - y are left to the
// kernel.
PyObject* t_test_paired_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const std::string_view alternative = args.str(2);
    const auto xs = x.slice();
    return one_sample_dict(py::unwrap(t_test_paired(xs, y.slice(), alternative)));
}

PyObject* mean_diff_ci_np(const py::Args& args) {
    const py::VecView x = args.vec(0);
    // The conditional skips args.vec(1) when y is None, so a None is never converted as an array.
    const std::optional<py::VecView> y = args.is_none(1) ? std::nullopt : std::optional(args.vec(1));
    const double alpha = args.f64(2);
    const bool equal_var = args.flag(3);
    // y is looked at (contiguity included) only once x has passed its checks.
    const SampleMeanVar sx = py::unwrap(interval_sample(x.slice(), "x"));
    std::optional<SampleMeanVar> sy;
    // When y is None, sy stays empty and mean_diff_ci builds the one-sample interval for mean(x).
    if (y) sy = py::unwrap(interval_sample(y->slice(), "y"));
    const auto [lower, upper] = py::unwrap(mean_diff_ci(sx, sy, alpha, equal_var));
    // Unlike the other bindings in this family, the result is a bare (lower, upper) tuple rather
    // than a dict.
    return py::make_tuple(py::to_float(lower), py::to_float(upper));
}

// Cohen's d and Hedges' g share this wrapper, with the kernel chosen at compile time. pooled is
// forwarded as is, and the result is a single float.
template <Expected<double> (*Kernel)(std::span<const double>, std::span<const double>, bool)>
PyObject* effect_size(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const bool pooled = args.flag(2);
    // xs is named so that x is sliced, and its contiguity checked, before y.
    const auto xs = x.slice();
    return py::to_float(py::unwrap(Kernel(xs, y.slice(), pooled)));
}

const py::FunctionDef kFunctions[] = {
    py::def<t_test_1samp_np>("t_test_1samp_np(x, popmean, alternative=\"two-sided\")",
                             "One-sample t-test vs `popmean`.\n\n"
                             "Returns a dict with the t statistic, its p-value for `alternative`\n"
                             "(\"two-sided\", \"less\" or \"greater\"), the degrees of freedom n - 1 and\n"
                             "the sample mean. Non-finite values in `x` are rejected."),
    py::def<t_test_2samp_np>("t_test_2samp_np(x, y, equal_var, alternative=\"two-sided\")",
                             "Two-sample t-test.\n\n"
                             "equal_var=True pools the variances (Student); False uses Welch's\n"
                             "standard error and degrees of freedom. Returns a dict with the\n"
                             "statistic, p-value, df, both means and `equal_var`."),
    py::def<t_test_paired_np>("t_test_paired_np(x, y, alternative=\"two-sided\")",
                              "Paired (dependent) t-test.\n\n"
                              "The one-sample t-test of the differences x - y against 0; returns the\n"
                              "statistic, p-value, df and the mean difference."),
    py::def<mean_diff_ci_np>("mean_diff_ci_np(x, y=None, alpha=0.05, equal_var=True)",
                             "Analytic CI for:\n"
                             "  - mean(x) if y is None\n"
                             "  - mean(x) - mean(y) if y is given\n\n"
                             "A two-sided Student-t interval at level 1 - alpha, returned as\n"
                             "(lower, upper); equal_var chooses the pooled or the Welch standard\n"
                             "error for two samples."),
    py::def<effect_size<cohens_d_2samp>>("cohens_d_2samp_np(x, y, pooled)"),
    py::def<effect_size<hedges_g_2samp>>("hedges_g_2samp_np2(x, y, pooled)"),
};

}  // namespace

// Exported through families.hpp for the registry.
const py::FamilyTable kInferenceMeans{kFunctions};

}  // namespace quarnel::bindings
