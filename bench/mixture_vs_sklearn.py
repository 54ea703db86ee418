#!/usr/bin/python3
"""EM passes of the Gaussian-mixture module beside scikit-learn's
GaussianMixture fitted per class with the same covariance type and the same
starting means, weights and precisions, at 100,000 and at 1,000,000
patterns (or the sizes given).

Both sides are timed in CPU seconds with one thread and take their least
disturbed figure: the module its best pass, the peer the best of three
fits, its time per pass leaving out the reading of the data, the set-up and
the initialisation of a fit (a fit of N passes less a fit of one pass from
the same start, over N - 1). The module's median pass is printed too. Each size prints module / peer per pass for full
and diagonal covariances; the target is 0.80 or less.

Usage: bench/mixture_vs_sklearn.py build/bench/bench_mixture [passes [sizes...]]
Needs Debian's python3-sklearn (run with the system python3)."""
# First: it keeps numpy and scikit-learn to one thread.
from peer_timing import best_cpu_seconds  # isort: skip

import re
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from sklearn.exceptions import ConvergenceWarning
from sklearn.mixture import GaussianMixture


def peer(x, y, centres, passes):
    """Seconds per pass and mean log-likelihood (natural log) per kind."""
    d = x.shape[1]
    result = {}
    for kind in ("full", "diag"):
        seconds, total = 0.0, 0.0
        for c in np.unique(y):
            xc = x[y == c]
            means = centres[centres[:, 0] == c, 1:]
            g = len(means)
            precisions = np.tile(np.eye(d), (g, 1, 1)) if kind == "full" else np.ones((g, d))

            def fit(n):
                return GaussianMixture(n_components=g, covariance_type=kind, max_iter=n, tol=0.0,
                                       reg_covar=0.0, weights_init=np.full(g, 1.0 / g),
                                       means_init=means, precisions_init=precisions).fit(xc)

            one, _ = best_cpu_seconds(lambda: fit(1))
            many, gm = best_cpu_seconds(lambda: fit(passes))
            seconds += (many - one) / (gm.n_iter_ - 1)
            total += gm.lower_bound_ * len(xc)
        result[kind] = (seconds, total / len(x))
    return result


def main():
    program = sys.argv[1]
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    sizes = [int(s) for s in sys.argv[3:]] or [100000, 1000000]
    if passes < 2:
        sys.exit("passes must be at least 2: the time per pass is a difference of fits")
    warnings.simplefilter("ignore", ConvergenceWarning)
    for size in sizes:
        with tempfile.TemporaryDirectory() as tmp:
            ours = subprocess.run([program, str(passes), tmp, str(size)], check=True,
                                  capture_output=True, text=True).stdout
            data = np.loadtxt(tmp + "/data.txt")
            centres = np.loadtxt(tmp + "/centres.txt")
        print("%d patterns x %d inputs, %d passes" % (len(data), data.shape[1] - 1, passes))
        print("module (log-likelihood per pattern, natural log):")
        print(ours, end="")
        y, x = data[:, 0].astype(int), data[:, 1:]
        theirs = peer(x, y, centres, passes)
        print("scikit-learn GaussianMixture per class (CPU, one thread; set-up and start left out):")
        for kind, (seconds, ave_ln) in theirs.items():
            print("%-8s passes %d  seconds/pass %.4f  ave_ln %.6f" % (kind, passes, seconds, ave_ln))
        for kind, (seconds, _) in theirs.items():
            own = float(re.search(r"^%s .*best ([0-9.]+)" % kind, ours, re.M).group(1))
            print("%-8s %8d patterns: module / peer per pass %.2f (target 0.80 or less)"
                  % (kind, len(data), own / seconds))
        print()


if __name__ == "__main__":
    main()
