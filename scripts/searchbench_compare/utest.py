"""The Mann-Whitney U test between the runs of two columns."""
import math


def mann_whitney(first, second):
    """Two-sided Mann-Whitney U test by the normal approximation with tie and continuity
    correction, as scipy's mannwhitneyu gives it for samples of 9 or more (the p-value Google
    Benchmark's compare.py reports). Returns (U of the first sample, p)."""
    n1, n2 = len(first), len(second)
    pooled = sorted(first + second)
    n = n1 + n2
    mean_rank = {}
    tie_term = 0
    start = 0
    while start < n:
        value = pooled[start]
        end = start + 1
        while end < n and pooled[end] == value:
            end += 1
        mean_rank[value] = (start + 1 + end) / 2  # ranks start+1 .. end
        tied = end - start
        tie_term += tied * tied * tied - tied
        start = end
    rank_sum_first = sum(map(mean_rank.__getitem__, first))
    u_first = rank_sum_first - n1 * (n1 + 1) / 2
    u = max(u_first, n1 * n2 - u_first)
    variance = n1 * n2 / 12 * ((n + 1) - tie_term / (n * (n - 1)))
    if variance <= 0:  # every value the same: nothing tells the samples apart
        return u_first, 1.0
    z = (u - n1 * n2 / 2 - 0.5) / math.sqrt(variance)
    return u_first, min(1.0, math.erfc(z / math.sqrt(2)))
