// Small dense linear algebra: LU factorisation with partial pivoting of a row-major n x n
// matrix, used to solve normal equations and to read single elements of an inverse.
//
// A pivot that is exactly zero reports the matrix as singular. NaN is not caught here: it
// flows into the solution, so a NaN input gives NaN results rather than a failure.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quarnel::linalg {

class DenseLu {
public:
    // Factorises a copy of `a` (n*n values, row-major). ok() is false for a singular matrix.
    DenseLu(std::span<const double> a, std::size_t n);

    bool ok() const { return ok_; }
    std::size_t size() const { return n_; }

    // Overwrites b (n values) with the solution of A x = b. Requires ok().
    void solve_in_place(std::span<double> b) const;

    // Column j of the inverse (n values). Requires ok().
    std::vector<double> inverse_column(std::size_t j) const;

    // The whole inverse, row-major. Requires ok().
    std::vector<double> inverse() const;

private:
    std::size_t n_;
    std::vector<double> lu_;          // unit-lower L below the diagonal, U on and above it
    std::vector<std::size_t> perm_;   // row i of PA is row perm_[i] of A
    bool ok_ = true;
};

// Solves A x = b in place; false (b unspecified) when A is singular.
bool lu_solve(std::span<const double> a, std::size_t n, std::span<double> b);

}  // namespace quarnel::linalg
