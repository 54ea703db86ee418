#!/usr/bin/python3
"""Clusters the data file written by bench_kmeans with scikit-learn's KMeans
(64 centres) and prints the time and the average squared distance of a
pattern to its nearest centre, for comparison with bench_kmeans.

Needs Debian's python3-sklearn (apt-get install python3-sklearn); it is used
by this benchmark script only. Usage: kmeans_sklearn.py [data file]
"""
import sys
import time

import numpy as np
from sklearn.cluster import KMeans

path = sys.argv[1] if len(sys.argv) > 1 else "/tmp/tessaly_kmeans_bench.data"
data = np.loadtxt(path, dtype=np.float64)[:, 1:]
for label, kwargs in (("k-means++, 1 start", {"n_init": 1}),
                      ("k-means++, 10 starts", {"n_init": 10})):
    start = time.perf_counter()
    km = KMeans(n_clusters=64, random_state=0, **kwargs).fit(data)
    secs = time.perf_counter() - start
    print("scikit-learn KMeans (%s): %.3f s, %d iterations, final average squared "
          "distance to the nearest centre: %.4f" % (label, secs, km.n_iter_, km.inertia_ / len(data)))
