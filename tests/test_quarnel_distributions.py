"""quarnel.distributions: element-wise wrappers return exactly the kernel's values, in the
form of their input (scalar, array-like, N-d array, Series, DataFrame)."""
import inspect
import math

import numpy as np
import pandas as pd
import pytest

import quarnel as qn
import quarnel_ext as q
from quarnel import distributions

nan, inf = math.nan, math.inf

# name -> non-default parameters, passed by keyword to both sides
PARAMS = {
    **{f"norm_{k}": dict(mu=0.5, sigma=2.0) for k in ("pdf", "logpdf", "cdf", "sf", "logsf", "cumhazard", "ppf")},
    **{f"exp_{k}": dict(lam=1.5) for k in ("pdf", "logpdf", "cdf", "sf", "logsf", "cumhazard", "ppf")},
    **{f"unif_{k}": dict(a=-1.0, b=2.0) for k in ("pdf", "logpdf", "cdf", "sf", "logsf", "cumhazard", "ppf")},
}
NAMES = sorted(PARAMS)
POINTS = np.array([-3.0, -1.0, -0.0, 0.0, 0.25, 0.5, 1.0, 2.0, 7.5, inf, -inf, nan])
PROBS = np.array([0.0, 1e-300, 0.025, 0.5, 0.975, 1.0, nan])


def data(name):
    return (PROBS if name.endswith("_ppf") else POINTS).copy()


def kernel(name, x, **params):
    return getattr(q, name)(np.ascontiguousarray(x, dtype=np.float64), **params)


def same_bits(got, want):
    assert isinstance(got, np.ndarray) and got.dtype == np.float64
    assert got.shape == want.shape and got.tobytes() == want.tobytes()


def test_module_exports_every_distribution_kernel():
    kernels = {n for n in q.__all__ if n.split("_")[0] in ("norm", "exp", "unif")}
    assert set(distributions.__all__) == kernels and len(kernels) == 21
    assert all(getattr(qn, n) is getattr(distributions, n) for n in distributions.__all__)


@pytest.mark.parametrize("name", NAMES)
def test_signature_mirrors_kernel(name):
    # Same parameter names in the same order; defaults as the kernel's, except that
    # unif_cumhazard gets the support [0, 1] its six siblings default to.
    wrapper = inspect.signature(getattr(qn, name))
    raw = inspect.signature(getattr(q, name))
    assert list(wrapper.parameters) == list(raw.parameters)
    for p, r in zip(wrapper.parameters.values(), raw.parameters.values()):
        want = {"a": 0.0, "b": 1.0}[p.name] if name == "unif_cumhazard" and p.name in "ab" else r.default
        assert p.default == want


@pytest.mark.parametrize("name", NAMES)
def test_float64_array_is_the_kernel_result_bit_for_bit(name):
    x = data(name)
    params = PARAMS[name]
    same_bits(getattr(qn, name)(x, **params), kernel(name, x, **params))
    # parameters by position land where the kernel expects them
    same_bits(getattr(qn, name)(x, *params.values()), kernel(name, x, **params))
    # and the defaults are the kernel's (unif_cumhazard: [0, 1])
    defaults = dict(a=0.0, b=1.0) if name == "unif_cumhazard" else {}
    same_bits(getattr(qn, name)(x), kernel(name, x, **defaults))


ARRAY_LIKES = {
    "list": lambda a: a.tolist(),
    "tuple": lambda a: tuple(a.tolist()),
    "float32": lambda a: a.astype(np.float32),
    "strided": lambda a: np.repeat(a, 2)[::2],
    "negative stride": lambda a: a[::-1],
    "column of a C-ordered matrix": lambda a: np.stack([a, a], axis=1)[:, 0],
    "index": lambda a: pd.Index(a),
}


@pytest.mark.parametrize("kind", sorted(ARRAY_LIKES))
@pytest.mark.parametrize("name", ["norm_cdf", "exp_ppf", "unif_logsf"])
def test_array_likes_give_their_float64_conversion(name, kind):
    x = data(name)
    arg = ARRAY_LIKES[kind](x)
    same_bits(getattr(qn, name)(arg), kernel(name, np.asarray(arg, dtype=np.float64)))


@pytest.mark.parametrize("name", ["norm_pdf", "exp_cdf", "unif_sf"])
def test_integer_and_bool_arrays(name):
    ints = np.array([-2, -1, 0, 1, 3], dtype=np.int64)
    same_bits(getattr(qn, name)(ints), kernel(name, ints))
    bools = np.array([True, False, True])
    same_bits(getattr(qn, name)(bools), kernel(name, bools))


@pytest.mark.parametrize("name", NAMES)
def test_scalar_in_float_out(name):
    x = 0.5 if name.endswith("_ppf") else 1.25
    want = kernel(name, np.array([x]), **PARAMS[name])[0]
    for scalar in (x, np.float64(x), np.float32(x), np.array(x)):
        got = getattr(qn, name)(scalar, **PARAMS[name])
        assert type(got) is float and repr(got) == repr(float(want))
    assert type(getattr(qn, name)(1)) is float  # an int too


def test_nan_scalar_and_int_scalar():
    assert math.isnan(qn.norm_cdf(nan))
    assert qn.exp_sf(0) == 1.0 and qn.unif_cdf(True) == 1.0


@pytest.mark.parametrize("name", ["norm_sf", "exp_logpdf", "unif_cumhazard", "norm_ppf"])
def test_series_keeps_its_index(name):
    x = data(name)
    index = pd.Index([f"r{i}" for i in range(len(x))][::-1])
    out = getattr(qn, name)(pd.Series(x, index=index))
    assert isinstance(out, pd.Series) and out.index.equals(index)
    same_bits(out.to_numpy(), kernel(name, x, **(dict(a=0.0, b=1.0) if name == "unif_cumhazard" else {})))


def test_series_of_ints_and_with_missing_values():
    s = pd.Series([0, 1, 2], index=[10, 20, 30])
    pd.testing.assert_series_equal(qn.exp_cdf(s), pd.Series(q.exp_cdf(np.array([0.0, 1.0, 2.0])), index=s.index))
    nullable = pd.Series([0.5, None, 0.25], dtype="Float64")
    out = qn.norm_ppf(nullable)
    assert np.isnan(out.iloc[1]) and out.iloc[0] == 0.0


def test_dataframe_keeps_labels_and_shape():
    frame = pd.DataFrame({"u": [0.1, 0.5, nan], "v": [2, 3, 4]}, index=["a", "b", "c"])
    out = qn.norm_logpdf(frame, mu=1.0)
    assert isinstance(out, pd.DataFrame)
    assert out.index.equals(frame.index) and out.columns.equals(frame.columns)
    want = q.norm_logpdf(frame.to_numpy(dtype=np.float64).reshape(-1), 1.0).reshape(3, 2)
    same_bits(out.to_numpy(), want)


@pytest.mark.parametrize("shape", [(2, 3), (2, 1, 3), (0, 4)])
def test_nd_arrays_keep_their_shape(shape):
    x = np.linspace(-2, 2, math.prod(shape)).reshape(shape)
    out = qn.norm_cdf(x.T)  # a non-contiguous view as well
    assert out.shape == x.T.shape
    same_bits(out.reshape(-1), q.norm_cdf(np.ascontiguousarray(x.T).reshape(-1)))
    assert qn.norm_cdf([[0.0, 1.0]]).shape == (1, 2)


@pytest.mark.parametrize("empty, kind", [(np.empty(0), np.ndarray), ([], np.ndarray),
                                         (pd.Series([], dtype=float), pd.Series)])
def test_empty_input(empty, kind):
    out = qn.exp_ppf(empty)
    assert type(out) is kind and len(out) == 0


@pytest.mark.parametrize("bad", [
    np.array([1 + 2j]), [1j], 1j, np.array(["a"]), "abc", np.array([1.0, None], dtype=object),
    pd.Series(["a", "b"]), pd.DataFrame({"s": ["a"]}), np.array([[1j]]),
])
@pytest.mark.parametrize("name", ["norm_cdf", "unif_ppf"])
def test_non_real_input_is_refused(name, bad):
    with pytest.raises(TypeError, match="real numbers"):
        getattr(qn, name)(bad)


@pytest.mark.parametrize("call, message", [
    (lambda: qn.norm_pdf([0.0], sigma=0.0), "sigma must be positive"),
    (lambda: qn.norm_ppf(0.5, mu=nan), "Invalid normal params"),
    (lambda: qn.exp_cdf(1.0, lam=-1.0), "lam must be positive"),
    (lambda: qn.unif_pdf([0.5], a=1.0, b=1.0), "b must be greater than a"),
    (lambda: qn.unif_logsf(0.5, b=inf), "a and b must be finite"),
    (lambda: qn.unif_cumhazard(0.5, 1.0, 0.0), "Uniform parameters require"),
    (lambda: qn.exp_ppf(pd.Series([0.5, 1.5]), lam=2.0), r"q values must be in \[0, 1\]"),
    (lambda: qn.unif_ppf([[0.5, -0.1]]), r"q values must be in \[0, 1\]"),
])
def test_kernel_errors_pass_through(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_parameter_of_the_wrong_type_is_the_kernels_type_error():
    with pytest.raises(TypeError, match="sigma"):
        qn.norm_cdf([0.0], sigma="1")  # type: ignore[arg-type]


def test_plain_float64_input_is_not_copied_or_modified():
    x = np.array([0.1, 0.2, 0.3])
    keep = x.copy()
    out = qn.norm_cdf(x)
    assert not np.shares_memory(out, x) and np.array_equal(x, keep)
