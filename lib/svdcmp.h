// Singular value decomposition and back-substitution on 1-based float arrays.
#ifndef TESSALY_SVDCMP_H
#define TESSALY_SVDCMP_H

// Decomposes the m x n matrix A held in a[1..m][1..n] (m >= n) as
// A = U diag(w) V^T: on return a holds U (m x n, orthonormal columns),
// w[1..n] the singular values (>= 0, in no particular order) and v[1..n][1..n]
// the orthogonal matrix V itself (not its transpose). Arrays are 1-based, so
// a needs (m+1) x (n+1) elements, w n+1 and v (n+1) x (n+1). Fatal when m < n
// and when one singular value has not converged when its 60th iteration
// begins (non-finite input, for instance).
void svdcmp(float **a, int m, int n, float *w, float **v);

// Solves A x = b for x[1..n] from a decomposition by svdcmp (u m x n, w, v,
// b[1..m], all 1-based); components whose w is 0 are left out, which gives
// the least-squares solution of smallest norm. Cannot fail.
void svbksb(const float *const *u, const float *w, const float *const *v, int m, int n,
            const float *b, float *x);

#endif
