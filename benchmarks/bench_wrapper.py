"""What the quarnel package costs on top of the kernel call it wraps.

Here "ours" is the quarnel call and the "peer" is the raw quarnel_ext call on the same
contiguous float64 data, so the ratio (raw time / quarnel time) is at most 1. On 8-value
arrays the budget is absolute: the note gives quarnel's extra time per call in ns (target
at most 1000 ns), measured again there, both calls interleaved. A pandas Series of 1e6
values through quarnel (conversion, padding to the input's length, a Series back on the
same index) may take at most twice the raw call on the NumPy array (target ratio 0.5).
"""
from __future__ import annotations

import time
from typing import Callable

import numpy as np

from .harness import Case

SECTION = "quarnel wrapper overhead (peer = the raw quarnel_ext call)"

OVERHEAD_TARGET_NS = 1000.0


class Overhead(str):
    """A case note that, when printed (after the runner's timings), measures quarnel's extra
    time per call over the raw call: batches of both interleaved, best of each."""

    def __new__(cls, ours: Callable[[], object], raw: Callable[[], object], budget: float) -> "Overhead":
        note = super().__new__(cls, "overhead")
        note.ours, note.raw, note.budget = ours, raw, budget
        return note

    def __format__(self, spec: str) -> str:
        number, best_ours, best_raw = 2000, float("inf"), float("inf")
        deadline = time.perf_counter() + self.budget
        while time.perf_counter() < deadline:
            for fn, which in ((self.ours, "ours"), (self.raw, "raw")):
                t0 = time.perf_counter()
                for _ in range(number):
                    fn()
                per_call = (time.perf_counter() - t0) / number
                if which == "ours":
                    best_ours = min(best_ours, per_call)
                else:
                    best_raw = min(best_raw, per_call)
        extra = (best_ours - best_raw) * 1e9
        verdict = "ok" if extra <= OVERHEAD_TARGET_NS else "OVER TARGET"
        return format(f"+{extra:.0f} ns per call (target <= {OVERHEAD_TARGET_NS:.0f} ns) {verdict}", spec)


def cases(quick):
    import quarnel_ext as ext

    import quarnel as qn

    rng = np.random.default_rng(0)
    tiny = rng.normal(size=8)
    budget = 0.2 if quick else 0.6
    small = [  # quarnel name, its call, the raw name, the raw call it wraps
        ("mean", lambda f: f(tiny), "mean_np", lambda: ext.mean_np(tiny)),
        ("median", lambda f: f(tiny), "median_np", lambda: ext.median_np(tiny)),
        ("ttest_1samp", lambda f: f(tiny, 0.0), "t_test_1samp_np", lambda: ext.t_test_1samp_np(tiny, 0.0)),
        ("norm_cdf", lambda f: f(tiny), "norm_cdf", lambda: ext.norm_cdf(tiny)),
        ("rolling_mean", lambda f: f(tiny, 3), "rolling_mean_np", lambda: ext.rolling_mean_np(tiny, 3)),
        ("zscore", lambda f: f(tiny), "zscore_np", lambda: ext.zscore_np(tiny)),
    ]
    for name, call, raw_name, raw in small:
        f = getattr(qn, name, None)
        if f is None:
            print(f"quarnel.{name} does not exist: skipped")
            continue
        ours = (lambda f=f, call=call: call(f))
        yield Case(f"quarnel.{name} n=8", ours, f"quarnel_ext.{raw_name}", raw, note=Overhead(ours, raw, budget))

    try:
        import pandas as pd
    except ImportError:
        print("pandas is not installed: the Series round trips are skipped")
        return
    n = 100_000 if quick else 1_000_000
    values = rng.normal(size=n)
    series = pd.Series(values, index=pd.date_range("2020-01-01", periods=n, freq="min"))
    big = [
        ("rolling_mean", lambda f: f(series, 20), "rolling_mean_np", lambda: ext.rolling_mean_np(values, 20)),
        ("zscore", lambda f: f(series), "zscore_np", lambda: ext.zscore_np(values)),
    ]
    for name, call, raw_name, raw in big:
        f = getattr(qn, name, None)
        if f is None:
            print(f"quarnel.{name} does not exist: skipped")
            continue
        yield Case(f"quarnel.{name} Series n={n:.0e}", lambda f=f, call=call: call(f),
                   f"quarnel_ext.{raw_name} ndarray", raw, note="Series in, Series out", target=0.5)
