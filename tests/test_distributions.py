"""Normal, exponential and uniform laws, element by element."""
import math

import numpy as np
import pytest
import scipy.stats

import quarnel_ext as q

nan, inf = math.nan, math.inf


def arr(*values):
    return np.array(values, dtype=float)


SIGNATURES = {
    **{f"norm_{k}": "(x, mu=0.0, sigma=1.0)" for k in ("pdf", "logpdf", "cdf", "sf", "logsf", "cumhazard")},
    "norm_ppf": "(q, mu=0.0, sigma=1.0)",
    **{f"exp_{k}": "(x, lam=1.0)" for k in ("pdf", "logpdf", "cdf", "sf", "logsf", "cumhazard")},
    "exp_ppf": "(q, lam=1.0)",
    **{f"unif_{k}": "(x, a=0.0, b=1.0)" for k in ("pdf", "logpdf", "cdf", "sf", "logsf")},
    "unif_cumhazard": "(x, a, b)",
    "unif_ppf": "(q, a=0.0, b=1.0)",
}


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_signature_no_doc_and_fresh_output(name, rng):
    f = getattr(q, name)
    assert f.__text_signature__ == SIGNATURES[name]
    assert f.__doc__ is None
    x = rng.random(5)
    keep = x.copy()
    args = (x, 0.0, 1.0) if name == "unif_cumhazard" else (x,)
    out = f(*args)
    assert out.dtype == np.float64 and out.shape == (5,) and out.flags.owndata
    np.testing.assert_array_equal(x, keep)
    assert f(*((np.empty(0),) + args[1:])).shape == (0,)


N = scipy.stats.norm(loc=0.75, scale=2.0)
E = scipy.stats.expon(scale=1 / 4.0)  # a power-of-two rate keeps 1 / lam exact in the oracle
U = scipy.stats.uniform(loc=-1.0, scale=4.0)
NK, EK, UK = dict(mu=0.75, sigma=2.0), dict(lam=4.0), dict(a=-1.0, b=3.0)


def _sample(rng, lo, hi):
    # Odd length, so the vector loops' tails run; the law's edges and non-finite values included.
    return np.concatenate([rng.uniform(lo, hi, 1001), arr(lo, hi, 0.0, -0.0, 3.0, -1.0, inf, -inf, nan)])


# (ours, oracle, kwargs, x range, rtol, atol)
ORACLE = [
    ("norm_pdf", N.pdf, NK, (-40, 40), 1e-13, 0),
    ("norm_logpdf", N.logpdf, NK, (-40, 40), 1e-14, 1e-15),
    ("norm_cdf", N.cdf, NK, (-70, 70), 1e-13, 0),
    ("norm_sf", N.sf, NK, (-70, 70), 1e-13, 0),
    # beyond about 37 standard deviations erfc underflows while the oracle stays finite
    # log(sf) where sf rounds to 1 is 0, where the oracle keeps log1p(-cdf): atol
    ("norm_logsf", N.logsf, NK, (-70, 70), 1e-13, 1e-16),
    ("norm_cumhazard", lambda x: -N.logsf(x), NK, (-70, 70), 1e-13, 1e-16),
    ("exp_pdf", E.pdf, EK, (-1, 200), 1e-13, 0),
    ("exp_logpdf", E.logpdf, EK, (-1, 200), 1e-14, 0),
    ("exp_cdf", E.cdf, EK, (-1, 10), 1e-14, 0),
    ("exp_sf", E.sf, EK, (-1, 200), 1e-13, 0),
    ("exp_logsf", E.logsf, EK, (-1, 200), 1e-14, 0),
    ("exp_cumhazard", lambda x: -E.logsf(x), EK, (-1, 200), 1e-14, 0),
    ("unif_pdf", U.pdf, UK, (-2, 4), 0, 0),
    ("unif_logpdf", U.logpdf, UK, (-2, 4), 0, 0),
    ("unif_cdf", U.cdf, UK, (-2, 4), 1e-15, 0),
    ("unif_sf", U.sf, UK, (-2, 4), 1e-15, 1e-15),
    ("unif_logsf", U.logsf, UK, (-2, 2.9), 1e-14, 1e-15),
]


@pytest.mark.parametrize("name, oracle, kwargs, bounds, rtol, atol", ORACLE, ids=[c[0] for c in ORACLE])
def test_against_scipy(name, oracle, kwargs, bounds, rtol, atol, rng):
    x = _sample(rng, *bounds)
    ours, expected = getattr(q, name)(x, **kwargs), oracle(x)
    if name in ("norm_logsf", "norm_cumhazard"):
        z = (x - kwargs["mu"]) / kwargs["sigma"]
        under = z > 37.5
        assert (ours[under] == (-inf if name == "norm_logsf" else inf)).all()
        ours, expected = ours[~under], expected[~under]
    np.testing.assert_allclose(ours, expected, rtol=rtol, atol=atol)


def _probabilities(rng):
    tails = 10.0 ** rng.uniform(-300, -1, 200)
    return np.concatenate([rng.random(1001), tails, 1 - 10.0 ** rng.uniform(-16, -1, 100), arr(0, 1, 0.5, nan, 5e-324, 2.5e-308)])


@pytest.mark.parametrize("name, oracle, kwargs", [
    ("norm_ppf", N.ppf, NK), ("exp_ppf", E.ppf, EK), ("unif_ppf", U.ppf, UK),
])
def test_quantiles_against_scipy(name, oracle, kwargs, rng):
    p = _probabilities(rng)
    np.testing.assert_allclose(getattr(q, name)(p, **kwargs), oracle(p), rtol=2e-14, atol=1e-15)


def test_normal_quantile_inverts_the_distribution(rng):
    # Both tails in relative terms: the lower through cdf, the upper through sf. A few ulps of
    # a quantile z move the tail probability by about z**2 ulps, hence the tolerance.
    p = 10.0 ** rng.uniform(-307, -0.4, 2000)
    np.testing.assert_allclose(q.norm_cdf(q.norm_ppf(p)), p, rtol=3e-12)
    u = 1 - p[p > 1e-15]
    np.testing.assert_allclose(q.norm_sf(q.norm_ppf(u)), 1 - u, rtol=1e-13)


# The vectorised loops must be exactly the stated formulas (no reassociation, no fused
# multiply-add): numpy's elementwise operations are the reference.
def _logpdf(x, mu, sigma):
    z = (x - mu) * (1 / sigma)
    return (-0.9189385332046727 - math.log(sigma)) + (z * -0.5) * z


EXACT_FORMULAS = [
    ("norm_logpdf", dict(mu=0.3, sigma=0.7), _logpdf),
    ("exp_logpdf", dict(lam=0.3), lambda x, lam: np.where(x < 0, -inf, math.log(lam) - x * lam)),
    ("exp_logsf", dict(lam=0.3), lambda x, lam: np.where(x < 0, 0.0, x * -lam)),
    ("exp_cumhazard", dict(lam=0.3), lambda x, lam: np.where(x < 0, 0.0, x * lam)),
    ("unif_cdf", dict(a=-0.3, b=0.7),
     lambda x, a, b: np.where(x <= a, 0.0, np.where(x >= b, 1.0, (1 / (b - a)) * (x - a)))),
    ("unif_sf", dict(a=-0.3, b=0.7),
     lambda x, a, b: np.where(x <= a, 1.0, np.where(x >= b, 0.0, (1 / (b - a)) * (b - x)))),
    ("unif_ppf", dict(a=-0.3, b=0.7), lambda x, a, b: x * (b - a) + a),
]


@pytest.mark.parametrize("name, kwargs, formula", EXACT_FORMULAS, ids=[c[0] for c in EXACT_FORMULAS])
def test_elementwise_formulas_bit_exact(name, kwargs, formula, rng):
    x = rng.random(1003) if name == "unif_ppf" else rng.uniform(-1, 1, 1003)
    x[::97] = nan
    with np.errstate(invalid="ignore"):
        expected = formula(x, **kwargs)
    np.testing.assert_array_equal(getattr(q, name)(x, **kwargs), expected)


EXACT = [
    ("norm_cdf", arr(0), {}, arr(0.5)),
    ("norm_cdf", arr(inf, -inf), {}, arr(1, 0)),
    ("norm_logsf", arr(inf), {}, arr(-inf)),
    ("norm_cumhazard", arr(inf, -inf), {}, arr(inf, 0)),
    ("norm_cdf", arr(1, 2), dict(sigma=nan), arr(nan, nan)),
    ("norm_pdf", arr(1, 2), dict(mu=nan), arr(nan, nan)),
    ("norm_ppf", arr(0, 0.5, 1, nan), dict(mu=3.0), arr(-inf, 3.0, inf, nan)),
    ("exp_cdf", arr(-1, 0, nan), {}, arr(0, 0, nan)),
    ("exp_pdf", arr(-1, 0, nan), dict(lam=2.0), arr(0, 2, nan)),
    ("exp_sf", arr(-1, 0, inf), {}, arr(1, 1, 0)),
    ("exp_logpdf", arr(-1), {}, arr(-inf)),
    ("exp_ppf", arr(0, 1, nan), {}, arr(0, inf, nan)),
    ("exp_ppf", arr(1), dict(lam=inf), arr(inf)),
    ("exp_pdf", arr(-1, 1), dict(lam=nan), arr(0, nan)),
    ("unif_pdf", arr(0, 1, 1.5, -0.5), {}, arr(1, 1, 0, 0)),
    ("unif_pdf", arr(nan), {}, arr(nan)),
    ("unif_logpdf", arr(nan, 2, 0.5), dict(a=0.0, b=4.0), arr(nan, -math.log(4), -math.log(4))),
    ("unif_cdf", arr(0, 1, nan), {}, arr(0, 1, nan)),
    ("unif_sf", arr(0, 1, nan), {}, arr(1, 0, nan)),
    ("unif_logsf", arr(0, 1, 0.75), {}, arr(0, -inf, math.log(0.25))),
    ("unif_cumhazard", arr(-1, 0, 0.75, nan), dict(a=0.0, b=1.0), arr(0, 0, -math.log(0.25), nan)),
    ("unif_ppf", arr(0, 1), dict(a=2.0, b=4.0), arr(2, 4)),
    ("unif_pdf", arr(0.5), dict(a=nan), arr(nan)),
]


@pytest.mark.parametrize("name, x, kwargs, expected", EXACT, ids=[c[0] for c in EXACT])
def test_exact_values(name, x, kwargs, expected):
    np.testing.assert_array_equal(getattr(q, name)(x, **kwargs), expected)


def test_normal_upper_tail_keeps_relative_precision():
    # 1 - cdf would give 0 here
    assert q.norm_sf(arr(10))[0] == pytest.approx(7.619853024160527e-24, rel=1e-14)
    assert q.norm_logsf(arr(30))[0] == pytest.approx(scipy.stats.norm.logsf(30), rel=1e-14)


@pytest.mark.parametrize("a, b", [(0.0, 1.0), (-3.0, 0.0), (2.0, 2.0 + 2**-40), (-1e300, 1e300)])
def test_uniform_cumulative_hazard_is_infinite_from_b_on(a, b):
    # The hazard never decreases: +inf at b and beyond, finite and growing just below b.
    below = np.nextafter(b, -inf)
    out = q.unif_cumhazard(arr(below, b, np.nextafter(b, inf), b + 1, inf), a, b)
    assert np.isfinite(out[0]) == ((b - below) / (b - a) > 0)
    np.testing.assert_array_equal(out[1:], inf)


@pytest.mark.parametrize("a, b", [(1.0, 0.0), (0.0, 0.0), (nan, 1.0), (0.0, nan), (-inf, 1.0), (0.0, inf)])
def test_uniform_cumulative_hazard_rejects_parameters(a, b):
    with pytest.raises(ValueError, match=r"^Uniform parameters require finite a,b with b > a$"):
        q.unif_cumhazard(arr(0.5), a, b)


STRIDED = np.arange(6.0)[::2] / 10


ERRORS = [
    # parameter checks come before the array's layout and values
    ("norm_pdf", (STRIDED,), dict(sigma=0.0), "sigma must be positive"),
    ("norm_cdf", (arr(1),), dict(sigma=-inf), "sigma must be positive"),
    ("norm_ppf", (arr(2.0),), dict(sigma=-1.0), "sigma must be positive"),
    ("exp_cdf", (STRIDED,), dict(lam=0.0), "lam must be positive"),
    ("exp_ppf", (arr(2.0),), dict(lam=-1.0), "lam must be positive"),
    ("unif_pdf", (STRIDED,), dict(a=1.0, b=1.0), "b must be greater than a"),
    ("unif_ppf", (arr(2.0),), dict(a=1.0, b=0.0), "b must be greater than a"),
    ("unif_logsf", (arr(0.5),), dict(b=inf), "a and b must be finite"),
    ("unif_logsf", (arr(0.5),), dict(a=nan, b=-1.0), "a and b must be finite"),
    ("unif_logsf", (arr(0.5),), dict(a=2.0), "b must be greater than a"),
    # then the probabilities, then the quantile's NaN parameters (even for an empty array)
    ("norm_ppf", (arr(0.5, 1.5),), dict(mu=nan), "q values must be in [0, 1]"),
    ("norm_ppf", (arr(-inf),), {}, "q values must be in [0, 1]"),
    ("exp_ppf", (arr(-0.1),), {}, "q values must be in [0, 1]"),
    ("unif_ppf", (arr(0.2, nan, inf),), {}, "q values must be in [0, 1]"),
    ("norm_ppf", (arr(0.5),), dict(mu=nan), "Invalid normal params: Bad distribution parameters"),
    ("norm_ppf", (np.empty(0),), dict(sigma=nan), "Invalid normal params: Bad distribution parameters"),
]


@pytest.mark.parametrize("name, args, kwargs, message", ERRORS, ids=[c[0] for c in ERRORS])
def test_errors_in_order(name, args, kwargs, message):
    with pytest.raises(ValueError) as e:
        getattr(q, name)(*args, **kwargs)
    assert str(e.value) == message


@pytest.mark.parametrize("name", ["norm_ppf", "exp_ppf", "unif_ppf", "norm_cdf"])
def test_layout_is_checked_before_probabilities(name):
    with pytest.raises(TypeError, match="^The given array is not contiguous$"):
        getattr(q, name)(np.array([5.0, 0, -5, 0])[::2], mu=nan) if name == "norm_ppf" else \
            getattr(q, name)(np.array([5.0, 0, -5, 0])[::2])


def test_parameters_convert_like_floats():
    np.testing.assert_array_equal(q.norm_cdf(arr(0.0), 0, True), arr(0.5))
    np.testing.assert_array_equal(q.exp_cdf(arr(1.0), lam=np.float32(1)), q.exp_cdf(arr(1.0)))
    with pytest.raises(TypeError):
        q.norm_cdf(arr(0.0), "0")
    with pytest.raises(TypeError):
        q.norm_cdf([0.0])


@pytest.mark.parametrize("name", sorted(SIGNATURES))
def test_vector_loops_agree_with_single_elements(name, rng):
    # A long array runs the vector bodies, a one-element array their scalar remainders.
    x = rng.random(203) if name.endswith("_ppf") else rng.uniform(-3, 3, 203)
    x[::19] = nan
    kwargs = dict(a=-1.0, b=2.0) if name.startswith("unif") else {}
    f = getattr(q, name)
    whole = f(x, **kwargs)
    one_by_one = np.concatenate([f(x[i:i + 1], **kwargs) for i in range(x.size)])
    np.testing.assert_array_equal(whole.view(np.int64), one_by_one.view(np.int64))
