"""Result objects: frozen, with named fields, and unpacking as tuples (as SciPy's do).

Each is a typing.NamedTuple: attribute access by name, tuple unpacking and indexing, and
construction costs little, which matters for per-call overhead on small samples.
"""
from __future__ import annotations

from typing import NamedTuple


class SignificanceResult(NamedTuple):
    """A test statistic and its p-value."""
    statistic: float
    pvalue: float


class Interval(NamedTuple):
    """A point estimate with the lower and upper bounds of its interval."""
    estimate: float
    low: float
    high: float
