// The family tables the registry draws on; one binding file defines each.
#pragma once

#include "module/function.hpp"

namespace quarnel::bindings {

extern const py::FamilyTable kDescriptive;   // descriptive.cpp: moments, medians, MAD, IQR, percentile
extern const py::FamilyTable kRobust;        // robust.cpp: trimmed, winsorised, Qn, biweight, Huber
extern const py::FamilyTable kTransforms;    // transforms.cpp: transforms, outlier flags, KDE, axis means
extern const py::FamilyTable kRobustModel;   // robust_model.cpp: robust_fit, robust_score
extern const py::ClassDef kRobustStatsClass; // robust_model.cpp: the RobustStats class
extern const py::FamilyTable kMatrix;        // matrix.cpp: covariance, correlation, Gram, distances
extern const py::FamilyTable kRollingBasic;  // rolling_basic.cpp: running mean/std engine, _nan_np, axis 0
extern const py::FamilyTable kRollingMulti;  // rolling_multi.cpp: the fused multi-statistic engine
extern const py::FamilyTable kRollingPairs;  // rolling_pairs.cpp: rolling cov/corr/beta/linreg, autocorrelation
extern const py::FamilyTable kRollingOrder;  // rolling_order.cpp: min/max/range, cv, counts, median
extern const py::FamilyTable kDistributions;      // distributions.cpp: normal, exponential, uniform laws
extern const py::FamilyTable kInferenceMeans;     // inference_means.cpp: t-tests, mean interval, Cohen's d, Hedges' g
extern const py::FamilyTable kInferenceVariance;  // inference_variance.cpp: ANOVA, Levene, Bartlett, F, variance interval
extern const py::FamilyTable kInferenceRank;      // inference_rank.cpp: Mann-Whitney, rank effects, correlation tests
extern const py::FamilyTable kInferenceGof;       // inference_gof.cpp: Kolmogorov-Smirnov, Jarque-Bera, Anderson-Darling
extern const py::FamilyTable kContingency;        // contingency.cpp: chi-square, proportions, odds ratio, p_adjust
extern const py::FamilyTable kResampling;         // resampling.cpp: bootstrap, permutation tests, jackknife, blocks
extern const py::FamilyTable kTimeseriesAcf;      // timeseries_acf.cpp: ACF, ACVF, CCF, PACF variants
extern const py::FamilyTable kTimeseriesDiagnostics;   // timeseries_diagnostics.cpp: portmanteau, DW, BG, runs
extern const py::FamilyTable kTimeseriesSpectral;      // timeseries_spectral.cpp: periodogram, Welch, features
extern const py::FamilyTable kTimeseriesStationarity;  // timeseries_stationarity.cpp: ADF, KPSS, PP, ZA, VR

}  // namespace quarnel::bindings
