/*
 * Factors a row-major square matrix once, in the constructor, into one combined L/U array plus a
 * row permutation. solve_in_place runs forward and then back substitution on that factorisation.
 * inverse_column and inverse solve against unit vectors, and lu_solve factorises and solves one
 * right-hand side.
 */
#include "platform/dense_lu.hpp"

#include <cmath>
#include <utility>

namespace quarnel::linalg {

// Copies the first n*n values of a, so a must hold at least that many; perm_ starts as the
// identity.
DenseLu::DenseLu(std::span<const double> a, std::size_t n) : n_(n), lu_(a.begin(), a.begin() + n * n), perm_(n) {
    for (std::size_t i = 0; i < n; ++i) perm_[i] = i;
    double* m = lu_.data();
    for (std::size_t k = 0; k < n; ++k) {
        // Largest magnitude in the column; the first one wins ties, so the choice is reproducible.
        std::size_t p = k;
        double best = std::fabs(m[k * n + k]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double v = std::fabs(m[i * n + k]);
            if (v > best) { best = v; p = i; }
        }
        // The largest magnitude is zero only when the whole remaining column is zero, so the
        // matrix is singular; the factorisation is left part-done.
        if (m[p * n + k] == 0.0) { ok_ = false; return; }
        if (p != k) {
            // Whole rows are swapped, including the stored L multipliers, so L stays consistent
            // with perm_.
            for (std::size_t j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
            std::swap(perm_[k], perm_[p]);
        }
        const double pivot = m[k * n + k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = m[i * n + k] / pivot;
            m[i * n + k] = f;
            // A zero multiplier would leave the row unchanged, so its update is skipped.
            if (f == 0.0) continue;
            for (std::size_t j = k + 1; j < n; ++j) m[i * n + j] -= f * m[k * n + j];
        }
    }
}

void DenseLu::solve_in_place(std::span<double> b) const {
    const std::size_t n = n_;
    const double* m = lu_.data();
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Solves L y = P b with L's implied unit diagonal. Every b value is read here, before the
        // back pass overwrites b.
        double s = b[perm_[i]];
        for (std::size_t j = 0; j < i; ++j) s -= m[i * n + j] * y[j];
        y[i] = s;
    }
    for (std::size_t i = n; i-- > 0;) {
        double s = y[i];
        // At this point b[j] for j > i already holds solution entries.
        for (std::size_t j = i + 1; j < n; ++j) s -= m[i * n + j] * b[j];
        b[i] = s / m[i * n + i];
    }
}

std::vector<double> DenseLu::inverse_column(std::size_t j) const {
    std::vector<double> e(n_, 0.0);
    // Solving A x = e_j gives column j of the inverse; for n = 2, j = 1 gives the second column.
    e[j] = 1.0;
    solve_in_place(e);
    return e;
}

std::vector<double> DenseLu::inverse() const {
    std::vector<double> inv(n_ * n_);
    for (std::size_t j = 0; j < n_; ++j) {
        const std::vector<double> col = inverse_column(j);
        // Each column is scattered into row-major order.
        for (std::size_t i = 0; i < n_; ++i) inv[i * n_ + j] = col[i];
    }
    return inv;
}

bool lu_solve(std::span<const double> a, std::size_t n, std::span<double> b) {
    const DenseLu lu(a, n);
    if (!lu.ok()) return false;
    lu.solve_in_place(b);
    return true;
}

}  // namespace quarnel::linalg
