"""Timing shared by the scikit-learn comparison scripts. Importing it first
keeps numpy and scikit-learn to one thread: the thread counts must be set
before they start their thread pools."""
import os
import time

for _name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_name] = "1"

ROUNDS = 3


def best_cpu_seconds(fit):
    """The least CPU time of ROUNDS calls of fit, and the last result."""
    best, result = float("inf"), None
    for _ in range(ROUNDS):
        start = time.process_time()
        result = fit()
        best = min(best, time.process_time() - start)
    return best, result
