"""quarnel.matrix: each wrapper gives its kernel's result bit for bit, takes matrices in any
layout without a copy of its own, labels DataFrame results by the columns, and maps
nan_policy onto the right kernel."""
import numpy as np
import pandas as pd
import pytest
import quarnel_ext as ext

import quarnel as qn
from quarnel import matrix as m


def assert_bits(got, want):
    if isinstance(want, np.ndarray):
        if isinstance(got, (pd.Series, pd.DataFrame)):
            got = got.to_numpy()
        assert isinstance(got, np.ndarray) and got.dtype == want.dtype
        assert got.shape == want.shape
        assert np.array_equal(got, want, equal_nan=True)
        assert np.array_equal(np.signbit(got), np.signbit(want))
    else:
        assert type(got) is type(want)
        assert got == want or (np.isnan(got) and np.isnan(want))


# One matrix: name -> (wrapper, kernel). Every matrix kernel is behind at least one row.
MATRIX = {
    "cov_matrix": (m.cov_matrix, ext.cov_matrix_np),
    "cov_matrix_omit": (lambda x: m.cov_matrix(x, nan_policy="omit"), ext.cov_matrix_skipna_np),
    "cov_matrix_bias": (m.cov_matrix_bias, ext.cov_matrix_bias_np),
    "cov_matrix_centered": (m.cov_matrix_centered, ext.cov_matrix_centered_np),
    "corr_matrix": (m.corr_matrix, ext.corr_matrix_np),
    "corr_matrix_omit": (lambda x: m.corr_matrix(x, "omit"), ext.corr_matrix_skipna_np),
    "corr_distance": (m.corr_distance, ext.corr_distance_np),
    "xtx_matrix": (m.xtx_matrix, ext.xtx_matrix_np),
    "xxt_matrix": (m.xxt_matrix, ext.xxt_matrix_np),
    "pairwise_cosine_cols": (m.pairwise_cosine_cols, ext.pairwise_cosine_cols_np),
    "pairwise_euclidean_cols": (m.pairwise_euclidean_cols, ext.pairwise_euclidean_cols_np),
}
# Square matrices only
SQUARE = {
    "diag": (m.diag, ext.diag_np),
    "trace": (m.trace, ext.trace_np),
    "is_symmetric": (m.is_symmetric, lambda a: ext.is_symmetric_np(a, 0.0)),
    "is_symmetric_tol": (lambda a: m.is_symmetric(a, 1e-3), lambda a: ext.is_symmetric_np(a, 1e-3)),
}
# Two series: name -> (wrapper, kernel)
PAIR = {
    "cov": (m.cov, ext.cov_np),
    "cov_omit": (lambda x, y: m.cov(x, y, nan_policy="omit"), ext.cov_nan_np),
    "cov_omit_skipna": (lambda x, y: m.cov(x, y, nan_policy="omit"), ext.cov_skipna),
    "corr": (m.corr, ext.corr_np),
    "corr_omit": (lambda x, y: m.corr(x, y, "omit"), ext.corr_nan_np),
    "corr_omit_skipna": (lambda x, y: m.corr(x, y, "omit"), ext.corr_skipna),
}
ALL = {**MATRIX, **SQUARE}


@pytest.fixture
def data(rng):
    x = rng.normal(2.0, 1.5, size=(25, 4))
    x[:, 2] = 0.3 * x[:, 0] + rng.normal(size=25)
    x[3, 1] = np.nan
    x[9, 3] = np.inf
    return x


@pytest.fixture
def square(rng):
    a = rng.normal(size=(5, 5))
    a = a + a.T
    a[1, 3] += 1e-6
    return a


@pytest.fixture
def pair(rng):
    x = rng.normal(10.0, 2.0, 30)
    y = x + rng.normal(size=30)
    x[4], y[11] = np.nan, np.nan
    return x, y


@pytest.mark.parametrize("name", MATRIX)
def test_matrix_is_its_kernel(name, data):
    wrapper, kernel = MATRIX[name]
    assert_bits(wrapper(data), kernel(data))
    clean = np.nan_to_num(data, nan=1.0, posinf=2.0)
    assert_bits(wrapper(clean), kernel(clean))


@pytest.mark.parametrize("name", SQUARE)
def test_square_is_its_kernel(name, square):
    wrapper, kernel = SQUARE[name]
    assert_bits(wrapper(square), kernel(square))


@pytest.mark.parametrize("name", PAIR)
def test_pair_is_its_kernel(name, pair):
    wrapper, kernel = PAIR[name]
    x, y = pair
    assert_bits(wrapper(x, y), kernel(x, y))
    assert_bits(wrapper(x[12:], y[12:]), kernel(x[12:], y[12:]))  # NaN-free


def layouts(x):
    """The same matrix in other layouts and dtypes: (as given, float64 equivalent)."""
    wide = np.zeros((x.shape[0], 2 * x.shape[1]))
    wide[:, ::2] = x
    ints = np.round(np.nan_to_num(x, nan=0.0, posinf=0.0) * 10).astype(np.int32)
    f32 = x.astype(np.float32)
    return {
        "fortran": (np.asfortranarray(x), x),
        "transposed view": (np.ascontiguousarray(x.T).T, x),
        "strided": (wide[:, ::2], x),
        "float32": (f32, f32.astype(np.float64)),
        "float32 fortran": (np.asfortranarray(f32), f32.astype(np.float64)),
        "int32": (ints, ints.astype(np.float64)),
        "bool": (x > 2, (x > 2).astype(np.float64)),
        "big-endian": (x.astype(">f8"), x),
        "nested lists": (x.tolist(), x),
        "frame": (pd.DataFrame(x), x),
        "float32 frame": (pd.DataFrame(f32), f32.astype(np.float64)),
    }


@pytest.mark.parametrize("kind", list(layouts(np.zeros((1, 1)))))
def test_any_layout_gives_what_float64_gives(kind, data, square):
    for wrapper, _ in MATRIX.values():
        given, plain = layouts(data)[kind]
        assert_bits(wrapper(given), wrapper(plain))
    for wrapper, _ in SQUARE.values():
        given, plain = layouts(square)[kind]
        assert_bits(wrapper(given), wrapper(plain))


@pytest.mark.parametrize("name", list(MATRIX) + list(SQUARE))
def test_kernel_gets_the_array_itself(name, data, square, monkeypatch):
    """float32 and column-major input reach the kernel uncopied (it copies them itself);
    a frame's values reach it as a view."""
    wrapper, kernel = ALL[name]
    x = square if name in SQUARE else data
    seen = []
    kernel_name = "is_symmetric_np" if name.startswith("is_symmetric") else kernel.__name__
    real = getattr(ext, kernel_name)
    monkeypatch.setattr(ext, kernel_name, lambda a, *rest: seen.append(a) or real(a, *rest))
    for given in (np.asfortranarray(x), x.astype(np.float32), x.T.copy().T):
        wrapper(given)
        assert seen.pop() is given
    frame = pd.DataFrame(x)
    wrapper(frame)
    assert np.shares_memory(seen.pop(), frame.to_numpy())


def test_frames_come_back_labelled(data, square):
    index = pd.date_range("2022-01-01", periods=data.shape[0], freq="D")
    frame = pd.DataFrame(data, index=index, columns=["w", "x", "y", "z"])
    for name, (wrapper, _) in MATRIX.items():
        got = wrapper(frame)
        labels = index if name == "xxt_matrix" else frame.columns
        assert isinstance(got, pd.DataFrame), name
        assert got.index.equals(labels) and got.columns.equals(labels), name
        assert_bits(got.to_numpy(), wrapper(data))
    sq = pd.DataFrame(square, index=list("abcde"), columns=list("abcde"))
    d = m.diag(sq)
    assert isinstance(d, pd.Series) and list(d.index) == list("abcde")
    assert type(m.trace(sq)) is float and type(m.is_symmetric(sq)) is bool


def test_frames_agree_with_pandas(rng):
    """Orientation and labels: our matrices of a frame are pandas' matrices of it."""
    frame = pd.DataFrame(rng.normal(size=(40, 3)), columns=["a", "b", "c"])
    pd.testing.assert_frame_equal(m.cov_matrix(frame), frame.cov(), rtol=1e-12)
    pd.testing.assert_frame_equal(m.corr_matrix(frame), frame.corr(), rtol=1e-12)
    gappy = frame.copy()
    gappy.iloc[[2, 5, 7], 1] = np.nan
    pd.testing.assert_frame_equal(m.cov_matrix(gappy, nan_policy="omit"), gappy.cov(),
                                  rtol=1e-12)
    small = frame.iloc[:4]
    pd.testing.assert_frame_equal(m.xxt_matrix(small),
                                  small @ small.T, rtol=1e-12, check_names=False)


def test_pair_array_likes(pair):
    x, y = pair
    want = {name: wrapper(x, y) for name, (wrapper, _) in PAIR.items()}
    wide = np.empty((2, x.shape[0]))
    wide[0] = x
    for gx in (x.tolist(), pd.Series(x, index=np.arange(30)[::-1]), wide[0, :],
               np.asfortranarray(wide)[0], x.astype(">f8")):
        for name, (wrapper, _) in PAIR.items():
            assert_bits(wrapper(gx, y), want[name])
    ints = np.arange(12) % 5
    for wrapper, kernel in PAIR.values():
        assert_bits(wrapper(ints, ints[::-1]), kernel(ints.astype(float), ints[::-1].astype(float)))
        f32 = (np.arange(12) / 7).astype(np.float32)
        assert_bits(wrapper(f32, f32 ** 2), kernel(f32.astype(float), (f32 ** 2).astype(float)))


# --- nan_policy -------------------------------------------------------------------------

@pytest.mark.parametrize("wrapper", [m.cov_matrix, m.corr_matrix])
def test_matrix_nan_policy_raise(wrapper, data):
    clean = np.nan_to_num(data, nan=0.5)  # the infinity stays: only NaN raises
    assert_bits(wrapper(clean, nan_policy="raise"), wrapper(clean))
    with pytest.raises(ValueError, match="x contains NaN and nan_policy='raise'"):
        wrapper(data, nan_policy="raise")
    with pytest.raises(ValueError, match="x contains NaN and nan_policy='raise'"):
        wrapper(data.astype(np.float32), nan_policy="raise")
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        wrapper(clean, nan_policy="skip")


@pytest.mark.parametrize("wrapper", [m.cov, m.corr])
def test_pair_nan_policy_raise(wrapper, pair):
    x, y = pair
    clean_x, clean_y = x[12:], y[12:]
    assert_bits(wrapper(clean_x, clean_y, nan_policy="raise"), wrapper(clean_x, clean_y))
    with pytest.raises(ValueError, match="x contains NaN"):
        wrapper(x, np.arange(30.0), nan_policy="raise")
    with pytest.raises(ValueError, match="y contains NaN"):
        wrapper(np.arange(30.0), y, nan_policy="raise")
    with pytest.raises(ValueError, match="nan_policy must be one of"):
        wrapper(clean_x, clean_y, nan_policy="Omit")


# --- refusals and the kernels' own checks -----------------------------------------------

@pytest.mark.parametrize("bad", [
    np.ones((3, 3), dtype=complex), np.ones((3, 3), dtype=object), np.full((3, 3), "a"),
    pd.DataFrame({"a": [1.0, 2.0, 3.0], "b": ["u", "v", "w"], "c": [1, 2, 3]}),
])
def test_matrix_refuses_non_real_data(bad):
    for wrapper, _ in ALL.values():
        with pytest.raises(TypeError, match="must hold real numbers"):
            wrapper(bad)


@pytest.mark.parametrize("bad", [np.array([1j, 2, 3]), np.array(["1", "2", "3"]),
                                 pd.Series([1, "a", 2.0])])
def test_pair_refuses_non_real_data(bad):
    for wrapper, _ in PAIR.values():
        with pytest.raises(TypeError, match="x must hold real numbers"):
            wrapper(bad, np.ones(3))
        with pytest.raises(TypeError, match="y must hold real numbers"):
            wrapper(np.ones(3), bad)


@pytest.mark.parametrize("shape", [(4,), (2, 2, 2), ()])
def test_matrix_needs_two_dimensions(shape):
    for wrapper, _ in ALL.values():
        with pytest.raises(ValueError, match="two-dimensional"):
            wrapper(np.ones(shape))


@pytest.mark.parametrize("call, message", [
    (lambda: m.diag(np.ones((3, 2))), "diag_np expects a square 2D array"),
    (lambda: m.trace(np.ones((2, 3), dtype=np.float32)), "trace_np expects a square 2D array"),
    (lambda: m.cov([1.0, 2.0], [1.0, 2.0, 3.0]), "x and y must have the same length"),
    (lambda: m.cov([1.0, 2.0], [1.0, 2.0, 3.0], nan_policy="omit"), "length mismatch"),
])
def test_kernel_errors_pass_through(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def test_degenerate_shapes_keep_their_labels():
    frame = pd.DataFrame(np.ones((1, 3)), columns=["a", "b", "c"])
    assert list(m.cov_matrix(frame).columns) == ["a", "b", "c"]
    assert np.isnan(m.cov_matrix(frame).to_numpy()).all()
    assert (m.corr_matrix(frame).to_numpy() == 0).all()
    assert m.cov_matrix(np.ones((5, 0))).shape == (0, 0)
    assert m.xxt_matrix(pd.DataFrame(index=["r", "s"])).index.tolist() == ["r", "s"]
    assert m.trace(np.zeros((0, 0))) == 0.0
    assert m.is_symmetric(np.ones((2, 3))) is False


def test_public_names():
    for name in m.__all__:
        assert getattr(qn, name) is getattr(m, name)
