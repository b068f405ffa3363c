"""An independent Python model of the resampling stream and of the resampling functions,
for exact comparisons on small inputs. The generator core is NumPy's PCG64 (the same
128-bit multiplier and XSL-RR output), set to the state the seed expansion produces."""
import math

import numpy as np

M32, M64, M128 = 2**32 - 1, 2**64 - 1, 2**128 - 1
MULT128 = 0x2360ed051fc65da44385df649fccf645
GOLDEN = 0x9E3779B97F4A7C15


def expand_seed(s):
    """The eight 32-bit words and the (state, inc) pair of the stream seeded with s."""
    t, words = s, []
    for _ in range(8):
        t = (t * 0x5851f42d4c957f2d + 0xa17654e46fbe17f3) & M64
        w = ((((t >> 18) ^ t) >> 27) & M32)
        r = t >> 59
        words.append(((w >> r) | (w << (32 - r))) & M32)
    w = [words[2 * k] | (words[2 * k + 1] << 32) for k in range(4)]
    state, inc = w[0] | (w[1] << 64), (w[2] | (w[3] << 64)) | 1
    state = (state + inc) & M128
    state = (state * MULT128 + inc) & M128
    return words, state, inc


def resample_seed(base, i):
    return (base * GOLDEN + i) & M64


class Stream:
    def __init__(self, seed):
        _, state, inc = expand_seed(seed)
        self.bg = np.random.PCG64()
        self.bg.state = {"bit_generator": "PCG64", "state": {"state": state, "inc": inc},
                         "has_uint32": 0, "uinteger": 0}

    def next_u64(self):
        return int(self.bg.random_raw())

    def index(self, n):
        zone = ((n << (64 - n.bit_length())) & M64) - 1
        while True:
            m = self.next_u64() * n
            if (m & M64) <= zone:
                return m >> 64

    def unit(self):
        return (self.next_u64() >> 11) * 2.0**-53

    def shuffle(self, buf):
        for k in range(len(buf) - 1, 0, -1):
            j = self.index(k + 1)
            buf[k], buf[j] = buf[j], buf[k]


def stream(base, i):
    return Stream(resample_seed(base, i))


def sort_nan_last(values):
    # Stable, by (isnan(v), v): Python's sort is stable and keys of equal zeros tie.
    return sorted(values, key=lambda v: (math.isnan(v), 0.0 if math.isnan(v) else v))


def fsum_order(values, start=0.0):
    s = start
    for v in values:
        s += v
    return s


def median_sorted(v):
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) * 0.5


def floor_rank(p, k):
    r = math.floor(p * k) if not math.isnan(p * k) and not math.isinf(p * k) else (0 if math.isnan(p * k) else (k if p * k > 0 else 0))
    return min(max(r, 0), k - 1)


def percentile_ci(draws, conf):
    b = len(draws)
    est = fsum_order(draws, -0.0) / b
    s = sort_nan_last(draws)
    if math.isnan(conf):
        return est, math.nan, math.nan
    a = (1.0 - conf) * 0.5
    return est, s[floor_rank(a, b)], s[floor_rank(1.0 - a, b)]


def quantile_from_sorted(v, p):
    k = len(v)
    if p <= 0:
        return v[0]
    if p >= 1:
        return v[k - 1]
    if math.isnan(p):
        return v[0]
    pos = (float(k) - 1.0) * p
    lo, hi = min(max(math.floor(pos), 0), k - 1), min(max(math.ceil(pos), 0), k - 1)
    if lo == hi:
        return v[lo]
    f = pos - lo
    return f * v[hi] + (1 - f) * v[lo]


def resample_values(x, g):
    n = len(x)
    return [x[g.index(n)] for _ in range(n)]


def stat_of(vals, stat, form):
    n = len(vals)
    if stat == "mean":
        return fsum_order(vals) / n
    if stat == "median":
        return median_sorted(sort_nan_last(vals))
    if form == "population":
        s1, s2 = fsum_order(vals), fsum_order([v * v for v in vals])
        m = s1 / n
        v = s2 / n - m * m
        return math.sqrt(v) if v > 0 else (v if math.isnan(v) else 0.0)
    if form == "onepass":
        s1, s2 = fsum_order(vals), fsum_order([v * v for v in vals])
        m = s1 / n
        var = (s2 - (n * m) * m) / (n - 1)
        return var if math.isnan(var) else (0.0 if var <= 0 else math.sqrt(var))
    if n < 2:
        return math.nan
    m = fsum_order(vals) / n
    return math.sqrt(fsum_order([(v - m) ** 2 for v in vals]) / (n - 1))


def draws(x, stat, b, base, form="population"):
    x = [float(v) for v in x]
    return [stat_of(resample_values(x, stream(base, i)), stat, form) for i in range(b)]


def norm_ppf_approx(p):
    a = [-39.69683028665376, 220.9460984245205, -275.9285104469687, 138.357751867269, -30.66479806614716,
         2.506628277459239]
    b = [-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972, -13.28068155288572]
    c = [-0.007784894002430293, -0.3223964580411365, -2.400758277161838, -2.549732539343734, 4.374664141464968,
         2.938163982698783]
    d = [0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416]
    if not (0 < p < 1):
        return math.nan

    def horner(coefs, t, last=None):
        acc = coefs[0]
        for k in coefs[1:]:
            acc = acc * t + k
        return acc if last is None else acc * t + last

    if p < 0.02425:
        q = math.sqrt(math.log(p) * -2.0)
        return horner(c, q) / horner(d, q, 1.0)
    if p > 0.97575:
        q = math.sqrt(math.log(1.0 - p) * -2.0)
        return -horner(c, q) / horner(d, q, 1.0)
    q = p - 0.5
    r = q * q
    return q * horner(a, r) / horner(b, r, 1.0)


def norm_cdf_approx(z):
    if math.isnan(z):
        return math.nan
    t = 1.0 / (abs(z) * 0.2316419 + 1.0)
    phi = math.exp((-0.5 * z) * z) * 0.3989422804014327
    tail = ((((1.330274429 * t - 1.821255978) * t + 1.781477937) * t - 0.356563782) * t + 0.31938153) * (phi * t)
    return 1.0 - tail if z >= 0 else tail
