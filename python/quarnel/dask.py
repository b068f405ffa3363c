"""Statistics on Dask arrays, computed chunk by chunk by the quarnel_ext kernels.

``quarnel.dask`` takes and returns ``dask.array.Array`` objects (other array-likes are
wrapped with ``dask.array.asarray``); nothing is computed until ``.compute()``. It needs the
optional extra ``dask`` (``pip install "quarnel_ext[dask]"``) and is imported on its own::

    import quarnel.dask as qd

Three families are offered:

* **Rolling windows** (``rolling_*``) on 1-D arrays and along axis 0 of 2-D arrays, with
  ``dask.array.map_overlap``: each chunk is handed the window - 1 values before it (and,
  for centred windows, the half window after it), the kernel runs on that, and the
  values that belong to the neighbours are cut off. Results have the input's length and
  are aligned as in ``quarnel.rolling``: position ``i`` holds the statistic of the
  trailing window ending at ``i``, NaN where that window is still incomplete (the kernel's
  ``n - window + 1`` values, preceded by ``window - 1`` NaN).
* **Column statistics of tall matrices** (``column_mean``, ``column_var``,
  ``cov_matrix``, ``corr_matrix``) from per-chunk counts, means and centred
  cross-products, merged pairwise in a ``dask.array.reduction`` tree.
* **Moments of long series** (``mean``, ``var``, ``std``, ``skew``, ``kurtosis``,
  ``moments``), merged the same way.

Notes
-----
*Chunks.* Every chunk is converted to float64 (integer, bool and float32 arrays are
accepted; complex, object and string arrays raise TypeError). Rechunking happens only
where an operation needs it: a rolling window needs every chunk along axis 0 to hold at
least the overlap (window - 1 values, or half the window when centred), so shorter
chunks are merged with their neighbours first (Dask's own rule) and the result then has
those coarser chunks; a series shorter than that becomes one chunk. Column chunks are
kept for rolling (columns are independent), while the matrix functions need whole rows
in every chunk (each chunk yields all column pairs) and rechunk the columns to one
chunk. Chunk sizes must be known (no NaN chunk sizes).

*Exactness.* Kernels that evaluate every window from its own elements (``rolling_min``,
``rolling_max``, ``rolling_range``, ``rolling_median``, ``rolling_count_above``,
``rolling_pct_above``, ``rolling_multi``, ``rolling_autocorr``,
``rolling_autocorr_multi``, ``rolling_correlation``) give the in-memory result bit for
bit. The running-sum kernels (means, standard deviations, variances, z-scores,
covariances, correlations, ``rolling_cv``, ``rolling_beta``, ``rolling_linreg``) start
their sums afresh at each chunk, as the in-memory kernel does after a re-sum, so a
window there is summed in a different order: results agree within about 1e-12 relative
to the window's scale (its spread plus its mean), not bit for bit. Column statistics
and moments are merged from per-chunk partial results by the exact pairwise-update
formulas, which reorders the sums: they agree with the in-memory functions within about
1e-12 relative.

*Medians and percentiles of a whole series are not offered*: per-chunk medians or
quantiles cannot be merged into the exact quantile, and Dask's own approximate
percentiles would not equal ``quarnel_ext.median_np`` / ``percentile_np``. Rolling
medians are exact (each window lies within one overlapped chunk).

*Schedulers.* The kernels keep the interpreter lock while they run, so Dask's default
threaded scheduler runs one chunk at a time. Use the distributed scheduler with worker
processes (``dask.distributed.LocalCluster(processes=True)``) to run chunks in parallel;
the matrix kernels also start their own worker threads, so with as many single-threaded
worker processes as cores, set ``QUARNEL_NUM_THREADS=1`` in the workers' environment::

    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      env={"QUARNEL_NUM_THREADS": "1"}) as cluster, Client(cluster):
        x = da.random.default_rng(0).normal(10.0, 2.0, 20_000_000, chunks=1_000_000)
        mean, std = qd.rolling_mean_std(x, 250)
        print(std[-1].compute())

Examples
--------
>>> import numpy as np, dask.array as da
>>> import quarnel.dask as qd
>>> x = da.from_array(np.arange(10.0), chunks=4)
>>> qd.rolling_mean(x, 3).compute()
array([nan, nan, 1., 2., 3., 4., 5., 6., 7., 8.])
>>> float(qd.var(x).compute())
9.166666666666666
"""
from __future__ import annotations

import math
from functools import partial
from typing import Any, Callable, List, NamedTuple, Optional, Sequence, Tuple

import dask.array as da
import numpy as np
from dask.array.overlap import ensure_minimum_chunksize
from numpy.typing import ArrayLike

import quarnel_ext as _ext

from ._core import FloatArray, NanPolicy, check_nan_policy, check_no_nan

__all__ = [
    # rolling windows
    "rolling_mean", "rolling_std", "rolling_var", "rolling_mean_std", "rolling_zscore",
    "rolling_multi", "rolling_cov", "rolling_corr", "rolling_beta", "rolling_linreg",
    "rolling_correlation", "rolling_autocorr", "rolling_autocorr_multi", "rolling_min",
    "rolling_max", "rolling_range", "rolling_cv", "rolling_count_above", "rolling_pct_above",
    "rolling_median",
    # column statistics
    "column_mean", "column_var", "cov_matrix", "corr_matrix",
    # moments
    "mean", "var", "std", "skew", "kurtosis", "moments",
    # result types
    "RollingMeanStd", "RollingLinReg", "Moments",
]

_F64 = np.dtype(np.float64)
_Kernel = Callable[..., Tuple[FloatArray, ...]]


class RollingMeanStd(NamedTuple):
    """Rolling means and standard deviations, as two Dask arrays of the input's shape."""
    mean: Any
    std: Any


class RollingLinReg(NamedTuple):
    """Rolling least-squares slopes and intercepts, as two Dask arrays."""
    slope: Any
    intercept: Any


class Moments(NamedTuple):
    """Count, mean, sample variance, skewness and excess kurtosis, as 0-d Dask arrays.

    Computing them together (``dask.compute(*m)``) reads the data once.
    """
    count: Any
    mean: Any
    var: Any
    skew: Any
    kurtosis: Any


# ---------------------------------------------------------------------------------------
# Input handling

def _as_dask(x: Any, name: str, ndims: Tuple[int, ...] = (1, 2)) -> Any:
    """`x` as a float64 Dask array (converted lazily, per chunk) with known chunk sizes."""
    if not isinstance(x, da.Array):
        x = da.asarray(x)
    kind = x.dtype.kind
    if kind not in "biuf":
        what = {"c": "complex", "O": "object", "U": "string", "S": "bytes", "M": "datetime",
                "m": "timedelta"}.get(kind, str(x.dtype))
        raise TypeError(f"{name} must hold real numbers, not {what} values (dtype {x.dtype})")
    if x.ndim not in ndims:
        want = " or ".join(f"{d}-D" for d in ndims)
        raise ValueError(f"{name} must be {want}, got an array of shape {x.shape}")
    if any(math.isnan(c) for cs in x.chunks for c in cs):
        raise ValueError(f"{name} has unknown chunk sizes; call {name}.compute_chunk_sizes() first")
    if x.dtype != _F64:
        x = x.astype(_F64)
    return x


def _pair(x: Any, y: Any) -> Tuple[Any, Any]:
    x = _as_dask(x, "x")
    y = _as_dask(y, "y")
    if x.shape != y.shape:
        raise ValueError(f"x and y must have the same shape, got {x.shape} and {y.shape}")
    if y.chunks != x.chunks:
        y = y.rechunk(x.chunks)
    return x, y


# ---------------------------------------------------------------------------------------
# Rolling windows: one driver for every kernel
#
# A kernel adapter takes contiguous float64 blocks (1-D) and returns a tuple of arrays in
# the kernel's own alignment: "trailing" (one value per complete window, the first for the
# window ending at position window - 1) or "full" (one value per position). The block
# function puts them in the full-length alignment and keeps the positions of its own
# chunk, dropping those that belong to the overlap.

def _column_loop(kernel: _Kernel, blocks: Sequence[FloatArray], n_out: int,
                 out_len: int, extra: Tuple[int, ...]) -> List[FloatArray]:
    """A 1-D kernel applied to each column of 2-D blocks, stacked on axis 1."""
    cols = blocks[0].shape[1]
    per_col = [kernel(*(np.ascontiguousarray(b[:, j]) for b in blocks)) for j in range(cols)]
    if cols == 0:
        return [np.empty((out_len, 0) + extra) for _ in range(n_out)]
    return [np.stack([res[i] for res in per_col], axis=1) for i in range(n_out)]


def _rolling_block(*blocks: FloatArray, block_id: Any = None, kernel1: _Kernel,
                   kernel2: Optional[_Kernel], native: str, offset: int, before: int,
                   after: int, nblocks: int, n_out: int, extra: Tuple[int, ...],
                   raise_nan: bool) -> FloatArray:
    # With several outputs they are stacked on a new leading axis of the result.
    row = 0 if block_id is None else block_id[1 if n_out > 1 else 0]
    blocks = tuple(np.ascontiguousarray(b) for b in blocks)
    if raise_nan:
        for b, name in zip(blocks, ("x", "y")):
            check_no_nan(b, name)
    L = blocks[0].shape[0]
    tail = blocks[0].shape[1:] + extra
    native_len = max(L - offset, 0) if native == "trailing" else L
    if blocks[0].ndim == 1:
        outs = list(kernel1(*blocks))
    elif kernel2 is not None:
        outs = list(kernel2(*blocks))
    else:
        outs = _column_loop(kernel1, blocks, n_out, native_len, extra)
    lo = 0 if row == 0 else before
    hi = L if row == nblocks - 1 else L - after
    kept = []
    for o in outs:
        if native == "full":
            kept.append(o[lo:hi])
            continue
        # Trailing output k describes the window ending at position k + offset.
        if lo >= offset:
            kept.append(o[lo - offset:hi - offset])
            continue
        r = np.empty((hi - lo,) + tail)
        pad = min(offset - lo, hi - lo)
        r[:pad] = np.nan
        if hi - lo > pad:
            r[pad:] = o[:hi - offset]
        kept.append(r)
    if n_out == 1:
        return kept[0]
    return np.stack(kept, axis=0)


def _rolling(arrays: Sequence[Any], kernel1: _Kernel, kernel2: Optional[_Kernel] = None, *,
             window: int, native: str = "trailing", centered: bool = False, n_out: int = 1,
             extra: Tuple[int, ...] = (), nan_policy: str = "propagate") -> Any:
    """Lay `kernel1` (per series) or `kernel2` (per 2-D block) over overlapping chunks."""
    x = arrays[0]
    n = x.shape[0]
    w = max(int(window), 0)
    if centered:
        before = after = w // 2
        offset = 0
    else:
        before, after = max(w - 1, 0), 0
        offset = before
    depth = max(before, after)
    if depth > 0 and x.numblocks[0] > 1:
        if depth >= n:
            rows: Any = (n,)
        else:
            rows = ensure_minimum_chunksize(depth, x.chunks[0])
        if rows != x.chunks[0]:
            arrays = [a.rechunk({0: rows}) for a in arrays]
            x = arrays[0]
    nblocks = x.numblocks[0]
    out_chunks: Tuple[Tuple[int, ...], ...] = x.chunks + tuple((e,) for e in extra)
    new_axis: Optional[List[int]] = None
    if extra:
        new_axis = list(range(x.ndim, x.ndim + len(extra)))
    if n_out > 1:
        out_chunks = ((n_out,),) + out_chunks
        new_axis = [0]
    func = partial(_rolling_block, kernel1=kernel1, kernel2=kernel2, native=native,
                   offset=offset, before=before, after=after, nblocks=nblocks, n_out=n_out,
                   extra=extra, raise_nan=nan_policy == "raise")
    meta = np.empty((0,) * len(out_chunks), dtype=_F64)
    if nblocks == 1 or depth == 0:
        res = da.map_blocks(func, *arrays, chunks=out_chunks, new_axis=new_axis, dtype=_F64,
                            meta=meta)
    else:
        res = da.map_overlap(func, *arrays, depth={0: (before, after)}, boundary="none",
                             trim=False, align_arrays=False, allow_rechunk=False,
                             chunks=out_chunks, new_axis=new_axis, dtype=_F64, meta=meta)
    if n_out == 1:
        return res
    return tuple(res[i] for i in range(n_out))


def _probe(kernel: _Kernel, n_in: int) -> Tuple[FloatArray, ...]:
    """Run the kernel on empty input now, so bad arguments raise at once with the kernel's
    own message rather than at compute time."""
    return kernel(*([np.empty(0)] * n_in))


def _window_fn(arrays: Sequence[Any], name1: str, args: Tuple[Any, ...], *, window: int,
               name2: Optional[str] = None, native: str = "trailing",
               nan_policy: str = "propagate", n_out: int = 1) -> Any:
    """A rolling function that is one kernel call per block (`name2`: its axis-0 kernel)."""
    f1 = getattr(_ext, name1)
    k1: _Kernel = partial(_call, f1, args, n_out == 1)
    k2: Optional[_Kernel] = None
    if name2 is not None:
        k2 = partial(_call, getattr(_ext, name2), args, n_out == 1)
    _probe(k1, len(arrays))
    return _rolling(arrays, k1, k2, window=window, native=native, n_out=n_out,
                    nan_policy=nan_policy)


def _call(f: Callable[..., Any], args: Tuple[Any, ...], single: bool,
          *blocks: FloatArray) -> Tuple[FloatArray, ...]:
    res = f(*blocks, *args)
    return (res,) if single else tuple(res)


def _twin(nan_policy: str, propagate: str, omit: str) -> str:
    """The kernel behind a nan_policy: the NaN-skipping twin for "omit"."""
    return omit if check_nan_policy(nan_policy) == "omit" else propagate


def rolling_mean(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Rolling mean over trailing windows of a 1-D or 2-D (axis 0) Dask array.

    Parameters
    ----------
    x : dask.array.Array or array-like
        The series (1-D) or one series per column (2-D, windows along axis 0).
    window : int
        Window length, 1 or more.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": ``rolling_mean_np`` (``rolling_mean_axis0_np`` for 2-D), a window
        holding NaN gives NaN. "omit": ``rolling_mean_nan_np`` per column, the mean of the
        window's non-NaN values, with truncated windows at the start of the series (no
        leading NaN). "raise": ValueError at compute time if a chunk holds NaN.

    Returns
    -------
    dask.array.Array
        The input's shape: position ``i`` holds the mean of the window ending at ``i``,
        NaN for ``i < window - 1`` (except with "omit").

    Raises
    ------
    ValueError
        ``window`` is 0, or `nan_policy` is unknown (at once).

    Notes
    -----
    Running sums start afresh at every chunk: within about 1e-12 relative of the
    in-memory result, not bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 3, 4, 5, 6]), chunks=2)
    >>> qd.rolling_mean(x, 3).compute()
    array([nan, nan,  2.,  3.,  4.,  5.])
    """
    x = _as_dask(x, "x")
    if check_nan_policy(nan_policy) == "omit":
        return _window_fn([x], "rolling_mean_nan_np", (window,), window=window, native="full")
    return _window_fn([x], "rolling_mean_np", (window,), window=window,
                      name2="rolling_mean_axis0_np", nan_policy=nan_policy)


def rolling_std(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Rolling sample standard deviation (divisor window - 1) over trailing windows.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int
        Window length, 1 or more (1 gives NaN everywhere).
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": ``rolling_std_np`` (``rolling_std_axis0_np`` for 2-D). "omit":
        ``rolling_std_nan_np`` per column (non-NaN values of the window, truncated windows
        at the start). "raise": ValueError at compute time if a chunk holds NaN.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0, or `nan_policy` is unknown.

    Notes
    -----
    Running sums start afresh at every chunk: within about 1e-12 relative of the
    in-memory result.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 4, 7, 11]), chunks=2)
    >>> np.round(qd.rolling_std(x, 2).compute(), 4)
    array([   nan, 0.7071, 1.4142, 2.1213, 2.8284])
    """
    x = _as_dask(x, "x")
    if check_nan_policy(nan_policy) == "omit":
        return _window_fn([x], "rolling_std_nan_np", (window,), window=window, native="full")
    return _window_fn([x], "rolling_std_np", (window,), window=window,
                      name2="rolling_std_axis0_np", nan_policy=nan_policy)


def rolling_var(x: ArrayLike, window: int) -> Any:
    """Rolling sample variance: ``rolling_var_np`` (per column for 2-D input).

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    The square of the rolling standard deviation; running sums restart at every chunk
    (within about 1e-12 relative of the in-memory result).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 4, 7, 11]), chunks=2)
    >>> np.round(qd.rolling_var(x, 3).compute(), 4)
    array([   nan,    nan, 2.3333, 6.3333, 12.3333])
    """
    x = _as_dask(x, "x")
    return _window_fn([x], "rolling_var_np", (window,), window=window)


def rolling_mean_std(x: ArrayLike, window: int) -> RollingMeanStd:
    """Rolling mean and standard deviation in one pass: ``rolling_mean_std_np``
    (``rolling_mean_std_axis0_np`` for 2-D input).

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int
        Window length, 1 or more.

    Returns
    -------
    RollingMeanStd
        ``(mean, std)``, two Dask arrays of the input's shape.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Running sums restart at every chunk (within about 1e-12 relative).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 3, 5, 7]), chunks=2)
    >>> m, s = qd.rolling_mean_std(x, 2)
    >>> m.compute(), np.round(s.compute(), 4)
    (array([nan,  2.,  4.,  6.]), array([   nan, 1.4142, 1.4142, 1.4142]))
    """
    x = _as_dask(x, "x")
    mean_, std_ = _window_fn([x], "rolling_mean_std_np", (window,), window=window,
                             name2="rolling_mean_std_axis0_np", n_out=2)
    return RollingMeanStd(mean_, std_)


def rolling_zscore(x: ArrayLike, window: int, nan_policy: NanPolicy = "propagate") -> Any:
    """Rolling z-score.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0 (per column).
    window : int
        Window length, 1 or more.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": ``rolling_zscore_np``: position ``i`` holds the z-score of the
        window's *oldest* value ``x[i - window + 1]`` against the window ending at ``i``
        (NaN before the first full window). "omit": ``rolling_zscore_nan_np``: the z-score
        of ``x[i]`` itself against the non-NaN values of its trailing window. "raise":
        as "propagate", ValueError at compute time if a chunk holds NaN.

    Returns
    -------
    dask.array.Array
        The input's shape.

    Raises
    ------
    ValueError
        ``window`` is 0, or `nan_policy` is unknown.

    Notes
    -----
    Running sums restart at every chunk (within about 1e-12 relative of the window's
    scale).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 3, 10]), chunks=2)
    >>> np.round(qd.rolling_zscore(x, 3).compute(), 4)
    array([    nan,     nan, -1.    , -0.6882])
    """
    x = _as_dask(x, "x")
    name = _twin(nan_policy, "rolling_zscore_np", "rolling_zscore_nan_np")
    native = "full" if name == "rolling_zscore_nan_np" else "trailing"
    return _window_fn([x], name, (window,), window=window, native=native,
                      nan_policy=nan_policy)


def rolling_multi(x: ArrayLike, window: int, min_periods: Optional[int] = None,
                  alignment: str = "trailing", nan_policy: str = "propagate",
                  stats: Optional[Sequence[str]] = None) -> Tuple[Any, ...]:
    """Several rolling statistics in one scan per window: ``rolling_multi_np``
    (``rolling_multi_axis0_np`` for 2-D input).

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int
        Window length, 1 or more.
    min_periods : int, optional
        Values a window needs (with ``nan_policy="omit"``); default the whole window.
    alignment : {"trailing", "centered"}
        Trailing windows end at their position; centred windows cover ``window // 2``
        values on each side (truncated at the series' ends).
    nan_policy : {"propagate", "omit", "raise", "ignore", "require_min_periods"}
        "omit" is the kernel's "ignore" (skip NaN, honour `min_periods`); "raise" raises
        ValueError at compute time if a chunk holds NaN.
    stats : sequence of str, optional
        Names among "mean", "std", "var", "count", "min", "max"; default ("mean",).

    Returns
    -------
    tuple of dask.array.Array
        One array of the input's shape per name, in the order given. Trailing windows give
        NaN (count too) before the first full window.

    Raises
    ------
    ValueError
        Bad `window`, `min_periods`, `alignment`, `nan_policy` or `stats` (at once, with
        the kernel's message).

    Notes
    -----
    Every window is evaluated from its own elements, so results equal the in-memory
    function bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([4.0, 1, 3, 2, 5]), chunks=2)
    >>> lo, hi = qd.rolling_multi(x, 3, stats=["min", "max"])
    >>> lo.compute(), hi.compute()
    (array([nan, nan,  1.,  1.,  2.]), array([nan, nan,  4.,  3.,  5.]))
    """
    x = _as_dask(x, "x")
    raise_nan = nan_policy == "raise"
    policy = {"omit": "ignore", "raise": "propagate"}.get(nan_policy, nan_policy)
    names = None if stats is None else list(stats)
    args = (window, min_periods, alignment, policy, names)
    k1: _Kernel = partial(_call, _ext.rolling_multi_np, args, False)
    k2: _Kernel = partial(_call, _ext.rolling_multi_axis0_np, args, False)
    n_out = len(_probe(k1, 1))
    centered = isinstance(alignment, str) and alignment.lower() == "centered"
    return tuple(_as_tuple(_rolling([x], k1, k2, window=window, centered=centered,
                                    native="full" if centered else "trailing", n_out=n_out,
                                    nan_policy="raise" if raise_nan else "propagate")))


def _as_tuple(res: Any) -> Tuple[Any, ...]:
    return res if isinstance(res, tuple) else (res,)


def rolling_cov(x: ArrayLike, y: ArrayLike, window: int,
                nan_policy: NanPolicy = "propagate") -> Any:
    """Rolling sample covariance of two aligned series (per column for 2-D input).

    Parameters
    ----------
    x, y : dask.array.Array or array-like
        Same shape; `y` is rechunked to `x`'s chunks if they differ.
    window : int
        Window length, 1 or more (1 gives NaN).
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": ``rolling_cov_np``. "omit": ``rolling_cov_nan_np``: windows whose
        pairs are all valid, NaN for the others (later windows recover). "raise":
        ValueError at compute time if a chunk holds NaN.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        Shapes differ, ``window`` is 0, or `nan_policy` is unknown.

    Notes
    -----
    Running sums restart at every chunk (within about 1e-12 relative).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 3, 4]), chunks=2)
    >>> qd.rolling_cov(x, 2 * x, 2).compute()
    array([nan,  1.,  1.,  1.])
    """
    xs = _pair(x, y)
    name = _twin(nan_policy, "rolling_cov_np", "rolling_cov_nan_np")
    return _window_fn(xs, name, (window,), window=window, nan_policy=nan_policy)


def rolling_corr(x: ArrayLike, y: ArrayLike, window: int,
                 nan_policy: NanPolicy = "propagate") -> Any:
    """Rolling Pearson correlation of two aligned series (per column for 2-D input).

    Parameters
    ----------
    x, y : dask.array.Array or array-like
        Same shape.
    window : int
        Window length, 1 or more.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": ``rolling_corr_np``. "omit": ``rolling_corr_nan_np`` (windows whose
        pairs are all valid). "raise": ValueError at compute time on NaN.

    Returns
    -------
    dask.array.Array
        The input's shape, values in [-1, 1], NaN where the trailing window is incomplete
        or a variance vanishes.

    Raises
    ------
    ValueError
        Shapes differ, ``window`` is 0, or `nan_policy` is unknown.

    Notes
    -----
    Running sums restart at every chunk (within about 1e-12).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 4, 3]), chunks=2)
    >>> np.round(qd.rolling_corr(x, -x, 3).compute(), 4)
    array([nan, nan, -1., -1.])
    """
    xs = _pair(x, y)
    name = _twin(nan_policy, "rolling_corr_np", "rolling_corr_nan_np")
    return _window_fn(xs, name, (window,), window=window, nan_policy=nan_policy)


def rolling_beta(x: ArrayLike, y: ArrayLike, window: int) -> Any:
    """Rolling slope cov(x, y) / var(x) over the valid pairs of each window:
    ``rolling_beta_skipna``.

    Parameters
    ----------
    x, y : dask.array.Array or array-like
        Same shape (per column for 2-D input).
    window : int
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape; NaN where the window is incomplete, has fewer than two valid
        pairs, or x does not vary.

    Raises
    ------
    ValueError
        Shapes differ or ``window`` is 0.

    Notes
    -----
    Pairs holding NaN are skipped. Running sums restart at every chunk.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 3, 4, 5]), chunks=2)
    >>> qd.rolling_beta(x, 3 * x + 1, 3).compute()
    array([nan, nan,  3.,  3.,  3.])
    """
    xs = _pair(x, y)
    return _window_fn(xs, "rolling_beta_skipna", (window,), window=window)


def rolling_linreg(x: ArrayLike, y: ArrayLike, window: int) -> RollingLinReg:
    """Rolling least-squares line of y on x over the valid pairs of each window:
    ``rolling_linreg_skipna``.

    Parameters
    ----------
    x, y : dask.array.Array or array-like
        Same shape (per column for 2-D input).
    window : int
        Window length, 1 or more.

    Returns
    -------
    RollingLinReg
        ``(slope, intercept)``, two Dask arrays of the input's shape.

    Raises
    ------
    ValueError
        Shapes differ or ``window`` is 0.

    Notes
    -----
    Pairs holding NaN are skipped. Running sums restart at every chunk.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 3, 4, 5]), chunks=2)
    >>> fit = qd.rolling_linreg(x, 3 * x + 1, 3)
    >>> np.round(fit.slope.compute(), 6), np.round(fit.intercept.compute(), 6)
    (array([nan, nan,  3.,  3.,  3.]), array([nan, nan,  1.,  1.,  1.]))
    """
    xs = _pair(x, y)
    slope, intercept = _window_fn(xs, "rolling_linreg_skipna", (window,), window=window,
                                  n_out=2)
    return RollingLinReg(slope, intercept)


def rolling_correlation(x: ArrayLike, y: ArrayLike, window: int = 50) -> Any:
    """Rolling correlation recomputed from every window's own values:
    ``rolling_correlation``.

    Parameters
    ----------
    x, y : dask.array.Array or array-like
        Same shape (per column for 2-D input).
    window : int, default 50
        Window length.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the window is incomplete. Not clamped to [-1, 1].

    Raises
    ------
    ValueError
        Shapes differ or ``window`` is 0.

    Notes
    -----
    Each window is evaluated from scratch: equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, 2, 4, 3]), chunks=2)
    >>> np.round(qd.rolling_correlation(x, x * x, 3).compute(), 4)
    array([   nan,    nan, 0.9897, 0.9954])
    """
    xs = _pair(x, y)
    return _window_fn(xs, "rolling_correlation", (window,), window=window)


def rolling_autocorr(x: ArrayLike, lag: int = 1, window: int = 50) -> Any:
    """Rolling lag-`lag` autocorrelation of each window: ``rolling_autocorr``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    lag : int, default 1
        Below `window`.
    window : int, default 50
        Window length.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the window is incomplete or constant.

    Raises
    ------
    ValueError
        ``window`` is 0 or ``lag >= window``.

    Notes
    -----
    Each window is evaluated from scratch: equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, -1, 1, -1, 1]), chunks=2)
    >>> qd.rolling_autocorr(x, 1, 4).compute()
    array([ nan,  nan,  nan, -0.75, -0.75])
    """
    x = _as_dask(x, "x")
    return _window_fn([x], "rolling_autocorr", (lag, window), window=window)


def rolling_autocorr_multi(x: ArrayLike, lags: Sequence[int], window: int = 50) -> Any:
    """Rolling autocorrelation at several lags: ``rolling_autocorr_multi``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    lags : sequence of int
        Each below `window`.
    window : int, default 50
        Window length.

    Returns
    -------
    dask.array.Array
        ``x.shape + (len(lags),)``: the last axis runs over the lags.

    Raises
    ------
    ValueError
        ``window`` is 0 or a lag is not below it.

    Notes
    -----
    Each window is evaluated from scratch: equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([1.0, -1, 1, -1, 1]), chunks=2)
    >>> qd.rolling_autocorr_multi(x, [1, 2], 4).compute()[3:]
    array([[-0.75,  0.5 ],
           [-0.75,  0.5 ]])
    """
    x = _as_dask(x, "x")
    lags = [int(v) for v in lags]
    k1: _Kernel = partial(_call, _ext.rolling_autocorr_multi, (lags, window), True)
    _probe(k1, 1)
    return _rolling([x], k1, window=window, extra=(len(lags),))


def _order_fn(name: str, x: ArrayLike, args: Tuple[Any, ...], window: int,
              native: str = "trailing") -> Any:
    return _window_fn([_as_dask(x, "x")], name, args, window=window, native=native)


def rolling_min(x: ArrayLike, window: int = 20) -> Any:
    """Rolling minimum: ``rolling_min``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int, default 20
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Equal to the in-memory result bit for bit, windows holding NaN included (the
    monotonic deque's state depends only on the window's values).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> qd.rolling_min(da.from_array(np.array([3.0, 1, 2, 5, 4]), chunks=2), 2).compute()
    array([nan,  1.,  1.,  2.,  4.])
    """
    return _order_fn("rolling_min", x, (window,), window)


def rolling_max(x: ArrayLike, window: int = 20) -> Any:
    """Rolling maximum: ``rolling_max``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int, default 20
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> qd.rolling_max(da.from_array(np.array([3.0, 1, 2, 5, 4]), chunks=2), 2).compute()
    array([nan,  3.,  2.,  5.,  5.])
    """
    return _order_fn("rolling_max", x, (window,), window)


def rolling_range(x: ArrayLike, window: int = 20) -> Any:
    """Rolling range (maximum - minimum): ``rolling_range``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int, default 20
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the trailing window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> qd.rolling_range(da.from_array(np.array([3.0, 1, 2, 5, 4]), chunks=2), 2).compute()
    array([nan,  2.,  1.,  3.,  1.])
    """
    return _order_fn("rolling_range", x, (window,), window)


def rolling_cv(x: ArrayLike, window: int = 20) -> Any:
    """Rolling coefficient of variation, std / |mean|: ``rolling_cv``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int, default 20
        Window length, 1 or more (1 gives NaN).

    Returns
    -------
    dask.array.Array
        The input's shape; NaN where the window is incomplete or ``|mean| <= 1e-10``.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    A sliding Welford update that restarts at every chunk: within about 1e-12 relative.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([2.0, 2, 4, 4]), chunks=2)
    >>> np.round(qd.rolling_cv(x, 2).compute(), 4)
    array([   nan, 0.    , 0.4714, 0.    ])
    """
    return _order_fn("rolling_cv", x, (window,), window)


def rolling_count_above(x: ArrayLike, threshold: float = 0.0, window: int = 20) -> Any:
    """Rolling count of values strictly above `threshold`: ``rolling_count_above``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    threshold : float, default 0.0
        NaN never counts.
    window : int, default 20
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape: counts as floats, NaN where the window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Integer counts: equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([0.0, 1, 0, 2]), chunks=2)
    >>> qd.rolling_count_above(x, 0.0, 2).compute()
    array([nan,  1.,  1.,  1.])
    """
    return _order_fn("rolling_count_above", x, (threshold, window), window)


def rolling_pct_above(x: ArrayLike, threshold: float = 0.0, window: int = 20) -> Any:
    """Rolling fraction (0 to 1) of values strictly above `threshold`:
    ``rolling_pct_above``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    threshold : float, default 0.0
        NaN never counts.
    window : int, default 20
        Window length, 1 or more.

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the window is incomplete.

    Raises
    ------
    ValueError
        ``window`` is 0.

    Notes
    -----
    Count / window: equal to the in-memory result bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([0.0, 1, 0, 2]), chunks=2)
    >>> qd.rolling_pct_above(x, 0.0, 2).compute()
    array([nan, 0.5, 0.5, 0.5])
    """
    return _order_fn("rolling_pct_above", x, (threshold, window), window)


def rolling_median(x: ArrayLike, window: int) -> Any:
    """Rolling median of trailing windows: ``rolling_median``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D, or 2-D with windows along axis 0.
    window : int
        Window length (0 gives NaN everywhere).

    Returns
    -------
    dask.array.Array
        The input's shape, NaN where the window is incomplete or holds NaN.

    Notes
    -----
    Every window is selected from its own values: equal to the in-memory result bit for
    bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> qd.rolling_median(da.from_array(np.array([5.0, 1, 3, 2]), chunks=2), 3).compute()
    array([nan, nan,  3.,  2.])
    """
    return _order_fn("rolling_median", x, (window,), window, native="full")


# ---------------------------------------------------------------------------------------
# Pairwise merging of partial results
#
# A partial result describes the rows of one chunk by a count n, a mean m and centred sums
# of products; two partials A and B (n = nA + nB, d = mB - mA) merge by
#   m  = mA + d * nB / n
#   M2 = M2A + M2B + d^2 * nA * nB / n
#   M3 = M3A + M3B + d^3 * nA * nB * (nA - nB) / n^2 + 3 d (nA * M2B - nB * M2A) / n
#   M4 = M4A + M4B + d^4 * nA * nB * (nA^2 - nA * nB + nB^2) / n^3
#        + 6 d^2 (nA^2 * M2B + nB^2 * M2A) / n^2 + 4 d (nA * M3B - nB * M3A) / n
# which are exact in real arithmetic; for column pairs (a, b) the cross-product term is
# d_a * d_b * nA * nB / n, with d_a, d_b the mean shifts over the rows where both are
# valid. A count of 0 contributes nothing.

def _merge_moments(p: FloatArray) -> FloatArray:
    """Fold the partials in the rows of `p` (count, mean, M2, M3, M4) into one."""
    with np.errstate(all="ignore"):  # NumPy scalars: overflow gives inf, not an exception
        return _merge_moments_(p)


def _merge_moments_(p: FloatArray) -> FloatArray:
    n, m, m2, m3, m4 = p[0]
    for row in p[1:]:
        nb, mb, m2b, m3b, m4b = row
        if nb == 0:
            continue
        if n == 0:
            n, m, m2, m3, m4 = nb, mb, m2b, m3b, m4b
            continue
        na = n
        n = na + nb
        d = mb - m
        dn = d / n
        m4 = (m4 + m4b + d * dn * dn * dn * na * nb * (na * na - na * nb + nb * nb)
              + 6.0 * dn * dn * (na * na * m2b + nb * nb * m2) + 4.0 * dn * (na * m3b - nb * m3))
        m3 = m3 + m3b + d * dn * dn * na * nb * (na - nb) + 3.0 * dn * (na * m2b - nb * m2)
        m2 = m2 + m2b + d * dn * na * nb
        m = m + dn * nb if math.isfinite(m) and math.isfinite(mb) else m + mb
    return np.array([[n, m, m2, m3, m4]])


def _moments_chunk(block: FloatArray, order: int, nan_policy: str) -> FloatArray:
    """The partial (count, mean, M2, M3, M4) of one chunk, from the kernels' statistics."""
    with np.errstate(all="ignore"):
        return _moments_chunk_(block, order, nan_policy)


def _moments_chunk_(block: FloatArray, order: int, nan_policy: str) -> FloatArray:
    x = np.ascontiguousarray(block, dtype=_F64)
    if nan_policy == "omit":
        x = x[x == x]  # the drop-NaN rule of the skipping kernels: infinities stay
    elif nan_policy == "raise":
        check_no_nan(x, "x")
    n = x.shape[0]
    out = np.zeros((1, 5))
    out[0, 0] = n
    if n == 0:
        return out
    out[0, 1] = _ext.mean_np(x)
    if order < 2 or n < 2:
        return out
    m2 = np.float64(_ext.var_np(x)) * (n - 1)
    out[0, 2] = m2
    v = m2 / n
    if order >= 3:
        if n == 2:
            m3 = 0.0  # two values sit symmetrically about their mean
        elif v > 0:
            m3 = _ext.skew_np(x) * v ** 1.5 * n
        else:
            m3 = 0.0 if v == 0 else math.nan
        out[0, 3] = m3
    if order >= 4:
        if n < 4:
            m4 = m2 * m2 / 2.0  # deviations of 2 or 3 values summing to zero
        elif v > 0:
            m4 = (_ext.kurtosis_np(x) + 3.0) * v * v * n
        else:
            m4 = 0.0 if v == 0 else math.nan
        out[0, 4] = m4
    return out


def _moments_combine(p: FloatArray, axis: Any = None, keepdims: bool = True) -> FloatArray:
    return _merge_moments(p)


def _moments_final(p: FloatArray, axis: Any = None, keepdims: bool = False) -> FloatArray:
    with np.errstate(all="ignore"):
        return _moments_final_(p)


def _moments_final_(p: FloatArray) -> FloatArray:
    n, m, m2, m3, m4 = _merge_moments(p)[0]
    mean_ = m if n > 0 else math.nan
    var_ = m2 / (n - 1) if n >= 2 else math.nan
    v = m2 / n if n > 0 else math.nan
    # No spread (v <= 0) or a NaN anywhere: NaN, as the in-memory kernels give.
    skew_ = (m3 / n) / v ** 1.5 if n >= 3 and v > 0 else math.nan
    kurt_ = (m4 / n) / (v * v) - 3.0 if n >= 4 and v > 0 else math.nan
    return np.array([n, mean_, var_, skew_, kurt_])


def _moments(x: Any, order: int, nan_policy: str) -> Any:
    x = _as_dask(x, "x", (1,))
    policy = check_nan_policy(nan_policy)
    nb = x.numblocks[0]
    parts = da.map_blocks(_moments_chunk, x, order=order, nan_policy=policy,
                          chunks=((1,) * nb, (5,)), new_axis=1, dtype=_F64,
                          meta=np.empty((0, 0)))
    return da.reduction(parts, chunk=_identity, combine=_moments_combine,
                        aggregate=_moments_final, axis=0, keepdims=False, concatenate=True,
                        dtype=_F64, meta=np.empty((0,)))


def _identity(p: FloatArray, axis: Any = None, keepdims: bool = True) -> FloatArray:
    return p


def mean(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Mean of a long 1-D Dask array, merged from per-chunk means.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``mean_np`` (NaN in, NaN out). "omit": as ``mean_skipna_np``
        (NaN dropped, infinities kept). "raise": ValueError at compute time on NaN.

    Returns
    -------
    dask.array.Array
        0-d; NaN for an empty array.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    Each chunk's mean comes from ``mean_np``; the merge reorders the sum, so the result is
    within about 1e-12 relative of the in-memory one, not bit for bit.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> float(qd.mean(da.from_array(np.array([1.0, 2, 3, 4, np.nan]), chunks=2), "omit").compute())
    2.5
    """
    return _moments(x, 1, nan_policy)[1]


def var(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Sample variance (divisor n - 1) of a long 1-D Dask array.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``var_np``; "omit": as ``var_skipna_np``; "raise": ValueError at
        compute time on NaN.

    Returns
    -------
    dask.array.Array
        0-d; NaN for fewer than 2 values.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    Per-chunk centred sums of squares (``var_np``) merged pairwise: within about 1e-12
    relative of the in-memory result.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> float(qd.var(da.from_array(np.array([1.0, 2, 3, 4]), chunks=3)).compute())
    1.6666666666666667
    """
    return _moments(x, 2, nan_policy)[2]


def std(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Sample standard deviation: the square root of :func:`var` (as ``std_np``).

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        As for :func:`var`.

    Returns
    -------
    dask.array.Array
        0-d.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    Within about 1e-12 relative of ``std_np``.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> float(qd.std(da.from_array(np.array([2.0, 4, 4, 4, 5, 5, 7, 9]), chunks=3)).compute())
    2.138089935299395
    """
    return da.sqrt(var(x, nan_policy))


def skew(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Biased (population-moment) skewness of a long 1-D Dask array, as ``skew_np``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        "omit" drops NaN first (``skew_np`` of the remaining values).

    Returns
    -------
    dask.array.Array
        0-d; NaN for fewer than 3 values or no spread.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    Per-chunk central moments (from ``mean_np``, ``var_np``, ``skew_np``) merged
    pairwise: within about 1e-12 relative of the in-memory result for skewness well away
    from 0 (near 0, within about 1e-12 of 1).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> round(float(qd.skew(da.from_array(np.array([1.0, 2, 3, 10]), chunks=2)).compute()), 6)
    1.018234
    """
    return _moments(x, 3, nan_policy)[3]


def kurtosis(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Biased excess kurtosis (Fisher, minus 3) of a long 1-D Dask array, as
    ``kurtosis_np``.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        "omit" drops NaN first.

    Returns
    -------
    dask.array.Array
        0-d; NaN for fewer than 4 values or no spread.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    Per-chunk central moments merged pairwise: within about 1e-12 relative.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> round(float(qd.kurtosis(da.from_array(np.array([1.0, 2, 3, 10]), chunks=2)).compute()), 6)
    -0.7696
    """
    return _moments(x, 4, nan_policy)[4]


def moments(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Moments:
    """Count, mean, variance, skewness and kurtosis from one pass over the chunks.

    Parameters
    ----------
    x : dask.array.Array or array-like
        1-D.
    nan_policy : {"propagate", "omit", "raise"}
        As for :func:`mean`; with "omit" the count is that of the non-NaN values.

    Returns
    -------
    Moments
        Five 0-d Dask arrays of one graph: ``dask.compute(*moments(x))`` reads the data
        once.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 1-D.

    Notes
    -----
    As :func:`mean`, :func:`var`, :func:`skew` and :func:`kurtosis`.

    Examples
    --------
    >>> import dask, numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> m = qd.moments(da.from_array(np.array([1.0, 2, 3, 10]), chunks=2))
    >>> [round(float(v), 6) for v in dask.compute(*m)]
    [4.0, 4.0, 16.666667, 1.018234, -0.7696]
    """
    r = _moments(x, 4, nan_policy)
    return Moments(r[0], r[1], r[2], r[3], r[4])


# ---------------------------------------------------------------------------------------
# Column statistics of tall matrices
#
# A column partial is a (3, p) array (counts, means, M2) for column means and variances, or
# a (3, p, p) array (pair counts, means of column a over the rows where a and b are both
# valid, centred cross-products) for covariance-type matrices.

def _merge_columns(parts: FloatArray, pairwise: bool) -> FloatArray:
    with np.errstate(invalid="ignore", over="ignore"):
        return _merge_columns_(parts, pairwise)


def _merge_columns_(parts: FloatArray, pairwise: bool) -> FloatArray:
    n, m, c = (np.array(a) for a in parts[0])
    for nb, mb, cb in parts[1:]:
        total = n + nb
        safe = np.where(total > 0, total, 1.0)
        d = mb - m
        w = n * nb / safe
        cross = d * d.T if pairwise else d * d
        # A partial with no rows contributes nothing, whatever its (unset) means hold. An
        # infinite mean merges as the sum of the values would: inf + inf, inf - inf.
        merged = np.where(np.isfinite(m) & np.isfinite(mb), m + d * (nb / safe), m + mb)
        c = np.where(nb == 0, c, np.where(n == 0, cb, c + cb + cross * w))
        m = np.where(nb == 0, m, np.where(n == 0, mb, merged))
        n = total
    return np.stack([n, m, c])[None]


def _column_chunk(block: FloatArray, kind: str, policy: str) -> FloatArray:
    x = np.ascontiguousarray(block, dtype=_F64)
    if policy == "raise":
        check_no_nan(x, "x")
    omit = policy == "omit"
    n, p = x.shape
    if kind == "vector":
        if omit:
            counts = (x == x).sum(axis=0).astype(_F64)
            means = _ext.mean_axis_np(x, 0, True) if n else np.zeros(p)
        else:
            counts = np.full(p, float(n))
            means = _ext.mean_axis_np(x, 0) if n else np.zeros(p)
        m2 = np.zeros(p)
        if n >= 2:
            cols = np.ascontiguousarray(x.T)
            f = _ext.var_skipna_np if omit else _ext.var_np
            for j in range(p):
                if counts[j] >= 2:
                    m2[j] = f(cols[j]) * (counts[j] - 1)
        return np.stack([counts, np.where(counts > 0, means, 0.0), m2])[None]
    if not omit or np.isfinite(x).all():
        counts = np.full((p, p), float(n))
        means = np.broadcast_to(_ext.mean_axis_np(x, 0)[:, None], (p, p)) if n else np.zeros((p, p))
        cross = _ext.cov_matrix_bias_np(x) * n if n else np.zeros((p, p))
        return np.stack([counts, means, cross])[None]
    # NaN-skipping with holes: per-pair counts and sums from the Gram matrix of
    # [values with holes as 0 | validity indicators], cross-products from the kernel.
    valid = np.isfinite(x)
    h = np.empty((n, 2 * p))
    h[:, :p] = np.where(valid, x, 0.0)
    h[:, p:] = valid
    gram = _ext.xtx_matrix_np(h)
    del h
    sums, counts = gram[:p, p:], gram[p:, p:]
    means = np.where(counts > 0, sums / np.where(counts > 0, counts, 1.0), 0.0)
    cov = _ext.cov_matrix_skipna_np(x)
    cross = np.where(counts >= 2, cov * (counts - 1.0), 0.0)
    return np.stack([counts, means, cross])[None]


def _column_stats(x: Any, kind: str, nan_policy: str) -> Any:
    x = _as_dask(x, "x", (2,))
    policy = check_nan_policy(nan_policy)
    if x.numblocks[1] > 1:
        x = x.rechunk({1: -1})  # every chunk must hold whole rows: it yields all pairs
    p = x.shape[1]
    nb = x.numblocks[0]
    tail = (p,) if kind == "vector" else (p, p)
    # Output axes: chunk, partial field, then the column axis (twice for pairs).
    parts = da.map_blocks(_column_chunk, x, kind=kind, policy=policy,
                          chunks=((1,) * nb, (3,)) + tuple((t,) for t in tail),
                          new_axis=[1] if kind == "vector" else [1, 3],
                          dtype=_F64, meta=np.empty((0,) * (2 + len(tail))))
    pairwise = kind != "vector"
    combine = partial(_column_combine, pairwise=pairwise)
    return da.reduction(parts, chunk=_identity, combine=combine, aggregate=combine, axis=0,
                        keepdims=False, concatenate=True, dtype=_F64,
                        meta=np.empty((0,) * (1 + len(tail))))


def _column_combine(p: FloatArray, axis: Any = None, keepdims: bool = True,
                    pairwise: bool = False) -> FloatArray:
    merged = _merge_columns(p, pairwise)
    return merged if keepdims else merged[0]


def column_mean(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Column means of a tall 2-D Dask array, merged from per-chunk means.

    Parameters
    ----------
    x : dask.array.Array or array-like
        2-D: rows are observations, columns variables.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``mean_axis_np(x, 0)``; "omit": as ``mean_axis_np(x, 0, True)``
        (NaN left out, NaN for a column without values); "raise": ValueError at compute
        time on NaN.

    Returns
    -------
    dask.array.Array
        Shape (p,).

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 2-D.

    Notes
    -----
    Columns are rechunked to one chunk. Within about 1e-12 relative of the in-memory
    result.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.arange(12.0).reshape(6, 2), chunks=(2, 2))
    >>> qd.column_mean(x).compute()
    array([5., 6.])
    """
    res = _column_stats(x, "vector", nan_policy)
    return da.map_blocks(_column_mean_final, res, drop_axis=0, chunks=(res.chunks[1],),
                         dtype=_F64, meta=np.empty((0,)))


def _column_mean_final(part: FloatArray) -> FloatArray:
    counts, means, _ = part
    return np.where(counts > 0, means, np.nan)


def column_var(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Column sample variances (divisor n - 1) of a tall 2-D Dask array.

    Parameters
    ----------
    x : dask.array.Array or array-like
        2-D.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``var_np`` of each column; "omit": as ``var_skipna_np`` of each
        column; "raise": ValueError at compute time on NaN.

    Returns
    -------
    dask.array.Array
        Shape (p,); NaN for a column with fewer than 2 values.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 2-D.

    Notes
    -----
    Per-chunk centred sums of squares merged pairwise: within about 1e-12 relative.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.arange(12.0).reshape(6, 2), chunks=(2, 2))
    >>> qd.column_var(x).compute()
    array([14., 14.])
    """
    res = _column_stats(x, "vector", nan_policy)
    return da.map_blocks(_column_var_final, res, drop_axis=0, chunks=(res.chunks[1],),
                         dtype=_F64, meta=np.empty((0,)))


def _column_var_final(part: FloatArray) -> FloatArray:
    counts, _, m2 = part
    return np.where(counts >= 2, m2 / np.where(counts >= 2, counts - 1.0, 1.0), np.nan)


def _cov_final(part: FloatArray, n_rows: int, skipna: bool) -> FloatArray:
    counts, _, cross = part
    p = cross.shape[0]
    if skipna:
        if n_rows < 2:
            return np.zeros((p, p))
        ok = counts >= 2
        return np.where(ok, cross / np.where(ok, counts - 1.0, 1.0), np.nan)
    if n_rows < 2:
        return np.full((p, p), np.nan)
    out: FloatArray = cross / float(n_rows - 1)
    return out


def _corr_from_cov(cov: FloatArray) -> FloatArray:
    """Correlations from a covariance matrix: NaN for a column whose variance is not a
    positive finite number (its diagonal too), clamped to [-1, 1]."""
    d = np.diagonal(cov)
    usable = (d > 0) & np.isfinite(d)
    sd = np.where(usable, np.sqrt(np.where(usable, d, 1.0)), np.nan)
    q = sd[:, None] * sd[None, :]
    good = (q != 0) & ~np.isnan(q)
    with np.errstate(invalid="ignore", divide="ignore"):
        r = np.where(good, cov / np.where(good, q, 1.0), np.nan)
    r = np.minimum(1.0, np.maximum(-1.0, r))  # NaN passes through both
    np.fill_diagonal(r, np.where(np.isnan(sd), np.nan, 1.0))
    return r


def _corr_final(part: FloatArray, n_rows: int, skipna: bool) -> FloatArray:
    p = part.shape[-1]
    if n_rows < 2:
        return np.zeros((p, p))
    return _corr_from_cov(_cov_final(part, n_rows, skipna))


def _matrix(x: ArrayLike, nan_policy: str, final: Callable[..., FloatArray]) -> Any:
    xd = _as_dask(x, "x", (2,))
    res = _column_stats(xd, "matrix", nan_policy)
    p = xd.shape[1]
    return da.map_blocks(final, res, n_rows=xd.shape[0], skipna=nan_policy == "omit",
                         drop_axis=0, chunks=((p,), (p,)), dtype=_F64, meta=np.empty((0, 0)))


def cov_matrix(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Sample covariance matrix (divisor n - 1) of the columns of a tall 2-D Dask array.

    Parameters
    ----------
    x : dask.array.Array or array-like
        2-D: n rows (observations) by p columns (variables).
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``cov_matrix_np`` (a NaN in a column makes its row and column of
        the result NaN; fewer than 2 rows give a NaN matrix). "omit": as
        ``cov_matrix_skipna_np``: each pair over the rows where both values are finite
        (NaN and infinities dropped), NaN for a pair with fewer than 2 such rows, a zero
        matrix for fewer than 2 rows. "raise": ValueError at compute time on NaN.

    Returns
    -------
    dask.array.Array
        Shape (p, p), one chunk, exactly symmetric.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 2-D.

    Notes
    -----
    Columns are rechunked to one chunk (every chunk must hold whole rows). Each chunk gives
    its row count, column means (``mean_axis_np``) and centred cross-products
    (``cov_matrix_bias_np``); with "omit" and a chunk holding non-finite values, pair counts
    and pair means come from ``xtx_matrix_np`` of the zero-filled values beside their
    validity indicators and the cross-products from ``cov_matrix_skipna_np`` (about five
    chunk sizes of worker memory). Partials merge pairwise in a tree reduction: within
    about 1e-12 relative of the in-memory result (relative to sqrt(var_a * var_b)).

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([[1.0, 2], [2, 4], [3, 7], [4, 8]]), chunks=(2, 1))
    >>> qd.cov_matrix(x).compute()
    array([[1.66666667, 3.5       ],
           [3.5       , 7.58333333]])
    """
    return _matrix(x, check_nan_policy(nan_policy), _cov_final)


def corr_matrix(x: ArrayLike, nan_policy: NanPolicy = "propagate") -> Any:
    """Pearson correlation matrix of the columns of a tall 2-D Dask array.

    Parameters
    ----------
    x : dask.array.Array or array-like
        2-D.
    nan_policy : {"propagate", "omit", "raise"}
        "propagate": as ``corr_matrix_np``; "omit": as ``corr_matrix_skipna_np`` (from the
        pairwise-complete covariances); "raise": ValueError at compute time on NaN.

    Returns
    -------
    dask.array.Array
        Shape (p, p): clamped to [-1, 1]; a column without a positive finite variance
        has NaN in its row and column, diagonal included; fewer than 2 rows give zeros.

    Raises
    ------
    ValueError
        `nan_policy` is unknown, or `x` is not 2-D.

    Notes
    -----
    The covariance of :func:`cov_matrix` divided by the standard deviations: within about
    1e-12 of the in-memory result.

    Examples
    --------
    >>> import numpy as np, dask.array as da
    >>> import quarnel.dask as qd
    >>> x = da.from_array(np.array([[1.0, 2], [2, 4], [3, 7], [4, 8]]), chunks=(2, 2))
    >>> np.round(qd.corr_matrix(x).compute(), 4)
    array([[1.    , 0.9845],
           [0.9845, 1.    ]])
    """
    return _matrix(x, check_nan_policy(nan_policy), _corr_final)
