// Counts the windows that the rolling running-sum kernels sum afresh for lost precision.
// Usage: restart_counts X.bin Y.bin JOB...   with JOB = name:window; X and Y hold raw
// doubles of equal length. Prints one count per job, in order.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernels/rolling/axis0.hpp"
#include "kernels/rolling/cv.hpp"
#include "kernels/rolling/nan_trailing.hpp"
#include "kernels/rolling/pair_sums.hpp"
#include "kernels/rolling/restart.hpp"
#include "kernels/rolling/running_mean_std.hpp"

using namespace quarnel::rolling;

// Reads whole doubles until one cannot be read, so a missing file gives an empty vector and
// trailing partial bytes are dropped.
static std::vector<double> load(const char* path) {
    std::vector<double> v;
    if (FILE* f = std::fopen(path, "rb")) {
        double d;
        while (std::fread(&d, sizeof d, 1, f) == 1) v.push_back(d);
        std::fclose(f);
    }
    return v;
}

int main(int argc, char** argv) {
    // Exit code 2 when either data file path is absent.
    if (argc < 3) return 2;
    // Only x sets n; y is read by the paired jobs alone.
    const std::vector<double> x = load(argv[1]), y = load(argv[2]);
    const std::size_t n = x.size();
    for (int a = 3; a < argc; ++a) {
        const std::string job = argv[a];
        const std::string name = job.substr(0, job.find(':'));
        // The window follows the colon, e.g. "cov:20" gives name cov and w = 20.
        const std::size_t w = std::strtoull(job.c_str() + job.find(':') + 1, nullptr, 10);
        const std::size_t L = full_windows(n, w);
        // o1 and o2 take the full-window kernels' outputs, sized L by full_windows; the NaN
        // kernels write all n slots of t.
        std::vector<double> o1(L), o2(L), t(n);
        // The counter is shared, so it is reset before each job to make every printed count that
        // job's alone.
        precision_restarts = 0;
        // An empty {} fills the output slot not asked for. An axis0 job with L = 0 runs nothing
        // but passes the final name test, so it prints 0; any other unknown name exits with code 3
        // after earlier counts have printed.
        if (name == "mean") rolling_mean_std_vec(x, w, o1, {});
        else if (name == "std") rolling_mean_std_vec(x, w, {}, o2);
        else if (name == "mean_std") rolling_mean_std_vec(x, w, o1, o2);
        else if (name == "mean_nan") rolling_mean_nan_vec(x, w, t);
        else if (name == "std_nan") rolling_std_nan_vec(x, w, t);
        else if (name == "zscore_nan") rolling_zscore_nan_vec(x, w, t);
        else if (name == "axis0_mean" && L) rolling_mean_axis0(x.data(), n, 1, w, o1.data());
        else if (name == "axis0_mean_std" && L) rolling_mean_std_axis0(x.data(), n, 1, w, o1.data(), o2.data());
        else if (name == "cv") rolling_cv(x, w, o1);
        else if (name == "cov") rolling_cov(x, y, w, o1);
        else if (name == "corr") rolling_corr(x, y, w, o1);
        else if (name == "cov_valid") rolling_cov_valid(x, y, w, o1);
        else if (name == "corr_valid") rolling_corr_valid(x, y, w, o1);
        else if (name == "beta") rolling_beta_valid(x, y, w, o1);
        else if (name == "linreg") rolling_linreg_valid(x, y, w, o1, o2);
        else if (name.rfind("axis0", 0) != 0) return 3;
        std::printf("%zu\n", precision_restarts);
    }
    return 0;
}
