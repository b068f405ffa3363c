"""Statistics on NumPy arrays and pandas objects, computed by the quarnel_ext kernels.

Functions are organised by family in submodules (``quarnel.descriptive``,
``quarnel.transforms``, ``quarnel.matrix``, ``quarnel.rolling``, ``quarnel.distributions``,
``quarnel.inference``, ``quarnel.resampling``, ``quarnel.timeseries``) and every public
name is also available here. ``quarnel.plot`` (needs matplotlib) draws the common
pictures. Inputs may be any array-like of real numbers or pandas objects; a Series in
gives a Series out.
"""
from __future__ import annotations

from quarnel_ext import RobustStats

from . import descriptive, distributions, inference, matrix, resampling, rolling, timeseries, transforms
from ._results import Interval, SignificanceResult
from .descriptive import *  # noqa: F401,F403
from .distributions import *  # noqa: F401,F403
from .inference import *  # noqa: F401,F403
from .matrix import *  # noqa: F401,F403
from .resampling import *  # noqa: F401,F403
from .rolling import *  # noqa: F401,F403
from .timeseries import *  # noqa: F401,F403
from .transforms import *  # noqa: F401,F403

__all__ = ["RobustStats", "SignificanceResult", "Interval"]
for _module in (descriptive, transforms, matrix, rolling, distributions, inference, resampling, timeseries):
    __all__ += [name for name in _module.__all__ if name not in __all__]
del _module
