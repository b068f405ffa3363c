"""The package core: input conversion, NaN policy, labels, alignment, doctests."""
import doctest
import importlib

import numpy as np
import pandas as pd
import pytest

import quarnel
from quarnel import _core

FAMILIES = ["descriptive", "transforms", "matrix", "rolling", "distributions", "inference", "resampling",
            "timeseries"]


@pytest.mark.parametrize("given", [
    [1, 2, 3], (1.0, 2.0, 3.0), np.array([1, 2, 3]), np.array([1, 2, 3], dtype=np.float32),
    np.array([True, False, True]), np.arange(6.0)[::2], np.asfortranarray(np.arange(3.0)),
    pd.Series([1, 2, 3]), pd.Series([1.0, 2.0, 3.0], dtype="Float64"), pd.Index([1.0, 2.0, 3.0]),
])
def test_array_likes_become_contiguous_float64(given):
    arr, index = _core.as_vector(given)
    assert arr.dtype == np.float64 and arr.ndim == 1 and arr.flags.c_contiguous
    assert np.array_equal(arr, np.asarray(given, dtype=np.float64))
    assert (index is not None) == isinstance(given, pd.Series)


def test_no_copy_when_nothing_to_do():
    x = np.arange(5.0)
    assert _core.as_vector(x)[0] is x
    m = np.ones((3, 2))
    assert _core.as_matrix(m)[0] is m


def test_pandas_missing_values_become_nan():
    arr, _ = _core.as_vector(pd.Series([1.0, None, 3.0], dtype="Float64"))
    assert np.isnan(arr[1]) and arr[0] == 1.0


@pytest.mark.parametrize("given, word", [
    (np.array([1 + 2j]), "complex"), (np.array(["a"]), "string"), (np.array([object()]), "object"),
    (pd.Series(["a", "b"]), "object"), ([1j, 2], "complex"),
])
def test_non_real_data_is_refused(given, word):
    with pytest.raises(TypeError, match=f"^x must hold real numbers, not {word}"):
        _core.as_vector(given)


def test_shapes_are_checked():
    with pytest.raises(ValueError, match="one-dimensional"):
        _core.as_vector(np.ones((2, 2)))
    with pytest.raises(TypeError, match="DataFrame"):
        _core.as_vector(pd.DataFrame({"a": [1.0]}))
    with pytest.raises(ValueError, match="two-dimensional"):
        _core.as_matrix(np.ones(3), "X")
    assert _core.as_vector(3.0)[0].tolist() == [3.0]
    with pytest.raises(TypeError, match="column 'b'"):
        _core.as_matrix(pd.DataFrame({"a": [1.0], "b": ["x"]}))


def test_nan_policy_words():
    for word in ("propagate", "omit", "raise"):
        assert _core.check_nan_policy(word) == word
    with pytest.raises(ValueError, match="^nan_policy must be one of 'propagate', 'omit', 'raise', not 'skip'$"):
        _core.check_nan_policy("skip")
    with pytest.raises(ValueError, match="^y contains NaN and nan_policy='raise'$"):
        _core.check_no_nan(np.array([1.0, np.nan]), "y")


def test_labels_and_alignment():
    idx = pd.date_range("2026-01-01", periods=4)
    s = _core.wrap_vector(np.arange(4.0), idx, "v")
    assert isinstance(s, pd.Series) and s.index.equals(idx) and s.name == "v"
    assert isinstance(_core.wrap_vector(np.arange(4.0), None), np.ndarray)
    padded = _core.pad_leading(np.array([1.0, 2.0]), 4)
    assert np.array_equal(padded, [np.nan, np.nan, 1.0, 2.0], equal_nan=True)
    assert _core.pad_leading(np.ones((2, 3)), 3).shape == (3, 3)


def test_public_names_are_unique_and_reachable():
    assert len(quarnel.__all__) == len(set(quarnel.__all__))
    for name in quarnel.__all__:
        assert getattr(quarnel, name) is not None, name
    assert quarnel.RobustStats.__module__ == "quarnel"


@pytest.mark.parametrize("family", FAMILIES + ["plot"])
def test_docstring_examples_run(family):
    if family == "plot":
        pytest.importorskip("matplotlib")
        import matplotlib
        matplotlib.use("Agg")
    try:
        module = importlib.import_module(f"quarnel.{family}")
    except ModuleNotFoundError:
        pytest.skip(f"quarnel.{family} is not there")
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE | doctest.ELLIPSIS)
    assert result.failed == 0
    for name in getattr(module, "__all__", []):
        obj = getattr(module, name)
        if callable(obj) and not isinstance(obj, type):
            assert obj.__doc__ and "Examples" in obj.__doc__, f"{family}.{name} has no examples"
