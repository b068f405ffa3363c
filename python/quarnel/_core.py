"""Input conversion, NaN policy and output wrapping shared by every family module.

The kernel module takes only contiguous float64 arrays; these helpers turn what a person
passes (lists, integer or float32 arrays, strided views, pandas objects) into exactly that,
copying only when needed, and put pandas labels back on the way out. They never compute
statistics themselves.
"""
from __future__ import annotations

import sys
from typing import TYPE_CHECKING, Any, Literal, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

if TYPE_CHECKING:  # pandas is optional at run time
    import pandas as pd

__all__ = [
    "FloatArray", "NanPolicy", "Labels", "as_vector", "as_matrix", "check_nan_policy",
    "check_no_nan", "skips_nan", "wrap_vector", "wrap_matrix", "pad_leading", "pandas_module",
]

FloatArray = NDArray[np.float64]
NanPolicy = Literal["propagate", "omit", "raise"]
Labels = Optional[Any]  # a pandas Index, or None for plain NumPy input

_F64 = np.dtype(np.float64)
_NAN_POLICIES = ("propagate", "omit", "raise")


def pandas_module() -> Any:
    """pandas if the caller has imported it (a pandas object can only come from there)."""
    return sys.modules.get("pandas")


def _refuse_kind(arr: np.ndarray, name: str) -> None:
    kind = arr.dtype.kind
    if kind not in "biuf":
        what = {"c": "complex", "O": "object", "U": "string", "S": "bytes", "M": "datetime",
                "m": "timedelta"}.get(kind, str(arr.dtype))
        raise TypeError(f"{name} must hold real numbers, not {what} values (dtype {arr.dtype})")


def as_vector(x: ArrayLike, name: str = "x") -> Tuple[FloatArray, Labels]:
    """A 1-D contiguous float64 array of `x` and the pandas index it came with (or None).

    Copies only when the dtype or the layout is not already right. A 0-d input is taken as
    one value; more than one dimension raises ValueError.
    """
    if type(x) is np.ndarray and x.dtype is _F64 and x.ndim == 1 and x.flags.c_contiguous:
        return x, None  # the common case, nothing to do
    index = None
    pd = pandas_module()
    if pd is not None and isinstance(x, (pd.Series, pd.Index)):
        if isinstance(x, pd.Series):
            index = x.index
        if x.dtype.kind not in "biuf":
            _refuse_kind(np.asarray(x), name)
        x = x.to_numpy(dtype=np.float64, na_value=np.nan)
    elif pd is not None and isinstance(x, pd.DataFrame):
        raise TypeError(f"{name} must be one-dimensional, not a DataFrame; pass one column")
    arr = np.asarray(x)
    _refuse_kind(arr, name)
    if arr.ndim == 0:
        arr = arr.reshape(1)
    elif arr.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, got an array of shape {arr.shape}")
    return np.ascontiguousarray(arr, dtype=np.float64), index


def as_matrix(x: ArrayLike, name: str = "x") -> Tuple[FloatArray, Labels, Labels]:
    """A 2-D row-major float64 array of `x`, with a DataFrame's index and columns (or None)."""
    if type(x) is np.ndarray and x.dtype is _F64 and x.ndim == 2 and x.flags.c_contiguous:
        return x, None, None
    index = columns = None
    pd = pandas_module()
    if pd is not None and isinstance(x, pd.DataFrame):
        index, columns = x.index, x.columns
        for col, dt in x.dtypes.items():
            if dt.kind not in "biuf":
                raise TypeError(f"{name} must hold real numbers; column {col!r} has dtype {dt}")
        x = x.to_numpy(dtype=np.float64, na_value=np.nan)
    arr = np.asarray(x)
    _refuse_kind(arr, name)
    if arr.ndim != 2:
        raise ValueError(f"{name} must be two-dimensional, got an array of shape {arr.shape}")
    return np.ascontiguousarray(arr, dtype=np.float64), index, columns


def check_nan_policy(nan_policy: str) -> str:
    if nan_policy not in _NAN_POLICIES:
        raise ValueError(f"nan_policy must be one of 'propagate', 'omit', 'raise', not {nan_policy!r}")
    return nan_policy


def check_no_nan(arr: FloatArray, name: str = "x") -> None:
    """ValueError naming the argument when nan_policy='raise' and `arr` holds NaN."""
    # x·x is NaN exactly when some x is NaN (its terms are >= 0, so inf - inf cannot
    # arise), and costs far less than np.isnan(...).any() on short arrays.
    total = arr.dot(arr) if arr.ndim == 1 else np.einsum("ij,ij->", arr, arr)
    if total != total:
        raise ValueError(f"{name} contains NaN and nan_policy='raise'")


def wrap_vector(values: FloatArray, index: Labels, name: Optional[str] = None) -> Any:
    """`values` as a pandas Series on `index` when the input was a Series, else unchanged."""
    if index is None:
        return values
    pd = pandas_module()
    return pd.Series(values, index=index, name=name, copy=False)


def wrap_matrix(values: FloatArray, index: Labels, columns: Labels) -> Any:
    """`values` as a DataFrame labelled by `index` and `columns` where they are given."""
    if index is None and columns is None:
        return values
    pd = pandas_module()
    return pd.DataFrame(values, index=index, columns=columns, copy=False)


def pad_leading(values: FloatArray, n: int) -> FloatArray:
    """Trailing-window results of length n - window + 1 aligned to the n inputs: NaN where
    a window is still incomplete, as pandas' rolling gives. Axis 0 for 2-D results."""
    missing = n - values.shape[0]
    if missing <= 0:
        return values
    out = np.empty(n) if values.ndim == 1 else np.empty((n,) + values.shape[1:])
    if out.size <= 1024:
        out.fill(np.nan)  # on short results cheaper than a slice assignment
    else:
        out[:missing] = np.nan
    out[missing:] = values
    return out


def skips_nan(nan_policy: str, *named: Tuple[FloatArray, str]) -> bool:
    """Whether a NaN-skipping kernel is wanted: True for 'omit', False for 'propagate';
    'raise' first checks each (array, name) pair, anything else is refused."""
    if nan_policy == "omit":
        return True
    if nan_policy != "propagate":
        check_nan_policy(nan_policy)
        for arr, name in named:
            check_no_nan(arr, name)
    return False




