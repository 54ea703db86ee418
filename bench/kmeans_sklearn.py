#!/usr/bin/python3
"""Clusters the data file written by bench_kmeans with scikit-learn's KMeans
(64 centres), for comparison with bench_kmeans. Everything is timed in CPU
seconds with one thread, best of three:

- the time per pass of Lloyd's iterations, with the reading of the data, the
  k-means++ start and the set-up of a fit left out: a fit of N passes less a
  fit of one pass from the same start, over N - 1;
- the whole fit with k-means++ for 1 and 10 starts, with its iterations and
  the final average squared distance of a pattern to its nearest centre.

Needs Debian's python3-sklearn (apt-get install python3-sklearn); it is used
by this benchmark script only. Usage: kmeans_sklearn.py [data file [passes]]
"""
# First: it keeps numpy and scikit-learn to one thread.
from peer_timing import best_cpu_seconds  # isort: skip

import sys

import numpy as np
from sklearn.cluster import KMeans, kmeans_plusplus

CENTRES = 64


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tessaly_kmeans_bench.data"
    passes = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    data = np.loadtxt(path, dtype=np.float64)[:, 1:]

    start_centres, _ = kmeans_plusplus(data, CENTRES, random_state=0)

    def lloyd(n):
        return KMeans(n_clusters=CENTRES, init=start_centres, n_init=1, max_iter=n, tol=0.0,
                      algorithm="lloyd").fit(data)

    one, _ = best_cpu_seconds(lambda: lloyd(1))
    many, km = best_cpu_seconds(lambda: lloyd(passes))
    if km.n_iter_ < 2:
        print("scikit-learn KMeans: converged in one pass; no time per pass")
    else:
        print("scikit-learn KMeans, Lloyd passes after k-means++ and set-up: %.2f ms per pass "
              "(%d passes)" % (1000.0 * (many - one) / (km.n_iter_ - 1), km.n_iter_))

    for label, starts in (("k-means++, 1 start", 1), ("k-means++, 10 starts", 10)):
        secs, km = best_cpu_seconds(
            lambda: KMeans(n_clusters=CENTRES, random_state=0, n_init=starts).fit(data))
        print("scikit-learn KMeans (%s), whole fit: %.3f s, %d iterations, final average squared "
              "distance to the nearest centre: %.4f" % (label, secs, km.n_iter_, km.inertia_ / len(data)))


if __name__ == "__main__":
    main()
