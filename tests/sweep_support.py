"""Signature-driven sweep of quarnel_ext: case generation and the child-process runner.

Every public name of the module (each function, and RobustStats with its methods) is called
with arguments built from its text signature, so a function added later is swept without
edits. A case is plain Python source (setup statements and a call expression), so the case
that fails is also its own reproducer. Cases run in a persistent child interpreter started
from sys.executable (it inherits the environment, LD_PRELOAD included) that checks every
call and is restarted after a crash or a hang.

The kind of each parameter (1-D, 2-D or N-d float64 array, sequence of arrays, float, int,
bool, option word, list of words or numbers) is guessed from its name and default, then
confirmed by probe calls, which also find the option words it accepts among the quoted words
of the docstrings. Most calls are plausible (the right kind for every parameter, data with
the odd NaN, infinity or subnormal), so the bodies are reached; a quarter are hostile (wrong
types, layouts and dtypes, huge counts, raising or array-changing __index__/__float__/__bool__,
calls that match no signature).

What a call must do:
- return an ndarray, float, int, bool, str, None, RobustStats, or a tuple, list or dict of
  those; or raise TypeError, ValueError, OverflowError or MemoryError with a message (or the
  exception a hostile argument raised itself);
- leave its input arrays as they were, and return arrays that own fresh memory;
- give bit-identical results when repeated;
- give the result of a plain aligned array for a read-only or misaligned one;
- when a later argument's __index__/__float__/__bool__ changed an earlier array in place,
  either raise or return what the array before or after the change gives;
- finish within CALL_TIMEOUT seconds, without crashing or a sanitizer report.

Used by tests/test_sweep.py (bounded, derandomised) and tools/sweep (as long as asked).
"""
from __future__ import annotations

import ast
import math
import os
import pickle
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

CALL_TIMEOUT = 10.0
MEMORY_LIMIT = 8 << 30
NO_RLIMIT_ENV = "QUARNEL_SWEEP_NO_RLIMIT"
PRELUDE = "import numpy as np, quarnel_ext as q; from numpy import nan, inf"
ALLOWED_ERRORS = ("TypeError", "ValueError", "OverflowError", "MemoryError")
# A call slower than this is not repeated or cross-checked (keeps long bootstraps affordable).
RECHECK_BELOW = 0.5
SANITIZER_MARKERS = (b"ERROR: AddressSanitizer", b"runtime error:", b"ERROR: LeakSanitizer",
                     b"UndefinedBehaviorSanitizer", b"WARNING: ThreadSanitizer")


# --------------------------------------------------------------------------------------
# Entries: what the module exports, read from the text signatures
# --------------------------------------------------------------------------------------

class _Required:
    def __repr__(self):
        return "<required>"


REQUIRED = _Required()


@dataclass(frozen=True)
class Param:
    name: str
    default: object = REQUIRED
    keyword_only: bool = False

    @property
    def required(self):
        return self.default is REQUIRED


@dataclass(frozen=True)
class Entry:
    name: str            # "mean_np", "RobustStats", "RobustStats.fit"
    kind: str            # "function", "class" or "method"
    params: tuple | None  # None: the callable has no text signature
    doc: str = ""
    owner: str = ""      # the class of a method


def parse_text_signature(text):
    """'(a, k=None, *, flag=True)' or '($self, x)' -> tuple of Param (self dropped)."""
    text = re.sub(r"^\(\s*\$\w+\s*,?\s*", "(", text.strip())
    fn = ast.parse(f"def f{text}: pass").body[0]
    a = fn.args
    positional = a.posonlyargs + a.args
    defaults = [REQUIRED] * (len(positional) - len(a.defaults)) + [ast.literal_eval(d) for d in a.defaults]
    params = [Param(p.arg, d) for p, d in zip(positional, defaults)]
    params += [Param(p.arg, REQUIRED if d is None else ast.literal_eval(d), True)
               for p, d in zip(a.kwonlyargs, a.kw_defaults)]
    return tuple(params)


def _signature_of(obj):
    text = getattr(obj, "__text_signature__", None)
    return None if text is None else parse_text_signature(text)


def discover(module=None):
    """One Entry per public function, per public class and per public method of a class."""
    if module is None:
        import quarnel_ext as module
    entries = []
    for name in module.__all__:
        obj = getattr(module, name)
        if isinstance(obj, type):
            entries.append(Entry(name, "class", _signature_of(obj), obj.__doc__ or ""))
            for attr, member in vars(obj).items():
                if attr.startswith("_") or not callable(member):
                    continue
                entries.append(Entry(f"{name}.{attr}", "method", _signature_of(member),
                                     member.__doc__ or "", owner=name))
        else:
            entries.append(Entry(name, "function", _signature_of(obj), obj.__doc__ or ""))
    return entries


def vocabulary(entries):
    """Option words: quoted words of the docstrings, string defaults, and a fixed list."""
    words = set(FIXED_WORDS)
    for e in entries:
        words.update(re.findall(r"""['"]([A-Za-z][A-Za-z0-9_\-]{0,23})['"]""", e.doc))
        for p in e.params or ():
            if isinstance(p.default, str):
                words.add(p.default)
    return sorted(words)


FIXED_WORDS = (
    "two-sided", "two_sided", "less", "greater", "mean", "median", "std", "var", "sum", "min", "max",
    "count", "skew", "kurt", "huber", "mad", "iqr", "qn", "trimmed_mean", "c", "ct", "ctt", "n", "nc",
    "norm", "normal", "expon", "uniform", "propagate", "ignore", "require_min_periods", "omit",
    "trailing", "centered", "center", "pearson", "spearman", "kendall", "bh", "by", "holm",
    "bonferroni", "fdr_bh", "benjamini-hochberg", "hochberg", "sidak", "linear", "nearest",
)

# --------------------------------------------------------------------------------------
# Argument kinds, guessed from parameter names and defaults, then confirmed by probing
# --------------------------------------------------------------------------------------

KINDS = ("vec", "mat", "nd", "seq", "fseq", "useq", "float", "int", "bool", "str", "strlist")

ARRAY_NAMES = {"x", "y", "a", "b", "data", "arr", "resid", "residuals", "pvalues", "observed",
               "expected", "x_centered", "table", "values", "sample", "series", "z", "w",
               "weights", "exog", "endog", "returns", "prices", "signal"}
SEQ_NAMES = {"groups", "samples", "arrays"}
STR_NAMES = {"alternative", "method", "stat", "statistic", "regression", "location", "scale",
             "cdf", "dist", "distribution", "kind", "nan_policy", "alignment", "mode",
             "interpolation", "window_type", "trend", "policy"}
STRLIST_NAMES = {"stats", "names", "methods", "statistics"}
BOOL_NAMES = {"pooled", "equal_var", "skipna", "sum_check", "mad_consistent", "center",
              "centered", "demean", "adjusted", "unbiased", "fft", "bias", "normalize"}
INT_NAMES = {"window", "n", "d", "period", "periods", "lag", "nlags", "axis", "ddof", "block_len",
             "nperseg", "noverlap", "points", "max_lag", "min_periods", "max_iter", "random_state",
             "seed", "k_max", "order", "maxlag", "horizon", "h", "size", "length", "step"}
FLOAT_NAMES = {"alpha", "conf", "confidence", "tol", "threshold", "k", "c", "lam", "mu", "sigma",
               "value", "popmean", "proportion_to_cut", "trim", "lower", "upper", "lower_q",
               "upper_q", "lower_percentile", "upper_percentile", "percentile", "scale_factor",
               "bandwidth", "min_height", "freq_low", "freq_high", "count", "nobs", "count1",
               "nobs1", "count2", "nobs2", "level", "q", "p", "delta", "eps", "span", "halflife",
               "loc", "rate", "low", "high"}
WORK_NAMES = {"n_resamples", "n_permutations", "n_boot", "n_bootstrap", "n_samples", "n_iter",
              "n_draws", "n_perm"}
SIGNED_NAMES = {"axis", "periods", "lag", "shift", "offset"}


def candidate_kinds(p):
    """Kinds a parameter may take, most likely first."""
    d, name = p.default, p.name
    if isinstance(d, bool):
        return ["bool"]
    if isinstance(d, str):
        return ["str"]
    if isinstance(d, float):
        return ["float", "int"]
    if isinstance(d, int):
        return ["int", "float"]
    if name in SEQ_NAMES:
        return ["seq", "vec", "mat"]
    if name in STRLIST_NAMES:
        return ["strlist", "str"]
    if name in STR_NAMES:
        return ["str", "strlist"]
    if name in BOOL_NAMES or name.startswith(("is_", "use_")) or name.endswith("_check"):
        return ["bool"]
    if name in ("params", "parameters", "args"):
        return ["fseq", "useq", "vec"]
    if name in ("lags", "lag_list"):
        return ["int", "useq", "fseq", "vec"]
    if name == "q":
        return ["float", "vec", "nd"]
    if name in ("a", "b"):
        return ["vec", "float", "mat", "nd"]
    if name in ARRAY_NAMES or name.startswith(("x_", "y_")):
        return ["vec", "mat", "nd", "seq", "float"]
    if name in INT_NAMES or name in WORK_NAMES or name.startswith("n_") or "lag" in name:
        return ["int", "float"]
    if name in FLOAT_NAMES:
        return ["float", "int"]
    return ["vec", "float", "int", "str", "bool", "mat", "seq", "strlist", "fseq"]


# Values the probe calls with, one per kind.
PROBE_SOURCES = {
    "vec": "np.random.default_rng(1).random(24)",
    "mat": "np.random.default_rng(2).random((24, 3))",
    "nd": "np.random.default_rng(3).random((2, 3, 4))",
    "seq": "[np.random.default_rng(4).random(8), np.random.default_rng(5).random(9) + 0.5, "
           "np.random.default_rng(6).random(7)]",
    "fseq": "[0.0, 1.0]",
    "useq": "[1, 2]",
    "float": "0.5",
    "int": "3",
    "bool": "True",
    "str": '"two-sided"',
    "strlist": '["mean"]',
}
NONSENSE_WORD = "zz-no-such-option"
# Arrays 1/64 of the size of the mutation targets, to time an entry on long input.
COST_SOURCES = {"vec": "np.ones(1 << 14)", "mat": "np.ones((1 << 13, 2))", "nd": "np.ones((1 << 12, 2, 2))"}


# --------------------------------------------------------------------------------------
# Cases
# --------------------------------------------------------------------------------------

@dataclass
class Case:
    entry: str
    setup: list
    call: str
    mutated: tuple = ()          # variables a hostile argument changes in place
    allowed: tuple = ()          # exception types a hostile argument raises itself
    must_raise: str = ""         # "TypeError" for a call that matches no signature
    variants: list = field(default_factory=list)  # (label, relation, setup, call)

    def source(self):
        return "; ".join([PRELUDE, *self.setup, self.call])

    def message(self):
        return {"setup": list(self.setup), "call": self.call, "mutated": list(self.mutated),
                "allowed": list(self.allowed), "must_raise": self.must_raise,
                "variants": [list(v) for v in self.variants]}


def call_source(entry, args, kwargs, ctor=""):
    parts = list(args) + [f"{k}={v}" for k, v in kwargs]
    inner = ", ".join(parts)
    if entry.kind == "method":
        cls, method = entry.name.split(".", 1)
        return f"q.{cls}({ctor}).{method}({inner})"
    return f"q.{entry.name}({inner})"


# --------------------------------------------------------------------------------------
# The child process
# --------------------------------------------------------------------------------------

def _send(fd, obj):
    data = pickle.dumps(obj, protocol=pickle.HIGHEST_PROTOCOL)
    data = struct.pack("<Q", len(data)) + data
    while data:
        n = os.write(fd, data)
        data = data[n:]


def _read_exact(fd, n):
    chunks = []
    while n:
        b = os.read(fd, n)
        if not b:
            raise EOFError
        chunks.append(b)
        n -= len(b)
    return b"".join(chunks)


def _recv(fd):
    (n,) = struct.unpack("<Q", _read_exact(fd, 8))
    return pickle.loads(_read_exact(fd, n))


def worker_main():
    """Child loop: read cases, run and check them, answer with outcomes."""
    if os.environ.get(NO_RLIMIT_ENV) != "1":
        import faulthandler
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))
        faulthandler.enable()
    out = os.dup(1)
    os.dup2(2, 1)  # stray prints go to the captured stderr, not into the protocol
    import warnings
    warnings.simplefilter("ignore")
    import numpy as np
    import quarnel_ext as q
    _send(out, ("ready", os.getpid()))
    worker = _Worker(np, q, out)
    while True:
        try:
            msg = _recv(0)
        except EOFError:
            os._exit(0)
        if msg is None:
            os._exit(0)
        _send(out, ("done", worker.run(msg)))


class _Worker:
    def __init__(self, np, q, out):
        self.np, self.q, self.out = np, q, out
        self.robust_type = getattr(q, "RobustStats", None)

    def tick(self, label):
        _send(self.out, ("tick", label))

    def namespace(self, setup):
        ns = {"np": self.np, "q": self.q, "nan": self.np.nan, "inf": self.np.inf}
        exec(compile("\n".join(setup), "<setup>", "exec"), ns)
        return ns

    def call(self, label, setup, call, extra=None, before=None):
        """Builds the namespace, runs `call` in it; `before(ns)` runs just ahead of the call."""
        ns = self.namespace(setup)
        if extra:
            exec(compile(extra, "<mutation>", "exec"), ns)
        code = compile(call, "<call>", "eval")
        taken = before(ns) if before else None
        self.tick(label)
        t0 = time.perf_counter()
        try:
            result, exc = eval(code, ns), None
        except BaseException as e:  # noqa: BLE001 - the module's InternalFailure derives from BaseException
            result, exc = None, e
        return ns, result, exc, time.perf_counter() - t0, taken

    # -- outcome checks --

    def inputs(self, ns):
        arrays, seen = [], set()

        def walk(obj, depth):
            if isinstance(obj, self.np.ndarray):
                if id(obj) not in seen:
                    seen.add(id(obj))
                    arrays.append(obj)
            elif depth < 3 and type(obj) in (list, tuple):
                for item in obj:
                    walk(item, depth + 1)
            elif depth < 3 and type(obj) is dict:
                for item in obj.values():
                    walk(item, depth + 1)
            elif depth < 3 and isinstance(obj, list):  # list subclasses: iterate as list
                for item in list.__iter__(obj):
                    walk(item, depth + 1)

        for k, v in ns.items():
            if re.fullmatch(r"[xo]\d+", k):
                walk(v, 0)
        return arrays

    def snapshot(self, arrays, skip):
        snaps = []
        for a in arrays:
            if id(a) in skip:
                continue
            try:
                data = a.tobytes()
            except Exception:  # noqa: BLE001
                data = None
            snaps.append((a, a.shape, a.dtype.str, a.strides, a.flags.writeable, data))
        return snaps

    def canon(self, r, depth=0):
        np = self.np
        t = type(r)
        if t is np.ndarray:
            body = repr(r.tolist()) if r.dtype == object else r.tobytes()
            return ("ndarray", r.dtype.str, r.shape, body)
        if t is float:
            return ("float", struct.pack("<d", r))
        if t in (int, bool, str, type(None)):
            return (t.__name__, r)
        if t in (tuple, list) and depth < 4:
            return (t.__name__, tuple(self.canon(i, depth + 1) for i in r))
        if t is dict and depth < 4:
            return ("dict", tuple((k, self.canon(v, depth + 1)) for k, v in r.items()))
        return ("other", t.__module__, t.__qualname__, repr(r))

    def canon_outcome(self, result, exc):
        if exc is not None:
            return ("raise", type(exc).__name__, str(exc))
        return ("return", self.canon(result))

    def result_problems(self, r, inputs, path="result", depth=0):
        np = self.np
        t = type(r)
        if t is np.ndarray:
            out = []
            if r.dtype.str not in ("<f8", "|b1", "|i1", "<i8"):
                out.append(f"{path} has dtype {r.dtype}")
            if not r.flags.c_contiguous or not r.flags.writeable:
                out.append(f"{path} is not a writeable C-contiguous array")
            for a in inputs:
                try:
                    shared = np.shares_memory(r, a, max_work=10**6)
                except getattr(np, "exceptions", np).TooHardError:
                    shared = np.may_share_memory(r, a)
                if shared:
                    out.append(f"{path} shares memory with an input array")
                    break
            return out
        if t in (float, int, bool, str, type(None)) or (self.robust_type is not None and t is self.robust_type):
            return []
        if t in (tuple, list, dict) and depth < 4:
            items = r.items() if t is dict else enumerate(r)
            out = []
            for k, v in items:
                if t is dict and type(k) is not str:
                    out.append(f"{path} has a key of type {type(k).__name__}")
                out += self.result_problems(v, inputs, f"{path}[{k!r}]", depth + 1)
            return out
        return [f"{path} has type {t.__module__}.{t.__qualname__}"]

    def run(self, msg):
        setup, call, mutated = msg["setup"], msg["call"], set(msg["mutated"])
        problems = []

        def take(ns):
            # arrays a hostile argument changes on purpose, and their views, are not compared
            targets = [ns[v] for v in mutated if v in ns]
            skip = {id(t) for t in targets}
            skip |= {id(a) for a in self.inputs(ns) if any(self.np.may_share_memory(a, t) for t in targets)}
            return self.snapshot(self.inputs(ns), skip)

        ns, result, exc, elapsed, before = self.call("call", setup, call, before=take)
        for a, shape, dt, strides, writeable, data in before:
            now = (a.shape, a.dtype.str, a.strides, a.flags.writeable)
            if now != (shape, dt, strides, writeable) or (data is not None and a.tobytes() != data):
                problems.append("an input array was modified (shape, dtype, strides, flags or data)")
                break
        inputs = self.inputs(ns)
        if exc is not None:
            name = type(exc).__name__
            if msg["must_raise"] and name != msg["must_raise"]:
                problems.append(f"raised {name} where a {msg['must_raise']} was due: {exc}")
            elif not isinstance(exc, (TypeError, ValueError, OverflowError, MemoryError)) \
                    and name not in msg["allowed"]:
                problems.append(f"raised {type(exc).__module__}.{name}: {exc}")
            if not str(exc).strip():
                problems.append(f"raised {name} with an empty message")
        else:
            if msg["must_raise"]:
                problems.append(f"returned where a {msg['must_raise']} was due")
            problems += self.result_problems(result, inputs)
        first = self.canon_outcome(result, exc)
        if elapsed < RECHECK_BELOW:
            _, r2, e2, _, _ = self.call("repeat", setup, call)
            if self.canon_outcome(r2, e2) != first:
                problems.append("a repeated identical call gave a different outcome: "
                                f"{_short(first)} then {_short(self.canon_outcome(r2, e2))}")
            problems += self.check_variants(msg["variants"], result, exc, first)
        outcome = {"status": "fail" if problems else "ok", "problems": problems,
                   "elapsed": elapsed, "raised": type(exc).__name__ if exc is not None else "",
                   "message": str(exc)[:300] if exc is not None else ""}
        return outcome

    def check_variants(self, variants, result, exc, first):
        problems = []
        alternatives = []
        for label, relation, setup, call in variants:
            if relation == "same":
                _, r, e, _, _ = self.call(label, setup, call)
                other = self.canon_outcome(r, e)
                if other[0] != first[0] or (first[0] == "return" and other != first) \
                        or (first[0] == "raise" and other[1] != first[1]):
                    problems.append(f"differs from the same call on a plain aligned array ({label}): "
                                    f"{_short(first)} against {_short(other)}")
            elif relation == "one_of" and exc is None:
                mutation = setup[-1]
                _, r, e, _, _ = self.call(label, setup[:-1], call, extra=mutation)
                alternatives.append(self.canon_outcome(r, e))
        if alternatives and first not in alternatives:
            if all(a[0] == "raise" for a in alternatives):
                problems.append("returned a result although the array both before and after the change "
                                f"is refused ({', '.join(_short(a) for a in alternatives)})")
            else:
                problems.append("the result matches neither the array before nor the array after the "
                                "in-place change: the call read a stale view of it")
        return problems


def _short(outcome):
    if outcome[0] == "raise":
        return f"{outcome[1]}({outcome[2][:80]!r})"
    return "a result" if len(repr(outcome[1])) > 80 else repr(outcome[1])[:80]


# --------------------------------------------------------------------------------------
# The parent side: one persistent child, restarted after a crash or a hang
# --------------------------------------------------------------------------------------

@dataclass
class Outcome:
    status: str                  # "ok", "fail", "crash", "hang"
    problems: list
    case: Case | None = None
    elapsed: float = 0.0
    raised: str = ""
    message: str = ""
    stderr: str = ""
    calls: int = 0               # calls of the module made for this case (repeats included)

    @property
    def failed(self):
        return self.status != "ok"

    def report(self):
        lines = [f"{self.case.entry}: " + "; ".join(self.problems), "  reproducer: " + self.case.source()]
        if self.stderr.strip():
            tail = self.stderr.strip().splitlines()[-25:]
            lines.append("  child stderr (tail):")
            lines += ["    " + s for s in tail]
        return "\n".join(lines)


class Runner:
    """A persistent child interpreter running cases; started again after a crash or hang."""

    def __init__(self, timeout=CALL_TIMEOUT):
        self.timeout = timeout
        self.proc = None
        self.err = None
        self.err_pos = 0
        self.restarts = 0
        self.calls = 0

    def start(self):
        # The child appends to the file; the parent reads it through its own descriptor.
        fd, path = tempfile.mkstemp(prefix="quarnel-sweep-", suffix=".err")
        os.close(fd)
        child_err = open(path, "ab")
        self.err = open(path, "rb")
        os.unlink(path)
        try:
            self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker"],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=child_err,
                                         env=os.environ.copy(), close_fds=True)
        finally:
            child_err.close()
        self._in, self._out = self.proc.stdin.fileno(), self.proc.stdout.fileno()
        msg = self._wait_message(max(120.0, self.timeout))
        if msg is None or msg[0] != "ready":
            err = self._stderr_since(0)
            self.stop()
            raise RuntimeError(f"the sweep worker did not start: {msg!r}\n{err}")

    def _wait_message(self, timeout):
        ready, _, _ = select.select([self._out], [], [], timeout)
        if not ready:
            return None
        try:
            return _recv(self._out)
        except EOFError:
            return ("eof",)

    def _stderr_size(self):
        return os.fstat(self.err.fileno()).st_size

    def _stderr_since(self, pos):
        self.err.seek(pos)
        return self.err.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc is None:
            return
        try:
            if self.proc.poll() is None:
                try:
                    _send(self._in, None)
                except OSError:
                    pass
                try:
                    self.proc.wait(5)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
                    self.proc.wait()
        finally:
            for f in (self.proc.stdin, self.proc.stdout):
                try:
                    f.close()
                except OSError:
                    pass
            self.proc = None
            self.err.close()

    close = stop

    def _kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def run(self, case, timeout=None):
        timeout = timeout or self.timeout
        if self.proc is None:
            self.start()
        self.calls += 1
        start_pos = self._stderr_size()
        label = "setup"
        ticks = 0
        try:
            _send(self._in, case.message())
        except OSError:
            pass
        while True:
            msg = self._wait_message(timeout)
            if msg is None:
                self._kill()
                stderr = self._stderr_since(start_pos)
                self.stop()
                self.restarts += 1
                return Outcome("hang", [f"no answer within {timeout:g} s ({label})"], case, stderr=stderr,
                               calls=ticks)
            if msg[0] == "tick":
                label = msg[1]
                ticks += 1
                continue
            if msg[0] == "eof":
                rc = self.proc.wait()
                stderr = self._stderr_since(start_pos)
                self.stop()
                self.restarts += 1
                how = f"signal {signal.Signals(-rc).name}" if rc < 0 else f"exit status {rc}"
                return Outcome("crash", [f"the child died ({how}) during {label}"], case, stderr=stderr,
                               calls=ticks)
            o = msg[1]
            out = Outcome(o["status"], list(o["problems"]), case, o["elapsed"], o["raised"], o["message"],
                          calls=ticks)
            if self._stderr_size() > start_pos:
                new = self._stderr_since(start_pos)
                if any(m.decode() in new for m in SANITIZER_MARKERS):
                    out.status = "fail"
                    out.problems.append("sanitizer report")
                    out.stderr = new
            return out


# --------------------------------------------------------------------------------------
# Probing: which kinds and words each parameter accepts
# --------------------------------------------------------------------------------------

@dataclass
class ParamInfo:
    kinds: list                      # accepted kinds (the candidates when none was confirmed)
    words: list = field(default_factory=list)   # accepted option words (str, strlist)
    confirmed: bool = True


@dataclass
class EntryInfo:
    entry: Entry
    params: dict                     # name -> ParamInfo
    base: dict | None = None         # name -> source of an accepted call (required params)
    base_outcome: str = ""
    big_ok: bool = False             # the accepted call is fast on arrays of BIG_ROWS rows


def _probe_case(entry, values, ctor=""):
    kwargs = list(values.items())
    return Case(entry.name, [], call_source(entry, [], kwargs, ctor))


def _classify(outcome, pname):
    """Did `pname` pass conversion? A TypeError that names no argument counts as a no."""
    if outcome.status in ("crash", "hang"):
        return False
    if outcome.raised != "TypeError":
        return True
    m = re.match(r"argument '([^']+)'", outcome.message)
    if m:
        return m.group(1) != pname
    return False


def probe(runner, entries, vocab=None, big_arrays=False):
    """Finds, per entry, the parameter kinds and option words that pass conversion.

    big_arrays: also time each entry on long input, and let the cases of the entries that
    stay cheap change arrays of a million elements in place (a stale read of such an array
    faults even without a sanitizer). Timing depends on the machine's load, so a run that
    must repeat exactly (CI) leaves it off; the stale-view check finds such reads anyway.
    """
    vocab = vocab or vocabulary([e for e in entries if e.params is not None])
    infos = {}
    for entry in entries:
        if entry.params is not None:
            infos[entry.name] = _probe_entry(runner, entry, vocab, big_arrays=big_arrays)
    return infos


def _probe_entry(runner, entry, vocab, ctor="", big_arrays=False):
    import itertools
    params = {p.name: ParamInfo(candidate_kinds(p), confirmed=False) for p in entry.params}
    required = [p for p in entry.params if p.required]
    combos = list(itertools.product(*[candidate_kinds(p) for p in required]))
    combos.sort(key=lambda c: sum(candidate_kinds(p).index(k) for p, k in zip(required, c)))
    accepted = []
    for combo in combos[:64]:
        values = {p.name: PROBE_SOURCES[k] for p, k in zip(required, combo)}
        out = runner.run(_probe_case(entry, values, ctor))
        if out.status not in ("crash", "hang") and out.raised != "TypeError":
            accepted.append((combo, values, out))
    info = EntryInfo(entry, params)
    if accepted or not required:
        if accepted:
            combo, values, out = accepted[0]
            info.base, info.base_outcome = dict(values), out.raised or "return"
        else:
            info.base, info.base_outcome = {}, "return"
        for p in required:
            kinds = sorted({c[required.index(p)] for c, _, _ in accepted},
                           key=candidate_kinds(p).index)
            params[p.name] = ParamInfo(kinds or candidate_kinds(p), confirmed=bool(kinds))
        for p in entry.params:
            if p.required:
                continue
            ok = []
            for k in candidate_kinds(p):
                values = dict(info.base)
                values[p.name] = PROBE_SOURCES[k]
                if _classify(runner.run(_probe_case(entry, values, ctor)), p.name):
                    ok.append(k)
            params[p.name] = ParamInfo(ok or candidate_kinds(p), confirmed=bool(ok))
        # arrays big enough that a stale read faults, where the call stays cheap on them
        # (timed on arrays 64 times smaller)
        big = dict(info.base)
        for p in required:
            kind = next((k for k in params[p.name].kinds if k in COST_SOURCES), None)
            if kind:
                big[p.name] = COST_SOURCES[kind]
        if big_arrays and big != info.base:
            o = runner.run(_probe_case(entry, big, ctor), timeout=2.0)
            info.big_ok = o.status == "ok" and o.elapsed < 0.02  # the cheap entries take < 2 ms, the rest > 80 ms
        # option words: those whose outcome differs from that of a word no function knows
        for p in entry.params:
            pi = params[p.name]
            for kind in ("str", "strlist"):
                if kind not in pi.kinds:
                    continue
                wrap = (lambda w: repr(w)) if kind == "str" else (lambda w: repr([w]))

                def outcome_of(word):
                    values = dict(info.base)
                    values[p.name] = wrap(word)
                    o = runner.run(_probe_case(entry, values, ctor))
                    # the refusal of a word usually quotes it: compare the messages without it
                    return (o.status, o.raised, re.sub(rf"(?<![\w-]){re.escape(word)}(?![\w-])", "<w>", o.message))
                nonsense = outcome_of(NONSENSE_WORD)
                words = [w for w in vocab if outcome_of(w) != nonsense]
                if isinstance(p.default, str) and p.default not in words:
                    words.insert(0, p.default)
                pi.words = words
                if kind == "str" and p.required and words and info.base is not None:
                    info.base[p.name] = repr(words[0])
    return info


# --------------------------------------------------------------------------------------
# Hypothesis strategies
# --------------------------------------------------------------------------------------

SPECIAL_FLOATS = (0.0, -0.0, 1.0, -1.0, math.nan, -math.nan, math.inf, -math.inf, 1e308, -1e308,
                  1.7976931348623157e308, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, 1e300,
                  0.5, 2.0, 1e-12)
HUGE_INTS = (0, 1, -1, 2**31, 2**32, 2**62, 2**63 - 1, 2**63, 2**64 - 1, 2**64, -2**63, -2**63 - 1)
HOSTILE_FLOATS = (0.0, 1.0, -1.0, math.nan, math.inf, -math.inf, 1e308, -1e308, -0.0, 5e-324, 1e-300)
PLAIN_FLOATS = (0.0, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 1.0, 1.345, 1.5, 2.0, 3.0, 4.685,
                10.0, 25.0, 50.0, 75.0, 99.0, 100.0, -1.0, 1e-6)
MUTATIONS = (
    "setattr({t}, 'dtype', np.float32)",
    "setattr({t}, 'dtype', np.int64)",
    "setattr({t}, 'dtype', np.complex128)",
    "setattr({t}, 'shape', (-1,))",
    "setattr({t}, 'shape', ({size}, 1))",
    "setattr({t}, 'shape', (1, {size}))",
    "{t}.resize({grow}, refcheck=False)",
    "{t}.resize(0, refcheck=False)",
    "setattr({t}, 'strides', (0,) * {t}.ndim)",
    "{t}.fill(nan)",
)
BIG_ROWS = 1 << 20  # a mutated array this big sits in its own mapping: a stale read faults


def fmt_float(v):
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return repr(float(v))


def _st():
    from hypothesis import strategies as st
    return st


def _weighted(st, pairs):
    """sampled_from with integer weights; shrinks towards the first item."""
    items = []
    for item, w in pairs:
        items += [item] * w
    return st.sampled_from(items)


class _Builder:
    """Collects the setup statements of one case while values are drawn."""

    def __init__(self, draw):
        self.draw = draw
        self.lines = []          # (var, actual statements, plain statements)
        self.count = 0
        self.lengths = []        # lengths of the 1-D arrays drawn so far
        self.array_vars = []     # plain ndarray variables (mutation targets)
        self.allowed = set()
        self.benign = False      # a read-only or misaligned array was drawn
        self.big = False         # an array of BIG_ROWS rows was drawn: keep the work counts small

    def new_var(self, prefix):
        v = f"{prefix}{self.count}"
        self.count += 1
        return v

    def add(self, actual, plain=None):
        self.lines.append((actual, actual if plain is None else plain))

    def setup(self, plain=False):
        out = []
        for actual, pl in self.lines:
            out += pl if plain else actual
        return out

    # ---- arrays ----

    def data_source(self, shape, base, seed, const):
        size = int(math.prod(shape))
        shp = repr(tuple(shape)) if len(shape) != 1 else str(shape[0])
        rng = f"np.random.default_rng({seed})"
        if base == "normal" or (base == "walk" and len(shape) == 0):
            return f"{rng}.standard_normal({shp})"
        if base == "uniform":
            return f"{rng}.random({shp})"
        if base == "walk":
            return f"{rng}.standard_normal({shp}).cumsum(axis=0)"
        if base == "arange":
            return f"np.arange({size}, dtype=float).reshape({shp})"
        if base == "ints":
            return f"{rng}.integers(0, 20, {shp}).astype(float)"
        if base == "const":
            return f"np.full({shp}, {fmt_float(const)})"
        if base == "mix":
            return f"{rng}.standard_normal({shp}) * 10.0 ** {rng}.integers(-300, 300, {shp})"
        if base == "subnormal":
            return f"{rng}.integers(-9, 10, {shp}) * 5e-324"
        raise AssertionError(base)

    def literal(self, shape):
        from hypothesis.extra import numpy as hnp
        st = _st()
        elements = st.one_of(st.sampled_from(SPECIAL_FLOATS),
                             st.floats(-1e3, 1e3, allow_nan=False, allow_infinity=False),
                             st.floats(allow_nan=False, allow_infinity=True))
        arr = self.draw(hnp.arrays("float64", tuple(shape), elements=elements))
        body = "[" + ", ".join(fmt_float(v) for v in arr.ravel().tolist()) + "]"
        src = f"np.array({body}, dtype=float)"
        return src if len(shape) == 1 else f"{src}.reshape({tuple(shape)!r})"

    def float_array(self, shape, layout="C", patches=True, specials_weight=1, flavour=""):
        """Statements building a float64 array of `shape` in `layout`; returns its variable.
        flavour "counts" favours non-negative integers, "prob" values in [0, 1]."""
        st = _st()
        draw = self.draw
        v = self.new_var("x")
        size = int(math.prod(shape))
        small = size <= 32
        self.big = self.big or size >= BIG_ROWS
        weights = {"normal": 6, "uniform": 3, "walk": 2, "ints": 2, "arange": 1, "const": 1,
                   "literal": 4 if small else 0, "mix": specials_weight, "subnormal": specials_weight}
        if flavour == "counts":
            weights.update(ints=16, uniform=4)
        elif flavour == "prob":
            weights.update(uniform=18)
        base = draw(_weighted(st, list(weights.items())))
        data_shape = tuple(shape[::-1]) if layout == "T" else tuple(shape)
        if base == "literal":
            src = self.literal(data_shape)
        else:
            seed = draw(st.integers(0, 999))
            const = draw(st.sampled_from((1.0, 0.0, -2.5, math.nan, math.inf, 1e308))) if base == "const" else 0.0
            src = self.data_source(data_shape, base, seed, const)
            if not data_shape:  # the generators give a scalar for shape (), not a 0-d array
                src = f"np.array({src}, dtype=float)"
        stmts = [f"{v} = {src}"]
        if patches and size and draw(st.integers(0, 99)) < 25 * specials_weight:
            k = draw(st.integers(1, min(4, size)))
            idx = draw(st.lists(st.integers(0, size - 1), min_size=k, max_size=k))
            vals = draw(st.lists(st.sampled_from(SPECIAL_FLOATS), min_size=k, max_size=k))
            stmts.append(f"{v}.flat[{idx!r}] = [{', '.join(fmt_float(x) for x in vals)}]")
        # the same array without the layouts every array parameter must take alike
        plain = list(stmts) if layout in ("readonly", "misaligned") else None
        if layout == "F":
            stmts.append(f"{v} = np.asfortranarray({v})")
        elif layout == "T":
            stmts.append(f"{v} = {v}.T")
        elif layout == "readonly":
            stmts.append(f"{v}.setflags(write=False)")
        elif layout == "misaligned":
            shp = tuple(shape)
            stmts.append(f"{v}, _b = np.frombuffer(bytearray(8 * {v}.size + 1), offset=1).reshape({shp!r}), {v}")
            stmts.append(f"{v}[...] = _b")
        elif layout == "strided":
            stmts.append(f"{v} = np.repeat({v}, 2, axis=-1)[..., ::2]" if len(shape) else f"{v} = {v}")
        elif layout == "reversed":
            stmts.append(f"{v} = {v}[::-1]" if len(shape) else f"{v} = {v}")
        if layout in ("readonly", "misaligned"):
            self.benign = True
        self.add(stmts, plain)
        if len(shape) == 1 and size < BIG_ROWS:  # counts drawn near a length stay affordable
            self.lengths.append(shape[0])
        # a read-only array grown in place keeps garbage in its new part: not a target for resize
        self.array_vars.append((v, size, layout != "readonly"))
        return v

    def vec_length(self):
        st = _st()
        draw = self.draw
        if self.lengths and draw(st.integers(0, 99)) < 70:
            return self.lengths[0]
        return draw(_weighted(st, [(24, 4), (0, 2), (1, 2), (2, 2), (3, 2), (5, 2), (7, 1), (11, 1), (31, 2),
                                   (64, 1), (200, 1), (1000, 3)]))

    def plausible_layout(self):
        st = _st()
        return self.draw(_weighted(st, [("C", 16), ("readonly", 2), ("misaligned", 2)]))

    def vec(self, big=False, flavour=""):
        n = BIG_ROWS if big else self.vec_length()
        return self.float_array((n,), "C" if big else self.plausible_layout(), specials_weight=0 if big else 1,
                                flavour=flavour)

    def mat(self, big=False, flavour=""):
        st = _st()
        draw = self.draw
        if big:
            return self.float_array((BIG_ROWS // 2, 2), "C", specials_weight=0)
        shape = draw(_weighted(st, [((24, 3), 4), ((0, 3), 1), ((3, 0), 1), ((0, 0), 1), ((1, 1), 1), ((2, 2), 3),
                                    ((5, 3), 2), ((3, 5), 1), ((5, 5), 2), ((100, 4), 2), ((1000, 3), 1),
                                    ((7, 1), 1)]))
        if self.lengths and draw(st.booleans()):
            shape = (self.lengths[0], shape[1])
        layout = draw(_weighted(st, [("C", 12), ("F", 2), ("T", 2), ("readonly", 1), ("misaligned", 1),
                                     ("strided", 1)]))
        v = self.float_array(shape, layout, flavour=flavour)
        if draw(st.integers(0, 99)) < 8:
            v2 = self.new_var("x")
            self.add([f"{v2} = {v}.astype(np.float32)"])
            return v2
        return v

    def nd(self, big=False):
        st = _st()
        draw = self.draw
        if big:
            return self.float_array((BIG_ROWS // 4, 2, 2), "C", specials_weight=0)
        shape = draw(_weighted(st, [((2, 3, 4), 3), ((), 1), ((5,), 2), ((4, 3), 2), ((0, 3), 1), ((3, 0, 2), 1),
                                    ((2, 2, 2, 2), 1), ((1000,), 1), ((1, 1, 1), 1)]))
        layout = draw(_weighted(st, [("C", 8), ("F", 2), ("reversed", 1), ("strided", 1), ("misaligned", 1)]))
        if layout == "F" and len(shape) < 2:
            layout = "C"
        return self.float_array(shape, layout)

    def seq(self):
        st = _st()
        draw = self.draw
        k = draw(_weighted(st, [(3, 4), (2, 3), (4, 2), (1, 1), (0, 1), (6, 1)]))
        items = []
        for _ in range(k):
            n = draw(_weighted(st, [(8, 3), (2, 1), (3, 1), (5, 2), (12, 2), (30, 1), (1, 1), (0, 1)]))
            items.append(self.float_array((n,), draw(_weighted(st, [("C", 8), ("readonly", 1)]))))
        container = draw(_weighted(st, [("list", 6), ("tuple", 2)]))
        body = ", ".join(items)
        return f"[{body}]" if container == "list" else f"({body}{',' if len(items) == 1 else ''})"

    # ---- scalars ----

    def int_value(self, p):
        st = _st()
        draw = self.draw
        name = p.name
        n = self.lengths[0] if self.lengths else 24
        near = [n - 1, n, n + 1, n // 2, max(n // 3, 1)]
        if name in WORK_NAMES or name.startswith("n_res") or name.startswith("n_perm"):
            pool = [0, 1, 2, 3] if self.big else [0, 1, 2, 9, 50, 200]
        elif name == "max_iter":
            pool = [0, 1, 2, 5, 50, 500]
        elif name in ("random_state", "seed"):
            pool = [0, 1, 7, 12345, 2**32, 2**64 - 1]
        elif name in SIGNED_NAMES:
            pool = [-3, -2, -1, 0, 1, 2, 3]
        else:
            pool = list(range(0, 13)) + near
        if isinstance(p.default, int) and not isinstance(p.default, bool):
            pool = [p.default] + pool
        return repr(draw(st.sampled_from(pool)))

    def float_value(self, p):
        st = _st()
        draw = self.draw
        if _flavour(p.name) == "prob" and draw(st.integers(0, 99)) < 85:
            v = draw(st.one_of(st.sampled_from((0.05, 0.0, 0.01, 0.1, 0.25, 0.5, 0.9, 0.95, 0.99, 1.0)),
                               st.floats(0.0, 1.0)))
            return fmt_float(v)
        pool = list(PLAIN_FLOATS)
        if isinstance(p.default, float):
            pool = [p.default, p.default / 2, p.default * 2] + pool
        v = draw(st.one_of(st.sampled_from(pool), st.floats(-3.0, 103.0)))
        return fmt_float(v)

    # ---- per kind ----

    def plausible(self, p, info, kind=None, big=False):
        st = _st()
        draw = self.draw
        kind = kind or draw(st.sampled_from(info.kinds))
        if kind == "vec":
            return self.vec(big, _flavour(p.name))
        if kind == "mat":
            return self.mat(big, _flavour(p.name))
        if kind == "nd":
            return self.nd(big)
        if kind == "seq":
            return self.seq()
        if kind == "fseq":
            k = draw(st.integers(0, 3))
            return "[" + ", ".join(self.float_value(p) for _ in range(k)) + "]"
        if kind == "useq":
            n = self.lengths[0] if self.lengths else 24
            vals = draw(st.lists(st.sampled_from([1, 2, 3, 5, 7, 12, n // 2 or 1]), min_size=0, max_size=4))
            return repr(vals)
        if kind == "int":
            return self.int_value(p)
        if kind == "float":
            return self.float_value(p)
        if kind == "bool":
            return draw(st.sampled_from(["True", "False", "np.True_", "np.False_"]))
        if kind == "str":
            words = info.words or ([p.default] if isinstance(p.default, str) else ["mean"])
            if draw(st.integers(0, 99)) < 90:
                return repr(draw(st.sampled_from(words)))
            return repr(draw(st.sampled_from(FIXED_WORDS)))
        if kind == "strlist":
            words = info.words or ["mean"]
            vals = draw(st.lists(st.sampled_from(words), min_size=1, max_size=4))
            return repr(vals)
        raise AssertionError(kind)

    def hostile(self, p, info):
        """A value that is wrong for the parameter, or hostile to any adapter."""
        st = _st()
        draw = self.draw
        kind = draw(st.sampled_from(info.kinds))
        if draw(st.integers(0, 99)) < 60:
            return self.hostile_for(kind, p, info)
        return self.hostile_generic()

    def hostile_generic(self):
        st = _st()
        draw = self.draw
        choice = draw(st.sampled_from((
            "None", "True", "False", "0", "-1", "2**64", "1.5", "nan", "'mean'", "''", "'a\\x00b'",
            "'\\ud800'", "b'mean'", "[]", "[1.0, 2.0]", "(1.0,)", "{}", "{'a': 1}", "object()", "set()",
            "np.float64(nan)", "np.int64(-1)", "np.bool_(True)", "np.array(1.5)", "1+1j", "raise_index",
            "raise_float", "raise_bool", "list_len_raises", "index_nonint", "custom_seq")))
        return self.special_object(choice)

    def special_object(self, choice):
        if choice == "raise_index":
            v = self.new_var("o")
            self.add([f"{v} = type('I', (), {{'__index__': lambda s: 1 // 0}})()"])
            self.allowed.add("ZeroDivisionError")
            return v
        if choice == "raise_float":
            v = self.new_var("o")
            self.add([f"{v} = type('F', (), {{'__float__': lambda s: 1 / 0}})()"])
            self.allowed.add("ZeroDivisionError")
            return v
        if choice == "raise_bool":
            v = self.new_var("o")
            self.add([f"{v} = type('bool_', (), {{'__module__': 'numpy', '__bool__': lambda s: 1 // 0}})()"])
            self.allowed.add("ZeroDivisionError")
            return v
        if choice == "index_nonint":
            v = self.new_var("o")
            self.add([f"{v} = type('I', (), {{'__index__': lambda s: 1.5}})()"])
            return v
        if choice == "list_len_raises":
            v = self.new_var("o")
            inner = self.vec()
            self.add([f"{v} = type('L', (list,), {{'__len__': lambda s: 1 // 0}})([{inner}])"])
            self.allowed.add("ZeroDivisionError")
            return v
        if choice == "custom_seq":
            v = self.new_var("o")
            a, b = self.vec(), self.vec()
            self.add([f"{v} = type('S', (), {{'__len__': lambda s: 2, "
                      f"'__getitem__': lambda s, i: [{a}, {b}][i]}})()"])
            return v
        return choice

    def hostile_array(self):
        st = _st()
        draw = self.draw
        n = self.vec_length()
        what = draw(st.sampled_from((
            "strided", "reversed", "float32", "int", "bool", "object", "0d", "2d", "3d", "byteswapped",
            "float16", "longdouble", "complex", "list", "empty2d", "masked", "zero_stride", "big_values")))
        if what in ("strided", "reversed"):
            return self.float_array((max(n, 2),), what)
        if what == "big_values":
            v = self.new_var("x")
            self.add([f"{v} = np.array([1e308, -1e308, 1e308, 5e-324, -0.0, nan, inf, -inf] * {max(n // 8, 1)})"])
            self.array_vars.append((v, 8 * max(n // 8, 1), True))
            return v
        v = self.float_array((n,), "C")
        self.array_vars.pop()  # only a source of the refused array below, not an argument
        w = self.new_var("x")
        conv = {
            "float32": f"{v}.astype(np.float32)", "int": f"np.arange({n})", "bool": f"{v} > 0",
            "object": f"{v}.astype(object)", "0d": "np.array(2.5)", "2d": f"{v}.reshape(-1, 1)",
            "3d": f"{v}.reshape(1, -1, 1)", "byteswapped": f"{v}.astype('>f8')",
            "float16": f"{v}.astype(np.float16)", "longdouble": f"{v}.astype(np.longdouble)",
            "complex": f"{v}.astype(np.complex128)", "list": f"{v}.tolist()",
            "empty2d": "np.empty((0, 3))", "masked": f"np.ma.masked_invalid({v})",
            "zero_stride": f"np.lib.stride_tricks.as_strided({v}[:1], shape=({n},), strides=(0,))"}[what]
        self.add([f"{w} = {conv}"])
        return w

    def hostile_for(self, kind, p, info):
        st = _st()
        draw = self.draw
        if kind in ("vec", "mat", "nd"):
            return self.hostile_array()
        if kind == "seq":
            choice = draw(st.sampled_from(("empty", "one_bad", "matrix", "str", "nested", "iterator", "lenraise",
                                           "with_empty", "custom")))
            if choice == "empty":
                return "[]"
            if choice == "one_bad":
                return f"[{self.vec()}, {self.hostile_array()}]"
            if choice == "matrix":
                return self.mat()
            if choice == "str":
                return "'ab'"
            if choice == "nested":
                return f"[[{self.vec()}]]"
            if choice == "iterator":
                return f"iter([{self.vec()}])"
            if choice == "with_empty":
                return f"[{self.vec()}, np.empty(0), {self.vec()}]"
            if choice == "custom":
                return self.special_object("custom_seq")
            return self.special_object("list_len_raises")
        if kind in ("fseq", "useq"):
            return draw(st.sampled_from(("[]", "[nan]", "[2**64]", "[-1]", "['a']", "'ab'", "[[1.0]]",
                                         "[inf, -inf]", "[1e308]", "None", "[2**63, 0]")))
        if kind == "int":
            choice = draw(st.sampled_from(HUGE_INTS + ("2.0", "True", "np.uint64(2**64 - 1)", "idx_huge",
                                                       "raise_index", "index_nonint", "nan", "'3'")))
            if choice == "idx_huge":
                v = self.new_var("o")
                self.add([f"{v} = type('I', (), {{'__index__': lambda s: 2**64 - 1}})()"])
                return v
            if isinstance(choice, int):
                return repr(choice)
            return self.special_object(choice)
        if kind == "float":
            choice = draw(st.sampled_from(HOSTILE_FLOATS + ("np.float32(1.5)", "2**1024", "raise_float",
                                                             "idx_only", "'0.5'", "None")))
            if isinstance(choice, float):
                return fmt_float(choice)
            if choice == "idx_only":
                v = self.new_var("o")
                self.add([f"{v} = type('I', (), {{'__index__': lambda s: 2**64}})()"])
                return v
            return self.special_object(choice)
        if kind == "bool":
            choice = draw(st.sampled_from(("1", "0", "None", "np.bool_(False)", "raise_bool", "fake_true",
                                           "'True'", "np.array([True, False])")))
            if choice == "fake_true":
                v = self.new_var("o")
                self.add([f"{v} = type('bool_', (), {{'__module__': 'numpy', '__bool__': lambda s: True}})()"])
                return v
            return self.special_object(choice)
        if kind == "str":
            words = info.words or ["mean"]
            w = draw(st.sampled_from(words))
            return draw(st.sampled_from((repr(NONSENSE_WORD), "''", repr(w.upper()), repr(w + "\x00"),
                                         repr(w + "\x00x"), "'\\ud800'", repr("x" * 5000), repr(" " + w),
                                         repr(w.encode()), "None", "1")))
        if kind == "strlist":
            return draw(st.sampled_from(("[]", f"['{NONSENSE_WORD}']", "['mean', 1]", "'mean'", "[b'x']",
                                         "['a\\x00']", "[None]", "('mean', 'mean')")))
        raise AssertionError(kind)

    def mutator(self, target, size, kind, plain_value, writeable=True):
        """An object converted as `kind` whose conversion changes `target` in place."""
        st = _st()
        actions = MUTATIONS if writeable else [m for m in MUTATIONS if "resize" not in m]
        action = self.draw(st.sampled_from(actions)).format(t=target, size=size, grow=2 * size + 7)
        v = self.new_var("o")
        if kind == "int":
            dunder = "__index__"
        elif kind == "float":
            dunder = self.draw(st.sampled_from(("__float__", "__index__")))
            if dunder == "__index__" and "." in plain_value:
                plain_value = "3"
        else:
            dunder = "__bool__"
        if dunder == "__bool__":
            head = "type('bool_', (), {'__module__': 'numpy', "
        else:
            head = "type('M', (), {"
        self.add([f"{v} = {head}'{dunder}': lambda s: ({action}, {plain_value})[1]}})()"])
        self.allowed.update(("AttributeError", "ValueError"))
        return v, action, plain_value


def case_strategy(info, ctor_info=None, hostile_percent=25):
    """Cases for one entry: mostly plausible calls, a minority hostile."""
    st = _st()
    entry = info.entry

    @st.composite
    def cases(draw):
        b = _Builder(draw)
        params = entry.params
        hostile = draw(st.integers(0, 99)) < hostile_percent
        # which parameters are given
        given = []
        for p in params:
            if p.required or draw(st.integers(0, 99)) < (40 if not hostile else 50):
                given.append(p)
        # an array changed in place by a later argument's conversion
        plan = None
        if hostile and draw(st.integers(0, 99)) < 40:
            options = []
            for i, p in enumerate(given):
                if not set(info.params[p.name].kinds) & {"vec", "mat", "nd"}:
                    continue
                for q_ in given[i + 1:]:
                    kinds = set(info.params[q_.name].kinds) & {"int", "float", "bool"}
                    if kinds:
                        options.append((p, q_, sorted(kinds)))
            if options:
                plan = draw(st.sampled_from(options))
        values = {}
        mutation = None
        for p in given:
            pi = info.params[p.name]
            if plan and p is plan[0]:
                kind = draw(st.sampled_from([k for k in pi.kinds if k in ("vec", "mat", "nd")]))
                values[p.name] = b.plausible(p, pi, kind, big=info.big_ok and draw(st.booleans()))
            elif plan and p is plan[1] and b.array_vars:
                kind = draw(st.sampled_from(plan[2]))
                plain_value = b.plausible(p, pi, kind)
                target, size, writeable = draw(st.sampled_from(b.array_vars))
                obj, action, plain_value = b.mutator(target, size, kind, plain_value, writeable)
                values[p.name] = obj
                mutation = (p.name, target, action, plain_value)
            elif hostile and draw(st.integers(0, 99)) < 35:
                values[p.name] = b.hostile(p, pi)
            elif not p.required and p.default is None and draw(st.integers(0, 99)) < 30:
                values[p.name] = "None"
            elif not p.required and draw(st.integers(0, 99)) < 15:
                values[p.name] = _literal(p.default)
            else:
                values[p.name] = b.plausible(p, pi)
        # positional prefix, then keywords in any order
        positional = [p for p in given if not p.keyword_only]
        prefix = 0
        while prefix < len(positional) and positional[prefix] is params[prefix]:
            prefix += 1
        k = draw(st.integers(0, prefix))
        args = [p.name for p in positional[:k]]
        kw = [p.name for p in given if p.name not in args]
        kw = draw(st.permutations(kw))
        must_raise = ""
        if hostile and draw(st.integers(0, 99)) < 8:
            shape_error = draw(st.sampled_from(("extra", "unknown", "duplicate", "missing")))
            if shape_error == "extra" and len(args) == len([p for p in params if not p.keyword_only]):
                args = args + ["__extra__"]
                values["__extra__"] = "0"
                must_raise = "TypeError"
            elif shape_error == "unknown":
                kw = list(kw) + ["bogus_keyword"]
                values["bogus_keyword"] = "1"
                must_raise = "TypeError"
            elif shape_error == "duplicate" and args:
                kw = list(kw) + [args[0]]
                must_raise = "TypeError"
            elif shape_error == "missing" and args and next(p for p in params if p.name == args[-1]).required:
                args = args[:-1]
                must_raise = "TypeError"
        ctor = ""
        # the instance a method is called on: default, or some accepted options (a refused
        # option would raise before the method's own arguments are matched)
        if entry.kind == "method" and ctor_info is not None and not must_raise and draw(st.booleans()):
            cb = []
            for p in ctor_info.entry.params:
                if draw(st.integers(0, 99)) < 30:
                    pi = ctor_info.params[p.name]
                    if "str" in pi.kinds and pi.words:
                        val = repr(draw(st.sampled_from(pi.words)))
                    elif set(pi.kinds) & {"vec", "mat", "nd", "seq", "str", "strlist"}:
                        val = _literal(p.default)
                    else:
                        val = b.plausible(p, pi)
                    cb.append(f"{p.name}={val}")
            ctor = ", ".join(cb)

        def render(vals):
            return call_source(entry, [vals[a] for a in args], [(n, vals[n]) for n in kw], ctor)

        call = render(values)
        case = Case(entry.name, b.setup(), call, allowed=tuple(sorted(b.allowed)), must_raise=must_raise)
        if mutation:
            pname, target, action, plain_value = mutation
            plain_values = dict(values)
            plain_values[pname] = plain_value
            plain_call = render(plain_values)
            case.mutated = (target,)
            case.variants.append(("before the change", "one_of", b.setup() + ["pass"], plain_call))
            case.variants.append(("after the change", "one_of", b.setup() + [action], plain_call))
        elif b.benign and not must_raise:
            case.variants.append(("plain copy", "same", b.setup(plain=True), call))
        return case

    return cases()


# Names whose values are counts or probabilities: most plausible draws respect that.
COUNT_NAMES = {"table", "observed", "expected", "counts", "count", "nobs", "count1", "nobs1", "count2", "nobs2"}
PROB_NAMES = {"pvalues", "q", "p", "probs", "alpha", "conf", "confidence", "proportion_to_cut", "trim",
              "lower_q", "upper_q", "value", "percentile", "level"}


def _flavour(name):
    return "counts" if name in COUNT_NAMES else "prob" if name in PROB_NAMES else ""


def _literal(v):
    if isinstance(v, float):
        return fmt_float(v)
    return repr(v)


# --------------------------------------------------------------------------------------
# Driving Hypothesis
# --------------------------------------------------------------------------------------

class SweepFailure(AssertionError):
    def __init__(self, outcome):
        super().__init__(outcome.report())
        self.outcome = outcome


def sweep_entry(runner, infos, name, settings, seed=None, shrink_budget=None, stats=None, stop_at=None,
                hostile_percent=25):
    """Runs Hypothesis over the cases of one entry; raises SweepFailure with a reproducer.

    shrink_budget bounds the number of calls made after the first failure (a crash costs a
    child restart per shrink step); past it, only cases already seen to fail fail again.
    """
    from hypothesis import given
    from hypothesis import seed as hseed

    info = infos[name]
    ctor_info = infos.get(info.entry.owner) if info.entry.kind == "method" else None
    seen = {}
    state = {"after_failure": 0, "failed": False}

    def check(case):
        key = case.source()
        if key in seen:
            out = seen[key]
        elif state["failed"] and shrink_budget is not None and state["after_failure"] >= shrink_budget:
            return
        elif not state["failed"] and stop_at is not None and time.monotonic() >= stop_at:
            return
        else:
            out = runner.run(case)
            seen[key] = out
            if state["failed"]:
                state["after_failure"] += 1
            if stats is not None:
                stats.record(name, out)
        if out.failed:
            state["failed"] = True
            raise SweepFailure(out)

    test = settings(given(case_strategy(info, ctor_info, hostile_percent))(check))
    if seed is not None:
        test = hseed(seed)(test)
    test()


class Stats:
    """Cases run per entry and what they gave; `digest` identifies the exact set of cases."""

    def __init__(self):
        import hashlib
        self.calls = {}
        self.module_calls = {}
        self.raised = {}
        self._hash = hashlib.sha256()

    @property
    def digest(self):
        return self._hash.hexdigest()[:16]

    def record(self, name, out):
        self._hash.update(out.case.source().encode())
        self.calls[name] = self.calls.get(name, 0) + 1
        self.module_calls[name] = self.module_calls.get(name, 0) + out.calls
        key = out.raised or ("return" if out.status == "ok" else out.status)
        self.raised.setdefault(name, {}).setdefault(key, 0)
        self.raised[name][key] += 1


def edge_cases(info, counts=(2**40, 2**62, 2**63 - 1, 2**64 - 1), floats=(None, 0.0, math.nan, math.inf)):
    """Accepted calls with one integer parameter at a count no machine can hold, every float
    parameter at one edge value (or left alone), and each option word in turn: runaway loops
    and allocations sized from such counts show up here without luck."""
    entry = info.entry
    if info.base is None:
        return
    ints = [p for p in entry.params if "int" in info.params[p.name].kinds]
    flts = [p for p in entry.params if "float" in info.params[p.name].kinds
            and not {"vec", "mat", "nd"} & set(info.params[p.name].kinds)]
    options = [(None, None)] + [(p, w) for p in entry.params if "str" in info.params[p.name].kinds
                                for w in info.params[p.name].words]
    for p in ints:
        for count in counts:
            for fv in floats:
                for sp, word in options:
                    values = dict(info.base)
                    values[p.name] = repr(count)
                    if fv is not None:
                        for f in flts:
                            if f is not p:
                                values[f.name] = fmt_float(fv)
                    if sp is not None:
                        values[sp.name] = repr(word)
                    yield _probe_case(entry, values)


def entry_problems(infos, entries):
    """Entries the sweep cannot reach the body of: no text signature, or no accepted call."""
    out = []
    for e in entries:
        if e.params is None:
            out.append(f"{e.name}: no __text_signature__")
            continue
        info = infos[e.name]
        if info.base is None:
            out.append(f"{e.name}: no plausible call found (kinds tried: "
                       f"{ {p.name: candidate_kinds(p) for p in e.params} })")
    return out


if __name__ == "__main__" and sys.argv[1:] == ["--worker"]:
    worker_main()
