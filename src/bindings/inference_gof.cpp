// Goodness-of-fit and normality tests: one-sample Kolmogorov-Smirnov, Jarque-Bera,
// Anderson-Darling and the combined normality summary.
#include "bindings/families.hpp"
#include "kernels/infer/gof.hpp"

namespace quarnel::bindings {
namespace {

// params is copied into a vector of floats. The cdf name and alternative go to the kernel as
// strings, and x is sliced only after all four are converted.
PyObject* ks_1samp_np(const py::Args& args) {
    const py::VecView x = args.vec(0);
    const std::string_view cdf = args.str(1);
    const std::vector<double> params = args.f64_seq(2);
    const std::string_view alternative = args.str(3);
    // Only the statistic and p-value are exposed, even if KsResult holds more.
    const infer::KsResult r = py::unwrap(infer::ks_1samp(x.slice(), cdf, params, alternative));
    return py::Dict().set("statistic", r.statistic).set("pvalue", r.pvalue).release();
}

PyObject* jarque_bera_np(const py::Args& args) {
    // With a single argument there is nothing else to convert, so the slice is taken at once.
    const infer::JarqueBera jb = py::unwrap(infer::jarque_bera(args.vec(0).slice()));
    return py::Dict()
        .set("statistic", jb.statistic)
        .set("pvalue", jb.pvalue)
        .set("skewness", jb.skewness)
        .set("kurtosis", jb.kurtosis)
        .release();
}

PyObject* anderson_darling_np(const py::Args& args) {
    // Only the statistic is returned, in a one-key dict; no p-value is exposed for this test.
    const double a2 = py::unwrap(infer::anderson_darling(args.vec(0).slice()));
    return py::Dict().set("statistic", a2).release();
}

PyObject* normality_summary_np(const py::Args& args) {
    const py::VecView x = args.vec(0);
    const infer::NormalitySummary s = py::unwrap(infer::normality_summary(x.slice()));
    return py::Dict()
        .set("skewness", s.jb.skewness)
        .set("kurtosis", s.jb.kurtosis)
        .set("excess_kurtosis", s.jb.kurtosis - 3.0)
        .set("jb_statistic", s.jb.statistic)
        .set("jb_pvalue", s.jb.pvalue)
        .set("ad_statistic", s.ad_statistic)
        .set("n", py::to_count(x.size()))
        .release();
}

const py::FunctionDef kFunctions[] = {
    py::def<ks_1samp_np>("ks_1samp_np(x, cdf, params, alternative=\"two-sided\")"),
    py::def<jarque_bera_np>("jarque_bera_np(x)", "Jarque-Bera normality test."),
    py::def<anderson_darling_np>("anderson_darling_np(x)", "Anderson-Darling normality test."),
    py::def<normality_summary_np>("normality_summary_np(x)",
                                  "Normality summary: runs Jarque-Bera and Anderson-Darling in a single call."),
};

}  // namespace

const py::FamilyTable kInferenceGof{kFunctions};

}  // namespace quarnel::bindings
