"""Python statement of the rule by which the running-sum kernels sum a window afresh when
their sums lost precision, for the bit-for-bit references of the rolling tests."""
import math

SPREAD_LIMIT = 2.0 ** 20
LEVEL_LIMIT = 2.0 ** 12


def spread_limit(w):
    return max(SPREAD_LIMIT, 4.0 * w)


def judged(m):
    return 2.0 ** -900 <= m <= 2.0 ** 900


class Guard:
    """Load of one group of sums since its last restart; `restarts` counts trips."""

    def __init__(self, limit, plain):
        self.limit, self.limit2, self.plain = limit, limit * limit, plain
        self.load, self.unit, self.armed = 0.0, 1.0, False
        self.restarts = 0

    def reset(self, m):
        self.armed = judged(m)
        if self.plain:
            if judged(m):
                self.unit = math.ldexp(1.0, -(math.frexp(m)[1] - 1))
            u = m * self.unit
            self.load = u * u
        else:
            self.load = m

    def carry(self, m):
        self.armed = self.armed or judged(m)
        if self.plain:
            u = m * self.unit
            self.load = self.load + u * u
        else:
            self.load = m if self.load < m else self.load

    def lost(self, scale):
        s = scale if scale > 0 else 0.0
        if self.plain:
            s = s * self.unit
            hit = self.armed and self.load > self.limit2 * (s * s)
        else:
            hit = self.armed and self.load > self.limit * s
        self.restarts += hit
        return hit


def first_finite(values):
    return next((float(v) for v in values if math.isfinite(v)), 0.0)
