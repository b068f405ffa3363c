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
    return math.sqrt(fsum_order([(v - m) * (v - m) for v in vals]) / (n - 1))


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


# ---------------------------------------------------------------- models of the functions

def sample_stat(x, stat):
    return stat_of(list(x), stat, "onepass")


def jackknife_values(x, stat):
    n = len(x)
    if stat == "mean":
        s = fsum_order(x)
        return [(s - v) / (n - 1) for v in x]
    if stat == "std":
        s1, s2 = fsum_order(x), fsum_order([v * v for v in x])
        out = []
        for v in x:
            m = (s1 - v) / (n - 1)
            var = (s2 - v * v - (m * (n - 1)) * m) / (n - 2)
            out.append(0.0 if var <= 0 else math.sqrt(var))
        return out
    return [median_sorted(sort_nan_last(x[:i] + x[i + 1:])) for i in range(n)]


def bca(x, stat, b, conf, base):
    x = [float(v) for v in x]
    n = len(x)
    theta = sample_stat(x, stat)
    d = sort_nan_last(draws(x, stat, b, base, "onepass"))
    if math.isnan(conf):
        return theta, math.nan, math.nan
    c = sum(1 for v in d if v < theta)
    z0 = norm_ppf_approx(min(max(c / b, 1e-10), 0.9999999999))
    jk = jackknife_values(x, stat)
    jbar = fsum_order(jk, -0.0) / n
    dd = [jbar - v for v in jk]
    n3, d2 = fsum_order([e * (e * e) for e in dd]), fsum_order([e * e for e in dd])
    a = n3 / (d2 ** 1.5 * 6) if d2 > 0 else 0.0
    alpha = (1 - conf) * 0.5

    def adj(z):
        s = z + z0
        p = norm_cdf_approx(s / (1 - a * s) + z0)
        return p if math.isnan(p) else min(max(p, 0.0), 1.0)

    return theta, quantile_from_sorted(d, adj(norm_ppf_approx(alpha))), quantile_from_sorted(d, adj(norm_ppf_approx(1 - alpha)))


def t_interval(x, b, conf, base):
    x = [float(v) for v in x]
    n = len(x)
    mean = fsum_order(x) / n
    ss = fsum_order([(v - mean) * (v - mean) for v in x])
    ts = []
    for i in range(b):
        vals = resample_values(x, stream(base, i))
        m = fsum_order(vals) / n
        se = math.sqrt(fsum_order([(v - m) * (v - m) for v in vals]) / (n - 1)) / math.sqrt(n)
        t = (m - mean) / se if se > 0 else math.nan
        if math.isfinite(t):
            ts.append(t)
    if not ts or math.isnan(conf):
        return mean, math.nan, math.nan
    ts = sort_nan_last(ts)
    alpha = (1 - conf) * 0.5
    se = math.sqrt(ss / (n - 1)) / math.sqrt(n)
    return mean, mean - se * quantile_from_sorted(ts, 1 - alpha), mean - se * quantile_from_sorted(ts, alpha)


def bayesian_weights(n, base, i):
    g = stream(base, i)
    e = [-math.log(max(g.unit(), 1e-15)) for _ in range(n)]
    s = fsum_order(e)
    return e, [v * (1.0 / s) for v in e]


def bayesian(x, stat, b, conf, base):
    x = [float(v) for v in x]
    n = len(x)
    if not (0 < conf < 1) or b == 0 or n == 0:
        return math.nan, math.nan, math.nan
    theta = sample_stat(x, stat)
    out = []
    for i in range(b):
        _, w = bayesian_weights(n, base, i)
        if stat == "median":
            order = sorted(range(n), key=lambda k: (math.isnan(x[k]), 0.0 if math.isnan(x[k]) else x[k]))
            r, cum = x[order[-1]], 0.0
            for k in order:
                cum += w[k]
                if cum >= 0.5:
                    r = x[k]
                    break
        else:
            m = fsum_order([w[k] * x[k] for k in range(n)])
            r = m
            if stat == "std":
                v = fsum_order([(w[k] * (x[k] - m)) * (x[k] - m) for k in range(n)])
                r = 0.0 if v <= 0 else math.sqrt(v)
        out.append(r)
    kept = [v for v in out if math.isfinite(v)]
    if not kept:
        return theta, math.nan, math.nan
    kept = sort_nan_last(kept)
    alpha = (1 - conf) * 0.5
    return theta, quantile_from_sorted(kept, alpha), quantile_from_sorted(kept, 1 - alpha)


def corr_draw(x, y, g):
    n = len(x)
    sx = sy = sxx = syy = sxy = 0.0
    for _ in range(n):
        j = g.index(n)
        a, c = x[j], y[j]
        sxy += a * c
        sxx += a * a
        syy += c * c
        sx += a
        sy += c
    mx, my = sx / n, sy / n
    vx, vy = sxx / n - mx * mx, syy / n - my * my
    return math.nan if (vx <= 0 or vy <= 0) else (sxy / n - mx * my) / math.sqrt(vx * vy)


def bootstrap_corr(x, y, b, conf, base):
    x, y = [float(v) for v in x], [float(v) for v in y]
    kept = [r for r in (corr_draw(x, y, stream(base, i)) for i in range(b)) if math.isfinite(r)]
    if not kept:
        return math.nan, math.nan, math.nan
    return percentile_ci(kept, conf)


def _extreme(alt, tp, t):
    if alt in ("two-sided", "two_sided"):
        return abs(tp) >= abs(t)
    return tp >= t if alt == "greater" else tp <= t


def permutation_mean_diff(x, y, b, alt, base):
    x, y = [float(v) for v in x], [float(v) for v in y]
    nx, ny = len(x), len(y)
    t = fsum_order(x) / nx - fsum_order(y) / ny
    if math.isnan(t):
        return t, math.nan
    c = 0
    for i in range(b):
        buf = x + y
        stream(base, i).shuffle(buf)
        c += _extreme(alt, fsum_order(buf[:nx]) / nx - fsum_order(buf[nx:]) / ny, t)
    return t, (c + 1) / (b + 1)


def permutation_corr(x, y, b, alt, base):
    x, y = [float(v) for v in x], [float(v) for v in y]
    n = len(x)

    def sums(v):
        return fsum_order(v), fsum_order([a * a for a in v]), fsum_order([x[k] * v[k] for k in range(n)])

    sx, sxx = fsum_order(x), fsum_order([a * a for a in x])
    sy, syy, sxy = sums(y)
    mx, my = sx / n, sy / n
    vx, vy = sxx / n - mx * mx, syy / n - my * my
    r = math.nan if (vx <= 0 or vy <= 0) else (sxy / n - my * mx) / math.sqrt(vy * vx)
    if not math.isfinite(r):
        return r, math.nan
    c = 0
    for i in range(b):
        buf = list(y)
        if n > 1:
            stream(base, i).shuffle(buf)
        s, ss, sp = sums(buf)
        m = s / n
        v = ss / n - m * m
        if vx <= 0 or v <= 0:
            continue
        rp = (sp / n - m * mx) / math.sqrt(vx * v)
        c += math.isfinite(rp) and _extreme(alt, rp, r)
    return r, (c + 1) / (b + 1)


def jab(x, b, base):
    x = [float(v) for v in x]
    n, m = len(x), len(x) - 1
    se = []
    for i in range(n):
        sub = x[:i] + x[i + 1:]
        g = stream(base, i)
        means = [fsum_order([sub[g.index(m)] for _ in range(m)]) / m for _ in range(b)]
        mbar = fsum_order(means) / b
        se.append(math.sqrt(fsum_order([(v - mbar) * (v - mbar) for v in means]) / (b - 1 if b >= 2 else 1)))
    sbar = fsum_order(se) / n
    return math.sqrt((n - 1) / n * fsum_order([(v - sbar) * (v - sbar) for v in se]))


def block_means(x, block_len, b, base, scheme):
    x = [float(v) for v in x]
    n, L = len(x), block_len
    g = Stream(base)
    nb = -(-n // L)
    out = []
    for _ in range(b):
        vals = []
        if scheme == "moving":
            blocks = 0
            while True:
                s = g.index(n)
                vals += x[s:min(n, s + L)]
                if len(vals) >= n:
                    break
                blocks += 1
                if blocks >= nb:
                    break
        elif scheme == "circular":
            blocks = 0
            while True:
                s = g.index(n)
                blocks += 1
                for t in range(L):
                    vals.append(x[(s + t) % n])
                    if len(vals) >= n:
                        break
                if len(vals) >= n or blocks >= nb:
                    break
        else:
            p = min(1.0, max(1e-12, 1.0 / L))
            j = g.index(n)
            for _ in range(n):
                vals.append(x[j])
                j = g.index(n) if g.unit() < p else (j + 1) % n
        out.append(fsum_order(vals) / len(vals))
    return out


def block_ci(x, block_len, b, conf, base, scheme):
    means = sort_nan_last(block_means(x, block_len, b, base, scheme))
    mean = fsum_order([float(v) for v in x], -0.0) / len(x)
    if math.isnan(conf):
        return mean, math.nan, math.nan
    alpha = (1 - conf) * 0.5
    return mean, quantile_from_sorted(means, alpha), quantile_from_sorted(means, 1 - alpha)
