// Tests across groups and on variances: one-way ANOVA, Levene, Bartlett, ANOVA effect
// sizes, the two-sample variance F test and the chi-square variance interval.
#include "bindings/families.hpp"
#include "kernels/infer/variance_tests.hpp"

namespace quarnel::bindings {
namespace {

using namespace quarnel::infer;

// Converts the group list, then visits the groups in order; each group's contiguity is
// checked just before its own size and value checks.
GroupList read_groups(const py::Args& args, GroupRule rule, const char* too_few) {
    // Converting the whole sequence first means every element is converted before any group is
    // sliced.
    const std::vector<py::VecView> views = args.vec_seq(0);
    // Fewer than two groups fail here with the caller's own message, before any group is sliced.
    // One group, for example, raises too_few.
    py::unwrap(require_two_groups(views.size(), too_few));
    // The rule passed in decides what add demands of each group. ANOVA and the effect sizes pass
    // AtLeastTwo, Levene NonEmpty and Bartlett PositiveVariance.
    GroupList list(rule, views.size());
    // The first group that add rejects ends the call, and groups after it are never sliced.
    for (const py::VecView& v : views) py::unwrap(list.add(v.slice()));
    return list;
}

// ANOVA and Levene both report through this builder, so they share the statistic, pvalue,
// df_between and df_within keys.
PyObject* f_dict(const FTest& r) {
    return py::Dict()
        .set("statistic", r.statistic)
        .set("pvalue", r.pvalue)
        .set("df_between", r.df_between)
        .set("df_within", r.df_within)
        .release();
}

PyObject* f_test_oneway_np(const py::Args& args) {
    // f_test_oneway's result goes straight to f_dict with no unwrap; the checks made in this
    // binding all come from read_groups.
    return f_dict(f_test_oneway(read_groups(args, GroupRule::AtLeastTwo, "f_test_oneway requires at least 2 groups")));
}

PyObject* levene_test_np(const py::Args& args) {
    // Levene passes GroupRule::NonEmpty where ANOVA passes AtLeastTwo, so add judges its groups by
    // a different rule.
    const GroupList groups = read_groups(args, GroupRule::NonEmpty, "levene_test requires at least 2 groups");
    return f_dict(py::unwrap(levene_test(groups)));
}

PyObject* bartlett_test_np(const py::Args& args) {
    const GroupList groups =
        read_groups(args, GroupRule::PositiveVariance, "bartlett_test requires at least 2 groups");
    // Bartlett reports a single df in place of the pair f_dict would give.
    const Bartlett r = py::unwrap(bartlett_test(groups));
    return py::Dict().set("statistic", r.statistic).set("pvalue", r.pvalue).set("df", r.df).release();
}

PyObject* anova_effect_sizes_np(const py::Args& args) {
    const AnovaEffectSizes r =
        anova_effect_sizes(read_groups(args, GroupRule::AtLeastTwo, "requires at least 2 groups"));
    return py::Dict()
        .set("eta_squared", r.eta_squared)
        .set("omega_squared", r.omega_squared)
        .set("ss_between", r.ss_between)
        .set("ss_within", r.ss_within)
        .set("ss_total", r.ss_total)
        .release();
}

PyObject* f_test_var_np(const py::Args& args) {
    const py::VecView x = args.vec(0), y = args.vec(1);
    // xs is named so that x is sliced, and its contiguity checked, before y.
    const auto xs = x.slice();
    const TwoVarianceF r = py::unwrap(f_test_var(xs, y.slice()));
    return py::Dict().set("statistic", r.statistic).set("pvalue", r.pvalue).set("df1", r.df1).set("df2", r.df2).release();
}

PyObject* var_ci_np(const py::Args& args) {
    const py::VecView x = args.vec(0);
    const double confidence = args.f64(1);
    // confidence is converted before x is sliced.
    const VarianceInterval r = py::unwrap(var_ci(x.slice(), confidence));
    return py::Dict()
        .set("variance", r.variance)
        .set("ci_lower", r.ci_lower)
        .set("ci_upper", r.ci_upper)
        .set("df", r.df)
        .set("std", r.std)
        .set("std_ci_lower", r.std_ci_lower)
        .set("std_ci_upper", r.std_ci_upper)
        .release();
}

// The four group-based tests each take one sequence of arrays, and each gets its own
// too-few-groups message from read_groups.
const py::FunctionDef kFunctions[] = {
    py::def<f_test_oneway_np>("f_test_oneway_np(groups)",
                              "One-way ANOVA F-test.\n\n"
                              "`groups` is a sequence of 1-D float64 arrays, each with at least two\n"
                              "values. Returns the F statistic, its p-value and both degrees of freedom."),
    py::def<levene_test_np>("levene_test_np(groups)",
                            "Levene's test for equality of variances.\n\n"
                            "Centred on the group medians (Brown-Forsythe). Returns the W statistic,\n"
                            "its p-value and both degrees of freedom."),
    py::def<bartlett_test_np>("bartlett_test_np(groups)",
                              "Bartlett's test for equality of variances across multiple groups.\n\n"
                              "Every group needs at least two values and a positive variance. Returns\n"
                              "the statistic, its chi-square p-value and df = k - 1."),
    py::def<f_test_var_np>("f_test_var_np(x, y)",
                           "F-test for equality of two variances.\n\n"
                           "The larger sample variance is the numerator, so the statistic is at\n"
                           "least 1; the p-value is two-sided."),
    py::def<anova_effect_sizes_np>("anova_effect_sizes_np(groups)",
                                   "Eta-squared and omega-squared from one-way ANOVA components.\n\n"
                                   "Also returns the between, within and total sums of squares."),
    py::def<var_ci_np>("var_ci_np(x, confidence=0.95)",
                       "Confidence interval for the population variance using the chi-square method.\n\n"
                       "Returns the sample variance, its interval, df and the same for the\n"
                       "standard deviation."),
};

}  // namespace

// Exported through families.hpp for the registry.
const py::FamilyTable kInferenceVariance{kFunctions};

}  // namespace quarnel::bindings
