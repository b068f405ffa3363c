"""The README's "Using quarnel" example, printing what it shows. Run: python examples/using_quarnel.py"""
import numpy as np
import pandas as pd

import quarnel as qn

rng = np.random.default_rng(1)
prices = pd.Series(100 + rng.normal(0, 1, 250).cumsum(), index=pd.bdate_range("2026-01-01", periods=250))
returns = qn.pct_change(prices).iloc[1:]               # a Series in, a Series out, same dates

print(qn.mean(returns), qn.std(returns))               # plain floats
vol = qn.rolling_std(returns, 20)                       # aligned to the dates, NaN until 20 values
print(vol.index.equals(returns.index), int(vol.isna().sum()))
t = qn.ttest_1samp(returns, 0.0)                        # a named result that also unpacks
print(round(t.statistic, 3), round(t.pvalue, 3))
est, low, high = qn.bootstrap_ci(returns, "median", 2000, 0.9, random_state=7)
print(low < est < high)
print(qn.adf_test(prices, max_lag=1).pvalue > 0.05)    # a random walk: no evidence against a unit root
print(qn.mean([1.0, np.nan, 3.0], nan_policy="omit"))  # 2.0
