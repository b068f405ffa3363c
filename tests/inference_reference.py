"""The summaries the inference tests are defined on, step by step in Python floats.

Python float arithmetic is IEEE double without fused operations, so these give the exact
bits the module must return for statistics built from them.
"""
import math


def seq_sum(values):
    s = 0.0
    for v in values:
        s += float(v)
    return s


def kahan_ss(values, mean):
    s = c = 0.0
    for v in values:
        d = float(v) - mean
        y = d * d - c
        t = s + y
        c = (t - s) - y
        s = t
    return s


def summary(values):
    """(n, mean, ss, var) as the mean-based tests form them."""
    n = len(values)
    mean = seq_sum(values) / n
    ss = kahan_ss(values, mean)
    return n, mean, ss, (ss / (n - 1) if n >= 2 else math.nan)


def sci6(v):
    """Six-decimal scientific notation with a bare exponent, from Python's own formatting."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    mantissa, exponent = format(v, ".6e").split("e")
    return f"{mantissa}e{int(exponent)}"


def nonfinite_message(name):
    return f"{name} contains NaN or Inf; quarnel v0.3 nan_policy is 'reject'"
