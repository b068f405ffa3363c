"""Reliability of the module as a whole: no leaks on success and error paths, the same results
from several Python threads, working pools after fork(), and the QUARNEL_NUM_THREADS values
the README describes.
"""
import ctypes
import gc
import os
import pathlib
import subprocess
import sys
import textwrap
import threading
import time
import tracemalloc

import numpy as np
import pytest

import quarnel_ext as q

ROOT = pathlib.Path(__file__).resolve().parents[1]
# Under tools/sanitize (ASan build).
SANITIZED = os.environ.get("QUARNEL_SANITIZED") == "1"


# ---------------------------------------------------------------- leaks
#
# One mechanism for every case: call the function many times and compare, before and after,
# the reference counts of everything passed in (a leaked or stolen reference moves them by the
# number of calls), the memory the interpreter's allocators and NumPy hold (tracemalloc: a
# leaked result object or array), and the bytes in use on the C heap (a leaked C++ buffer,
# which tracemalloc does not see).

class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
        "keepcost")]


def _malloc_bytes():
    """Bytes malloc has handed out and not had back (glibc's mallinfo2, over every arena).
    Unlike the resident size, it grows when a leak fills memory freed earlier in the process."""
    info = _mallinfo2()
    return info.uordblks + info.hblkhd


def _resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


try:
    _mallinfo2 = ctypes.CDLL(None).mallinfo2
    _mallinfo2.restype = _MallInfo2
    _heap_bytes = _malloc_bytes
except AttributeError:            # not glibc 2.33 or newer
    _heap_bytes = _resident_bytes


def _watched(args, kwargs):
    objs = list(args) + list(kwargs.values())
    for o in list(objs):
        if isinstance(o, (list, tuple)):
            objs.extend(o)
    return objs


def _calls(fn, args, kwargs, error):
    if error is None:
        def call():
            fn(*args, **kwargs)
    else:
        def call():
            try:
                fn(*args, **kwargs)
            except error:
                return
            raise AssertionError(f"{fn.__name__} did not raise {error.__name__}")
    return call


def _run(call, max_calls, seconds):
    n, deadline = 0, time.perf_counter() + seconds
    while n < max_calls and (n % 64 or time.perf_counter() < deadline):
        call()
        n += 1
    return n


def _median_growth(call, measure, max_calls, seconds):
    """Growth of measure() over each of three runs of calls: the median of the three, and the
    fewest calls a run made. A leak grows every run; an allocator taking one more arena, or a
    cache filled once, grows one."""
    runs = []
    for _ in range(3):
        gc.collect()
        before = measure()
        n = _run(call, max_calls, seconds)
        gc.collect()
        runs.append((measure() - before, n))
    return sorted(g for g, _ in runs)[1], min(n for _, n in runs)


def assert_no_leak(fn, args, kwargs=None, error=None, *, max_calls=15_000, seconds=0.25):
    kwargs = kwargs or {}
    call = _calls(fn, args, kwargs, error)
    for _ in range(100):   # caches, free lists and the pool settle first
        call()
    watched = _watched(args, kwargs)
    gc.collect()
    refs = [sys.getrefcount(o) for o in watched]
    if SANITIZED:
        # ASan's quarantine keeps freed memory on purpose and a collection takes seconds: the
        # paths run instrumented, and only the reference counts are compared.
        for _ in range(300):
            call()
        ref_growth = [sys.getrefcount(o) - r for o, r in zip(watched, refs)]
        assert all(abs(g) <= 50 for g in ref_growth), f"reference counts moved by {ref_growth}"
        return
    heap_growth, n = _median_growth(call, _heap_bytes, max_calls, seconds)
    tracemalloc.start()
    try:
        _run(call, 20, 1.0)
        traced_growth, m = _median_growth(call, lambda: tracemalloc.get_traced_memory()[0],
                                          max(max_calls // 8, 100), seconds / 2)
    finally:
        tracemalloc.stop()
    gc.collect()
    ref_growth = [sys.getrefcount(o) - r for o, r in zip(watched, refs)]

    # A leaked reference moves a count by the number of calls (hundreds at least; shared
    # objects such as small ints move a little with other code). A leaked Python object or
    # array costs at least 16 bytes a call; a clean run holds a few dozen more bytes at most.
    assert all(abs(g) <= 50 for g in ref_growth), f"reference counts moved by {ref_growth}"
    assert traced_growth < 1024 + 2 * m, f"{traced_growth} more bytes held after {m} calls"
    assert heap_growth < 16384 + 4 * n, f"the C heap grew by {heap_growth} bytes over {n} calls"


def _data():
    r = np.random.default_rng(5)
    x = r.normal(size=200)
    y = 0.5 * x + r.normal(size=200)
    z = r.normal(1.0, 2.0, size=150)
    walk = np.cumsum(r.normal(size=300))
    m = r.normal(size=(60, 8))
    table = np.array([[12.0, 5.0, 9.0], [7.0, 11.0, 4.0]])
    return x, y, z, walk, m, table


X, Y, Z, WALK, M, TABLE = _data()
X2D = X.reshape(20, 10)
F32 = X.astype(np.float32)
ROBUST = q.RobustStats(location="huber", scale="qn")


class RaisesOnIndex:
    def __index__(self):
        raise ZeroDivisionError("from __index__")


# (family, function, args, kwargs, exception the call raises or None)
LEAK_CASES = [
    ("descriptive", q.mean_np, (X,), {}, None),
    ("descriptive", q.mean_np, (X2D,), {}, TypeError),
    ("descriptive", q.mean_np, (X,), {"bogus": 1}, TypeError),
    ("descriptive", q.percentile_np, (X, 37.5), {}, None),
    ("descriptive", q.percentile_np, (X, "half"), {}, TypeError),
    ("descriptive", q.welford_np, (X,), {}, None),
    ("descriptive", q.mean_axis_np, (M, 0), {"skipna": True}, None),
    ("descriptive", q.mean_axis_np, (M, 2), {}, ValueError),
    ("robust", q.huber_location_np, (X, 1.345, 50), {}, None),
    ("robust", q.huber_location_np, (X, 1.345, RaisesOnIndex()), {}, ZeroDivisionError),
    ("robust", q.qn_scale_np, (X,), {}, None),
    ("robust", q.robust_fit, (X,), {"location": "huber"}, None),
    ("robust", q.robust_score, (X,), {"location": "mean", "scale": "nonsense"}, ValueError),
    ("transforms", q.winsorize_np, (X, 0.05, 0.95), {}, None),
    ("transforms", q.winsorize_np, (F32, 0.05, 0.95), {}, TypeError),
    ("transforms", q.quantile_bins_np, (X, 10), {}, None),
    ("transforms", q.quantile_bins_np, (X, 0), {}, ValueError),
    ("transforms", q.iqr_outliers_np, (X,), {"k": 3.0}, None),
    ("transforms", q.pad_nan_np, (1000,), {}, None),
    ("transforms", q.pad_nan_np, (2**62,), {}, MemoryError),
    ("matrix", q.cov_matrix_np, (M,), {}, None),
    ("matrix", q.cov_matrix_np, (X,), {}, TypeError),
    ("matrix", q.corr_matrix_skipna_np, (M.T,), {}, None),
    ("matrix", q.corr_np, (X, Y), {}, None),
    ("matrix", q.corr_np, (X, Z), {}, ValueError),
    ("rolling", q.rolling_mean_np, (X, 20), {}, None),
    ("rolling", q.rolling_mean_np, (X, 0), {}, ValueError),
    ("rolling", q.rolling_multi_np, (X, 20), {"stats": ["mean", "std", "max"]}, None),
    ("rolling", q.rolling_multi_np, (X, 20), {"stats": ["mean", "bogus"]}, ValueError),
    ("rolling", q.rolling_std_axis0_np, (M, 5), {}, None),
    ("rolling", q.rolling_std_axis0_np, (np.asfortranarray(M), 5), {}, ValueError),
    ("rolling", q.rolling_median, (X, 15), {}, None),
    ("rolling", q.rolling_corr_skipna, (X, Y, 30), {}, None),
    ("distributions", q.norm_cdf, (X,), {"mu": 1.0, "sigma": 2.0}, None),
    ("distributions", q.norm_ppf, (np.linspace(0.0, 1.0, 101),), {}, None),
    ("distributions", q.norm_pdf, (X,), {"sigma": -1.0}, ValueError),
    ("distributions", q.exp_logsf, (X,), {"lam": "fast"}, TypeError),
    ("distributions", q.kde_gaussian_np, (X, 50), {}, None),
    ("tests", q.t_test_2samp_np, (X, Z, False), {"alternative": "less"}, None),
    ("tests", q.t_test_2samp_np, (X, Z, False), {"alternative": "sideways"}, ValueError),
    ("tests", q.f_test_oneway_np, ([X, Y, Z],), {}, None),
    ("tests", q.f_test_oneway_np, ([X, Y, "z"],), {}, TypeError),
    ("tests", q.ks_1samp_np, (X, "norm", (0.0, 1.0)), {}, None),
    ("tests", q.ks_1samp_np, (X, "norm", (0.0,)), {}, ValueError),
    ("tests", q.chi2_independence_np, (TABLE,), {}, None),
    ("tests", q.p_adjust_np, (np.linspace(0.001, 0.9, 40),), {"method": "holm"}, None),
    ("resampling", q.bootstrap_ci, (X,), {"stat": "median", "n_resamples": 200, "random_state": 1}, None),
    ("resampling", q.bootstrap_ci, (X,), {"stat": "mode", "random_state": 1}, ValueError),
    ("resampling", q.permutation_mean_diff_test, (X, Z), {"n_permutations": 200, "random_state": 2}, None),
    ("resampling", q.stationary_bootstrap_mean_ci, (X, 5), {"n_resamples": 100, "random_state": 3}, None),
    ("resampling", q.jackknife_mean_ci, (X,), {}, None),
    ("timeseries", q.adf_test, (WALK,), {}, None),
    ("timeseries", q.adf_test, (WALK,), {"regression": "quadratic"}, ValueError),
    ("timeseries", q.acf_with_ci, (WALK,), {"nlags": 20}, None),
    ("timeseries", q.welch_psd, (WALK,), {"nperseg": 64}, None),
    ("timeseries", q.welch_psd, (WALK,), {"nperseg": -3}, OverflowError),
    ("timeseries", q.bg_test, (X,), {"max_lag": 3, "exog": M[:, :2].repeat(4, axis=0)[:200]}, None),
    ("timeseries", q.rolling_autocorr_multi, (X, [1, 2, 5]), {}, None),
    ("RobustStats", q.RobustStats, (), {"location": "huber", "c": 1.5}, None),
    ("RobustStats", q.RobustStats, (), {"location": "mode"}, ValueError),
    ("RobustStats", ROBUST.fit, (X,), {}, None),
    ("RobustStats", ROBUST.score, (X,), {}, None),
    ("RobustStats", ROBUST.score, (X2D,), {}, TypeError),
]


@pytest.mark.parametrize(
    "family, fn, args, kwargs, error", LEAK_CASES,
    ids=[f"{c[0]}-{c[1].__name__}-{'ok' if c[4] is None else c[4].__name__}-{i}" for i, c in enumerate(LEAK_CASES)])
def test_no_leak(family, fn, args, kwargs, error):
    assert_no_leak(fn, args, kwargs, error)


@pytest.mark.skipif(SANITIZED, reason="only reference counts are compared under ASan")
def test_leak_check_sees_a_leak():
    kept = []

    def leaky_reference(x):      # keeps a reference to its argument each call
        kept.append(x)
        return q.mean_np(x)

    def leaky_object(x):         # keeps a small new object each call
        kept.append(q.rolling_mean_np(x, 199))

    for leaky, message in [(leaky_reference, "reference counts"), (leaky_object, "more bytes held")]:
        with pytest.raises(AssertionError, match=message):
            assert_no_leak(leaky, (X,), max_calls=1_000, seconds=0.1)
        kept.clear()


@pytest.mark.skipif(SANITIZED, reason="only reference counts are compared under ASan")
def test_leak_check_sees_a_leaked_buffer():
    import ctypes
    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.malloc.argtypes = [ctypes.c_size_t]

    def leaky_buffer(x):         # C memory, never freed: only the C heap shows it
        libc.malloc(24)
        return q.mean_np(x)

    with pytest.raises(AssertionError, match="C heap grew"):
        assert_no_leak(leaky_buffer, (X,))


# ---------------------------------------------------------------- Python threads

def _pooled_results(seed):
    """Results of functions that run on the worker pool, as bytes."""
    r = np.random.default_rng(seed)
    m = r.normal(size=(300, 40))
    x, y = r.normal(size=500), r.normal(size=400)
    parts = [
        q.cov_matrix_np(m), q.corr_matrix_skipna_np(m), q.xtx_matrix_np(m),
        np.array(q.bootstrap_ci(x, n_resamples=2000, random_state=seed)),
        np.array(q.bootstrap_bca_ci(x, stat="median", n_resamples=500, random_state=seed)),
        np.array(q.permutation_mean_diff_test(x, y, n_permutations=2000, random_state=seed)),
        np.array(q.permutation_corr_test(x[:400], y, n_permutations=2000, random_state=seed)),
    ]
    return b"".join(np.ascontiguousarray(p, dtype=np.float64).tobytes() for p in parts)


def test_threads_give_the_sequential_results():
    seeds = list(range(8))
    want = {s: _pooled_results(s) for s in seeds}
    got, errors = {}, []
    start = threading.Barrier(4)
    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)       # interleave the threads as finely as the interpreter allows

    def worker(k):
        try:
            start.wait()
            for rnd in range(3):
                for s in seeds[k::4] + seeds[(k + 1) % 4::4]:
                    got.setdefault((k, s, rnd), _pooled_results(s))
        except BaseException as e:    # reported by the main thread
            errors.append(e)

    try:
        threads = [threading.Thread(target=worker, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(300)
        assert not any(t.is_alive() for t in threads), "a thread hangs"
    finally:
        sys.setswitchinterval(old)
    assert not errors, errors
    assert len(got) == 4 * 3 * 4
    bad = sorted(key for key, value in got.items() if value != want[key[1]])
    assert not bad, f"results differ from the sequential ones for (thread, seed, round) {bad}"


# ---------------------------------------------------------------- processes
#
# Each in a fresh interpreter: the pool's size is fixed when it starts.

def run_python(code, timeout=240, **env):
    full = dict(os.environ)
    full.pop("QUARNEL_NUM_THREADS", None)
    full.pop("QUARNEL_SIMD", None)
    full["OPENBLAS_NUM_THREADS"] = "1"   # keep NumPy's own threads out of the thread counts
    full["OMP_NUM_THREADS"] = "1"
    full.update(env)
    proc = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code)], env=full, capture_output=True,
                          text=True, timeout=timeout)
    assert proc.returncode == 0, f"exit status {proc.returncode}\n{proc.stdout}\n{proc.stderr}"
    return proc.stdout


PRELUDE = f"""
import hashlib, os, sys, threading, time
sys.path[:0] = {[str(ROOT / "tests")]!r}
import numpy as np
import quarnel_ext as q
from test_reliability import _pooled_results

def digest(seed):
    return hashlib.sha256(_pooled_results(seed)).hexdigest()

def tasks():
    return len(os.listdir("/proc/self/task"))

def wait_child(pid, limit=120):
    deadline = time.monotonic() + limit
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
            return "hangs"
        time.sleep(0.005)
"""


def test_fork_while_another_thread_keeps_the_pool_busy():
    # A thread runs pooled calls back to back; the main thread forks between two of them (the
    # calling thread keeps the interpreter lock during a call), often while the workers are
    # still winding down from the last job. Each child must have a pool of its own that works.
    out = run_python("""
        want = digest(1)
        m = np.random.default_rng(2).normal(size=(400, 120))
        busy_want = q.cov_matrix_np(m).tobytes()
        stop = threading.Event()
        busy_errors = []

        def busy():
            while not stop.is_set():
                if q.cov_matrix_np(m).tobytes() != busy_want:
                    busy_errors.append("busy thread: results changed")

        sys.setswitchinterval(1e-5)
        t = threading.Thread(target=busy)
        t.start()
        time.sleep(0.05)
        statuses = []
        for round in range(6):
            pid = os.fork()
            if pid == 0:
                ok = digest(1) == want
                # The child's pool runs on threads of its own (the parent's busy thread is gone).
                ok = ok and tasks() == int(os.environ["QUARNEL_NUM_THREADS"])
                os._exit(0 if ok else 1)
            statuses.append(wait_child(pid))
        stop.set()
        t.join(120)
        print(statuses, busy_errors, t.is_alive())
        """, QUARNEL_NUM_THREADS="3")
    assert out.strip() == "[0, 0, 0, 0, 0, 0] [] False"


def test_fork_from_a_thread_and_pool_started_by_a_finished_thread():
    out = run_python("""
        want = digest(4)
        # The pool starts on a thread that then ends; its workers serve the main thread.
        t = threading.Thread(target=digest, args=(4,))
        t.start(); t.join()
        assert digest(4) == want

        # fork() from a thread other than the main one: in the child that thread is alone.
        result = []
        def forker():
            pid = os.fork()
            if pid == 0:
                os._exit(0 if digest(4) == want and tasks() == 3 else 1)
            result.append(wait_child(pid))
        t = threading.Thread(target=forker)
        t.start(); t.join()
        print(result, digest(4) == want)
        """, QUARNEL_NUM_THREADS="3")
    assert out.strip() == "[0] True"


def test_signal_handlers_during_a_pooled_call():
    # Long resampling calls run on the pool in slices and let Python signal handlers run
    # between two slices. A handler that forks gets a child with a working pool of its own; a
    # handler that raises abandons the call, and the next calls give the same results.
    out = run_python("""
        import signal
        want = digest(1)
        x = np.random.default_rng(9).normal(size=2000)
        kwargs = dict(stat="median", n_resamples=100_000, random_state=3)
        whole = q.bootstrap_ci(x, **kwargs)   # a dozen slices

        inside, statuses = [False], []
        def fork_in_handler(signum, frame):
            if not inside[0] or len(statuses) == 3:
                return
            signal.setitimer(signal.ITIMER_REAL, 0)    # no second handler while this one waits
            pid = os.fork()
            if pid == 0:
                os._exit(0 if digest(1) == want and tasks() == 3 else 1)
            statuses.append(wait_child(pid))
            signal.setitimer(signal.ITIMER_REAL, 0.002, 0.002)

        signal.signal(signal.SIGALRM, fork_in_handler)
        signal.setitimer(signal.ITIMER_REAL, 0.002, 0.002)
        inside[0] = True
        forked = q.bootstrap_ci(x, **kwargs)
        inside[0] = False
        signal.setitimer(signal.ITIMER_REAL, 0)

        class Stop(Exception):
            pass
        armed, returned = [True], [False]
        def raise_in_handler(signum, frame):
            if armed[0]:      # a signal still pending after the call must not raise
                raise Stop
        signal.signal(signal.SIGALRM, raise_in_handler)
        signal.setitimer(signal.ITIMER_REAL, 0.002, 0.002)
        try:
            try:
                q.bootstrap_ci(x, **kwargs)
                returned[0] = True
            finally:
                armed[0] = False
        except Stop:
            pass
        signal.setitimer(signal.ITIMER_REAL, 0)
        stopped = not returned[0]
        print(forked == whole, len(statuses) > 0, statuses.count(0) == len(statuses), stopped,
              q.bootstrap_ci(x, **kwargs) == whole, digest(1) == want)
        """, QUARNEL_NUM_THREADS="3")
    assert out.split() == ["True"] * 6, out


# ---------------------------------------------------------------- QUARNEL_NUM_THREADS
#
# tests/test_pool.py counts the threads for "1", "3", " 2\n", "300", unset, "", "0", "-2",
# "two" and "2.5". Here: the other spellings the README's rule decides, and the results, which
# must be the single-thread ones whatever the value.

NUM_THREADS_RUN = """
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})   # automatic: one thread here
    start = tasks()
    d = digest(7)
    print(tasks() - start, d)
"""


@pytest.fixture(scope="module")
def single_thread_digest():
    workers, d = run_python(NUM_THREADS_RUN, QUARNEL_NUM_THREADS="1").split()
    assert workers == "0"
    return d


@pytest.mark.parametrize("value, workers", [
    (" 2 ", 1), ("\t2\t", 1), ("0002", 1),                       # blanks around, leading zeros
    ("100000", 255), ("99999999999999999999999999", 255),        # capped at 256 threads
    ("0", 0), ("abc", 0), ("-1", 0), ("", 0), ("+2", 0), ("2 3", 0), ("0x4", 0), ("2e1", 0),
])
def test_thread_count_values(value, workers, single_thread_digest):
    started, d = run_python(NUM_THREADS_RUN, QUARNEL_NUM_THREADS=value).split()
    assert int(started) == workers
    assert d == single_thread_digest
