// Chi-square tests, proportion z-tests, the odds ratio and p-value adjustment.
#include <optional>

#include "bindings/families.hpp"
#include "kernels/infer/contingency.hpp"

namespace quarnel::bindings {
namespace {

// Both chi-square bindings build their result here, so goodness of fit and independence return the
// same three keys: statistic, pvalue and df.
PyObject* chi2_dict(const infer::Chi2Test& t) {
    return py::Dict().set("statistic", t.statistic).set("pvalue", t.pvalue).set("df", t.df).release();
}

// Read after every argument is converted: a conversion may run Python code.
infer::TableView table_of(const py::MatView& m) {
    // Only a C-contiguous matrix passes its data pointer on. Any other layout gives row_major
    // false and a null pointer, so the kernel gets no data address for it.
    const bool row_major = m.c_contiguous();
    return {m.rows(), m.cols(), row_major, row_major ? reinterpret_cast<const double*>(m.data()) : nullptr};
}

// The slices are taken only after sum_check is read. Converting the later arguments therefore
// finishes before any contiguity check on the arrays.
PyObject* chi2_gof_np(const py::Args& args) {
    const py::VecView observed = args.vec(0);
    std::optional<py::VecView> expected;
    // A None at position 1 leaves both optionals empty, so the kernel gets std::nullopt rather
    // than an empty span.
    if (!args.is_none(1)) expected = args.vec(1);
    const bool sum_check = args.flag(2);
    const auto obs = observed.slice();
    std::optional<std::span<const double>> exp;
    if (expected) exp = expected->slice();
    return chi2_dict(py::unwrap(infer::chi2_gof(obs, exp, sum_check)));
}

// The table is the only argument here, so table_of can read its layout straight after conversion.
PyObject* chi2_independence_np(const py::Args& args) {
    const py::MatView table = args.mat(0);
    return chi2_dict(py::unwrap(infer::chi2_independence(table_of(table))));
}

// All four positions are read as given; the defaults value=0.5 and "two-sided" come only from the
// signature text in kFunctions. The alternative string goes to the kernel unparsed.
PyObject* proportion_ztest_np(const py::Args& args) {
    const double count = args.f64(0), nobs = args.f64(1), value = args.f64(2);
    const std::string_view alternative = args.str(3);
    const auto t = py::unwrap(infer::proportion_ztest(count, nobs, value, alternative));
    return py::Dict().set("statistic", t.statistic).set("pvalue", t.pvalue).set("proportion", t.proportion).release();
}

// Both samples are passed as plain counts and sizes; the kernel alone works out the pooled error
// and diff.
PyObject* two_proportions_ztest_np(const py::Args& args) {
    const double count1 = args.f64(0), nobs1 = args.f64(1), count2 = args.f64(2), nobs2 = args.f64(3);
    const std::string_view alternative = args.str(4);
    const auto t = py::unwrap(infer::two_proportions_ztest(count1, nobs1, count2, nobs2, alternative));
    return py::Dict()
        .set("statistic", t.statistic)
        .set("pvalue", t.pvalue)
        .set("proportion1", t.proportion1)
        .set("proportion2", t.proportion2)
        .set("diff", t.diff)
        .release();
}

// confidence is converted before table_of reads the matrix. This keeps the rule stated above
// table_of for the one binding with a second argument.
PyObject* odds_ratio_np(const py::Args& args) {
    const py::MatView table = args.mat(0);
    const double confidence = args.f64(1);
    const auto r = py::unwrap(infer::odds_ratio(table_of(table), confidence));
    return py::Dict()
        .set("odds_ratio", r.odds_ratio)
        .set("log_odds_ratio", r.log_odds_ratio)
        .set("ci_lower", r.ci_lower)
        .set("ci_upper", r.ci_upper)
        .set("se", r.se)
        .release();
}

// The kernel's adjusted values come back as a new array built by array_from, not as a view of the
// input.
PyObject* p_adjust_np(const py::Args& args) {
    const py::VecView pvalues = args.vec(0);
    const std::string_view method = args.str(1);
    return py::array_from(py::unwrap(infer::p_adjust(pvalues.slice(), method))).release();
}

constexpr const char* kProportionDoc =
    "One-sample proportion z-test.\n\n"
    "H0: the success probability is `value`; the standard error uses `value`, not count / nobs.\n"
    "Returns {'statistic', 'pvalue', 'proportion'}.";
constexpr const char* kTwoProportionsDoc =
    "Two-sample proportion z-test.\n\n"
    "H0: both samples share one success probability; the standard error uses the pooled\n"
    "proportion. Returns {'statistic', 'pvalue', 'proportion1', 'proportion2', 'diff'}.";
constexpr const char* kOddsRatioDoc =
    "Odds ratio and confidence interval for a 2x2 contingency table.\n\n"
    "table = [[a, b], [c, d]]; a zero cell adds 0.5 to all four. The interval is the Wald\n"
    "interval of log(a*d / (b*c)). Returns {'odds_ratio', 'log_odds_ratio', 'ci_lower',\n"
    "'ci_upper', 'se'}.";
constexpr const char* kPAdjustDoc =
    "Adjust p-values for multiple testing.\n\n"
    "method: 'bonferroni', 'holm' or 'bh' (also 'fdr_bh', 'benjamini-hochberg'), any letter\n"
    "case. Returns the adjusted p-values in input order.";

// Each entry pairs a binding with the Python signature text it is exposed under. Entries without a
// second string have no docstring beyond that signature.
const py::FunctionDef kFunctions[] = {
    py::def<chi2_gof_np>("chi2_gof_np(observed, expected=None, *, sum_check=True)"),
    py::def<chi2_independence_np>("chi2_independence_np(table)"),
    py::def<p_adjust_np>("p_adjust_np(pvalues, method=\"bh\")", kPAdjustDoc),
    py::def<proportion_ztest_np>("proportion_ztest_np(count, nobs, value=0.5, alternative=\"two-sided\")",
                                 kProportionDoc),
    py::def<two_proportions_ztest_np>(
        "two_proportions_ztest_np(count1, nobs1, count2, nobs2, alternative=\"two-sided\")", kTwoProportionsDoc),
    py::def<odds_ratio_np>("odds_ratio_np(table, confidence=0.95)", kOddsRatioDoc),
};

}  // namespace

// The registry picks up this table through the extern declaration in families.hpp.
const py::FamilyTable kContingency{kFunctions};

}  // namespace quarnel::bindings
