// Normal, exponential and uniform laws, element by element over a 1-D array.
#include "bindings/families.hpp"
#include "kernels/dist/distributions.hpp"

namespace quarnel::bindings {
namespace {

using dist::In;
using dist::Out;

// Every function: convert the array argument and the parameters, build the law (its checks
// come before the array's), take the slice, then fill a new array of the same length.
template <class Law>
using LawBuilder = Expected<Law> (*)(const py::Args&);
// A kernel takes the built law and the input values, and writes one result per input into the
// preallocated Out.
template <class Law>
using Fill = void (*)(const Law&, In, Out);

// Quantile adds check_probabilities on the slice. A failure there stops the call before any output
// array is allocated; without Quantile the values reach the kernel unchecked here.
template <class Law, LawBuilder<Law> Build, Fill<Law> Kernel, bool Quantile = false>
PyObject* elementwise(const py::Args& args) {
    const py::VecView view = args.vec(0);
    const Law law = py::unwrap(Build(args));
    const In x = view.slice();
    if constexpr (Quantile) py::unwrap(dist::check_probabilities(x));
    auto out = py::new_f64(x.size());
    Kernel(law, x, out.data);
    // Ownership of the new array passes to the caller; out.data was only a write view into it.
    return out.obj.release();
}

// Position 0 is the array, read by elementwise. The builder reads only the law's parameters, mu
// and sigma at 1 and 2.
Expected<dist::Normal> normal(const py::Args& args) {
    const double mu = args.f64(1), sigma = args.f64(2);
    return dist::normal_law(mu, sigma);
}
// lam sits at position 1; its checks belong to exponential_law.
Expected<dist::Exponential> exponential(const py::Args& args) { return dist::exponential_law(args.f64(1)); }
// Check chooses how (a, b) is validated. unif_logsf uses uniform_law_finite, unif_cumhazard uses
// uniform_law_hazard and the other uniform functions use uniform_law.
template <Expected<dist::Uniform> (*Check)(double, double)>
Expected<dist::Uniform> uniform(const py::Args& args) {
    const double a = args.f64(1), b = args.f64(2);
    return Check(a, b);
}

// Quantile stays false for every norm instantiation; the normal quantile has its own function
// below.
template <Fill<dist::Normal> K>
constexpr auto norm = elementwise<dist::Normal, normal, K>;
template <Fill<dist::Exponential> K, bool Quantile = false>
constexpr auto expo = elementwise<dist::Exponential, exponential, K, Quantile>;
// When Check is left at its default, the uniform functions share uniform_law's parameter rules.
template <Fill<dist::Uniform> K, Expected<dist::Uniform> (*Check)(double, double) = dist::uniform_law, bool Quantile = false>
constexpr auto unif = elementwise<dist::Uniform, uniform<Check>, K, Quantile>;

// The quantile's own order: the probabilities are checked before the NaN parameters, and
// the NaN check is made even for an empty array.
PyObject* norm_ppf(const py::Args& args) {
    const py::VecView view = args.vec(0);
    const dist::Normal law = py::unwrap(normal(args));
    const In q = view.slice();
    // Probability errors are reported before any parameter error found by norm_ppf_check.
    py::unwrap(dist::check_probabilities(q));
    py::unwrap(dist::norm_ppf_check(law));
    // The output is allocated only after both checks pass, so a failed call allocates nothing.
    auto out = py::new_f64(q.size());
    dist::norm_ppf(law, q, out.data);
    return out.obj.release();
}

// unif_cumhazard is the one entry whose signature gives no defaults for its parameters. Its a and
// b must be passed explicitly.
const py::FunctionDef kFunctions[] = {
    py::def<norm<dist::norm_pdf>>("norm_pdf(x, mu=0.0, sigma=1.0)"),
    py::def<norm<dist::norm_logpdf>>("norm_logpdf(x, mu=0.0, sigma=1.0)"),
    py::def<norm<dist::norm_cdf>>("norm_cdf(x, mu=0.0, sigma=1.0)"),
    py::def<norm<dist::norm_sf>>("norm_sf(x, mu=0.0, sigma=1.0)"),
    py::def<norm<dist::norm_logsf>>("norm_logsf(x, mu=0.0, sigma=1.0)"),
    py::def<norm<dist::norm_cumhazard>>("norm_cumhazard(x, mu=0.0, sigma=1.0)"),
    py::def<norm_ppf>("norm_ppf(q, mu=0.0, sigma=1.0)"),
    py::def<expo<dist::exp_pdf>>("exp_pdf(x, lam=1.0)"),
    py::def<expo<dist::exp_logpdf>>("exp_logpdf(x, lam=1.0)"),
    py::def<expo<dist::exp_cdf>>("exp_cdf(x, lam=1.0)"),
    py::def<expo<dist::exp_sf>>("exp_sf(x, lam=1.0)"),
    py::def<expo<dist::exp_logsf>>("exp_logsf(x, lam=1.0)"),
    py::def<expo<dist::exp_cumhazard>>("exp_cumhazard(x, lam=1.0)"),
    py::def<expo<dist::exp_ppf, true>>("exp_ppf(q, lam=1.0)"),
    py::def<unif<dist::unif_pdf>>("unif_pdf(x, a=0.0, b=1.0)"),
    py::def<unif<dist::unif_logpdf>>("unif_logpdf(x, a=0.0, b=1.0)"),
    py::def<unif<dist::unif_cdf>>("unif_cdf(x, a=0.0, b=1.0)"),
    py::def<unif<dist::unif_sf>>("unif_sf(x, a=0.0, b=1.0)"),
    py::def<unif<dist::unif_logsf, dist::uniform_law_finite>>("unif_logsf(x, a=0.0, b=1.0)"),
    py::def<unif<dist::unif_cumhazard, dist::uniform_law_hazard>>("unif_cumhazard(x, a, b)"),
    py::def<unif<dist::unif_ppf, dist::uniform_law, true>>("unif_ppf(q, a=0.0, b=1.0)"),
};

}  // namespace

// Exported through families.hpp for the registry.
const py::FamilyTable kDistributions{kFunctions};

}  // namespace quarnel::bindings
