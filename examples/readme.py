"""The README's first example, printing what it shows. Run: python examples/readme.py"""
import numpy as np

import quarnel_ext as q

x = np.random.default_rng(0).normal(10.0, 2.0, 1000)
x[[5, 50]] = [80.0, -40.0]                       # two outliers

print(q.mean_np(x), q.median_np(x))              # the mean is pulled by the outliers, the median is not
print(q.mad_std_np(x))                           # normal-consistent MAD, close to 2
print(q.robust_fit(x, location="huber"))         # (location, scale)
print(q.iqr_outliers_np(x, 3.0).nonzero()[0])    # beyond 3 IQR of the quartiles: [ 5 50]
print(q.rolling_mean_np(x, 50).shape)            # 951 means of 50 consecutive values: (951,)
