// Rank tests, rank effect sizes and correlation tests and intervals.
#include "bindings/families.hpp"
#include "kernels/infer/rank_tests.hpp"

namespace quarnel::bindings {
namespace {

using namespace quarnel::infer;

// Pair holds non-owning spans, so the VecViews it came from must stay alive while it is used. Each
// caller keeps them as locals for this.
struct Pair {
    std::span<const double> x, y;
};
// Both arrays, contiguity of x checked before that of y.
Pair slices(const py::VecView& x, const py::VecView& y) {
    const auto xs = x.slice();
    return {xs, y.slice()};
}

// alternative is converted before either array is sliced.
PyObject* mann_whitney_u_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const std::string_view alternative = args.str(2);
    const Pair p = slices(x, y);
    const MannWhitney r = py::unwrap(mann_whitney_u(p.x, p.y, alternative));
    return py::Dict().set("statistic", r.statistic).set("pvalue", r.pvalue).release();
}

// The U statistic is returned next to the correlation it was derived from.
PyObject* rank_biserial_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const Pair p = slices(x, y);
    const RankBiserial r = py::unwrap(rank_biserial(p.x, p.y));
    return py::Dict().set("rank_biserial", r.rank_biserial).set("u_statistic", r.u_statistic).release();
}

// Both dominance counts go out as Python integers, and the magnitude label as a Python str.
PyObject* cliffs_delta_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const Pair p = slices(x, y);
    const CliffsDelta r = py::unwrap(cliffs_delta(p.x, p.y));
    // Ref::checked takes the new string before the dict is built; release() then hands its
    // reference to the dict's set call.
    py::Ref label = py::Ref::checked(PyUnicode_FromString(r.magnitude));
    return py::Dict()
        .set("delta", r.delta)
        .set("dominance_greater", py::to_count(r.dominance_greater))
        .set("dominance_less", py::to_count(r.dominance_less))
        .set("magnitude", label.release())
        .release();
}

// Pearson and Spearman share this wrapper, with the kind fixed by the template argument. Each
// instantiation is its own Python function.
template <CorrelationKind Kind>
PyObject* correlation_test_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const Pair p = slices(x, y);
    const CorrelationTest r = py::unwrap(correlation_test(p.x, p.y, Kind));
    return py::Dict()
        .set("correlation", r.correlation)
        .set("statistic", r.statistic)
        .set("pvalue", r.pvalue)
        .set("df", r.df)
        .release();
}

// method and confidence are both converted before the arrays are sliced; method goes to the kernel
// as a string.
PyObject* corr_ci_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    const std::string_view method = args.str(2);
    const double confidence = args.f64(3);
    const Pair p = slices(x, y);
    const CorrelationInterval r = py::unwrap(corr_ci(p.x, p.y, method, confidence));
    return py::Dict()
        .set("correlation", r.correlation)
        .set("ci_lower", r.ci_lower)
        .set("ci_upper", r.ci_upper)
        .set("z", r.z)
        .set("se", r.se)
        .release();
}

// The Pearson and Spearman tests are two instantiations of one template and differ only in
// CorrelationKind.
const py::FunctionDef kFunctions[] = {
    py::def<mann_whitney_u_np>("mann_whitney_u_np(x, y, alternative=\"two-sided\")"),
    py::def<rank_biserial_np>("rank_biserial_np(x, y)",
                              "Rank-biserial correlation from Mann-Whitney U.\n\n"
                              "r = 1 - 2 U1 / (n_x n_y): positive when y tends to exceed x."),
    py::def<cliffs_delta_np>("cliffs_delta_np(x, y)",
                             "Cliff's delta: non-parametric effect size.\n\n"
                             "(#{x > y} - #{x < y}) / (n_x n_y) over all pairs, with both dominance\n"
                             "counts and a magnitude label (negligible, small, medium, large)."),
    py::def<correlation_test_np<CorrelationKind::Pearson>>("pearson_corr_test_np(x, y)",
                                                          "Pearson correlation test.\n\n"
                                                          "t test of zero correlation with n - 2 degrees of freedom."),
    py::def<correlation_test_np<CorrelationKind::Spearman>>("spearman_corr_test_np(x, y)",
                                                           "Spearman rank correlation test.\n\n"
                                                           "Pearson's test on the average ranks of x and y."),
    py::def<corr_ci_np>("corr_ci_np(x, y, method=\"pearson\", confidence=0.95)",
                        "Pearson or Spearman correlation confidence interval via Fisher z-transform.\n\n"
                        "`method` is \"pearson\" or \"spearman\" in any letter case. Returns the\n"
                        "correlation, the interval, Fisher's z and its standard error 1/sqrt(n - 3)."),
};

}  // namespace

// Exported through families.hpp for the registry.
const py::FamilyTable kInferenceRank{kFunctions};

}  // namespace quarnel::bindings
