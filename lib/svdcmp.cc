// Singular value decomposition by Householder bidiagonalisation and
// implicit-shift QR on the bidiagonal (the Golub-Reinsch method), in float.
//
// Indexing is 1-based throughout. The bidiagonal form B is kept in q (the
// diagonal, q[1..n]) and e (the superdiagonal: e[i] couples columns i-1 and
// i, and e[1] is always 0). A = U B V^T holds at every step while B is driven
// to diagonal form, U living in a and V in v.
//
// A Householder reflection H = I + u u^T / h, with u = x - alpha e1 and
// alpha = -sign(x1) |x|, maps the vector x onto alpha e1; h = x1 alpha - |x|^2
// = alpha u1 (never 0 for x != 0, since |u1| = |x1| + |alpha|). Each vector is
// divided by the sum of its magnitudes while its reflection is built, against
// overflow and underflow, and multiplied back afterwards.
#include "svdcmp.h"

#include <cfloat>
#include <cmath>

#include "allocate.h"
#include "errors.h"

namespace {

// An unconverged singular value is given up when this iteration begins.
constexpr int kMaxIterations = 60;

// Work cells of the hypotenuse.
float pythag_at;
float pythag_bt;
float pythag_ct;

// sqrt(a^2 + b^2) without overflow or harmful underflow: the larger magnitude
// times sqrt(1 + (smaller/larger)^2); 0 when both are 0.
float pythag(float a, float b) {
  pythag_at = std::fabs(a);
  pythag_bt = std::fabs(b);
  if (pythag_at == 0.0f && pythag_bt == 0.0f) return 0.0f;
  if (pythag_at > pythag_bt) {
    pythag_ct = pythag_bt / pythag_at;
    return pythag_at * std::sqrt(1.0f + pythag_ct * pythag_ct);
  }
  pythag_ct = pythag_at / pythag_bt;
  return pythag_bt * std::sqrt(1.0f + pythag_ct * pythag_ct);
}

// Cosine and sine of the plane rotation that takes (f, g) to (r, 0), where
// r = pythag(f, g); the identity when both are 0.
void rotation(float f, float g, float r, float &c, float &s) {
  if (r == 0.0f) {
    c = 1.0f;
    s = 0.0f;
  } else {
    c = f / r;
    s = g / r;
  }
}

// Applies a rotation to columns p and p2 of m[1..rows]: column p becomes
// c p + s p2 and column p2 becomes c p2 - s p.
void rotate_columns(float **m, int rows, int p, int p2, float c, float s) {
  for (int r = 1; r <= rows; ++r) {
    const float y = m[r][p];
    const float z = m[r][p2];
    m[r][p] = y * c + z * s;
    m[r][p2] = z * c - y * s;
  }
}

// Reflection from the left that clears column i below the diagonal; the
// reflection is applied to columns i+1 .. n and its vector u left in
// a[i..m][i]. Returns alpha, the new diagonal element (0 for a zero column,
// which needs no reflection).
float reflect_column(float **a, int m, int n, int i) {
  float scale = 0.0f;
  for (int k = i; k <= m; ++k) scale += std::fabs(a[k][i]);
  if (scale == 0.0f) return 0.0f;
  float norm2 = 0.0f;
  for (int k = i; k <= m; ++k) {
    a[k][i] /= scale;
    norm2 += a[k][i] * a[k][i];
  }
  const float x1 = a[i][i];
  const float alpha = -std::copysign(std::sqrt(norm2), x1);
  const float h = x1 * alpha - norm2;
  a[i][i] = x1 - alpha;
  for (int j = i + 1; j <= n; ++j) {
    float s = 0.0f;
    for (int k = i; k <= m; ++k) s += a[k][i] * a[k][j];
    const float f = s / h;
    for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
  }
  for (int k = i; k <= m; ++k) a[k][i] *= scale;
  return scale * alpha;
}

// Reflection from the right that clears row i beyond the superdiagonal
// (i < n); applied to rows i+1 .. m, its vector left in a[i][i+1..n]. Returns
// the new superdiagonal element (0 for a zero row part).
float reflect_row(float **a, int m, int n, int i) {
  float scale = 0.0f;
  for (int k = i + 1; k <= n; ++k) scale += std::fabs(a[i][k]);
  if (scale == 0.0f) return 0.0f;
  float norm2 = 0.0f;
  for (int k = i + 1; k <= n; ++k) {
    a[i][k] /= scale;
    norm2 += a[i][k] * a[i][k];
  }
  const float x1 = a[i][i + 1];
  const float alpha = -std::copysign(std::sqrt(norm2), x1);
  const float h = x1 * alpha - norm2;
  a[i][i + 1] = x1 - alpha;
  for (int j = i + 1; j <= m; ++j) {
    float s = 0.0f;
    for (int k = i + 1; k <= n; ++k) s += a[j][k] * a[i][k];
    const float f = s / h;
    for (int k = i + 1; k <= n; ++k) a[j][k] += f * a[i][k];
  }
  for (int k = i + 1; k <= n; ++k) a[i][k] *= scale;
  return scale * alpha;
}

// Reduces a to the bidiagonal (q, e), keeping the reflection vectors in the
// cleared places. Returns the largest |q[i]| + |e[i]|, the scale of the
// tolerance below which elements of B count as zero.
float bidiagonalize(float **a, int m, int n, float *q, float *e) {
  float anorm = 0.0f;
  e[1] = 0.0f;
  for (int i = 1; i <= n; ++i) {
    q[i] = reflect_column(a, m, n, i);
    if (i < n) e[i + 1] = reflect_row(a, m, n, i);
    const float size = std::fabs(q[i]) + std::fabs(e[i]);
    if (size > anorm) anorm = size;
  }
  return anorm;
}

// V is the product G_1 G_2 .. G_{n-1} of the right reflections, built from
// the last: G_i only touches coordinates i+1 .. n. In original units
// h = e[i+1] a[i][i+1], divided in two steps against underflow.
void accumulate_right(float *const *a, int n, const float *e, float **v) {
  for (int i = n; i >= 1; --i) {
    if (i < n && e[i + 1] != 0.0f) {
      for (int j = i + 1; j <= n; ++j) {
        float s = 0.0f;
        for (int k = i + 1; k <= n; ++k) s += a[i][k] * v[k][j];
        const float f = s / a[i][i + 1] / e[i + 1];
        for (int k = i + 1; k <= n; ++k) v[k][j] += f * a[i][k];
      }
    }
    for (int j = i + 1; j <= n; ++j) {
      v[i][j] = 0.0f;
      v[j][i] = 0.0f;
    }
    v[i][i] = 1.0f;
  }
}

// U (m x n) is the product H_1 H_2 .. H_n of the left reflections applied to
// the first n columns of the identity, built in a from the last. Once V is
// formed, the right reflection vectors in row i are no longer needed. Column
// i of H_i is e_i + u / alpha; in original units h = q[i] a[i][i].
void accumulate_left(float **a, int m, int n, const float *q) {
  for (int i = n; i >= 1; --i) {
    for (int j = i + 1; j <= n; ++j) a[i][j] = 0.0f;
    if (q[i] != 0.0f) {
      for (int j = i + 1; j <= n; ++j) {
        float s = 0.0f;
        for (int k = i + 1; k <= m; ++k) s += a[k][i] * a[k][j];
        const float f = s / a[i][i] / q[i];
        for (int k = i; k <= m; ++k) a[k][j] += f * a[k][i];
      }
      for (int k = i; k <= m; ++k) a[k][i] /= q[i];
    } else {
      for (int k = i; k <= m; ++k) a[k][i] = 0.0f;
    }
    a[i][i] += 1.0f;
  }
}

// With q[l-1] negligible, e[l] is moved along row l-1 and removed by
// rotations of row l-1 against rows l .. k (from the left, so they go into
// U), which splits the block at l.
void cancel_superdiagonal(float **u, int m, float *q, float *e, int l, int k, float tol) {
  float f = e[l];  // the element of row l-1 still to be removed, in column i
  e[l] = 0.0f;
  for (int i = l; i <= k; ++i) {
    if (std::fabs(f) <= tol) break;
    const float r = pythag(f, q[i]);
    const float c = q[i] / r;
    const float s = -f / r;
    q[i] = r;
    rotate_columns(u, m, l - 1, i, c, s);
    if (i < k) {
      f = s * e[i + 1];
      e[i + 1] = c * e[i + 1];
    }
  }
}

// One implicit-shift QR step on the unreduced block l .. k (l < k): the
// shift is the eigenvalue of the trailing 2 x 2 of B^T B nearer to its last
// diagonal element; the first right rotation is the one the shifted QR step
// would use, and the bulge it creates is chased down the block by
// alternating left and right rotations.
void qr_step(float **u, int m, int n, float *q, float *e, float **v, int l, int k) {
  const float y0 = q[k - 1];
  const float z = q[k];
  const float g0 = e[k - 1];
  const float h0 = e[k];
  // t = (T11 - T22) / (2 T12) of the trailing 2 x 2 T, in factored form.
  const float t = ((y0 - z) * (y0 + z) + (g0 - h0) * (g0 + h0)) / (2.0f * h0 * y0);
  const float root = pythag(t, 1.0f);
  float x = q[l];  // diagonal element at the top of the current pair
  // (q[l]^2 - shift) / q[l]: first component of the vector to rotate.
  float f = ((x - z) * (x + z) + h0 * (y0 / (t + std::copysign(root, t)) - h0)) / x;
  float g = e[l + 1];      // element (i-1, i)
  float bulge = e[l + 1];  // second component of the vector to rotate
  for (int i = l + 1; i <= k; ++i) {
    float y = q[i];
    // Right rotation of columns i-1, i: clears the bulge above the pair.
    float r = pythag(f, bulge);
    float c, s;
    rotation(f, bulge, r, c, s);
    e[i - 1] = r;
    const float top = x * c + g * s;    // (i-1, i-1)
    const float right = g * c - x * s;  // (i-1, i)
    const float below = y * s;          // (i, i-1): the new bulge
    y *= c;                             // (i, i)
    rotate_columns(v, n, i - 1, i, c, s);
    // Left rotation of rows i-1, i: clears the bulge below the diagonal and
    // pushes one into (i-1, i+1).
    r = pythag(top, below);
    rotation(top, below, r, c, s);
    q[i - 1] = r;
    f = c * right + s * y;
    x = c * y - s * right;
    rotate_columns(u, m, i - 1, i, c, s);
    if (i < k) {
      g = c * e[i + 1];
      bulge = s * e[i + 1];
    }
  }
  e[l] = 0.0f;
  e[k] = f;
  q[k] = x;
}

// Drives B to diagonal form, the last singular value first, and makes every
// value non-negative by turning the sign of its column of V.
void diagonalize(float **u, int m, int n, float *q, float *e, float **v, float anorm) {
  const float tol = FLT_EPSILON * anorm;
  for (int k = n; k >= 1; --k) {
    for (int its = 1;; ++its) {
      // Top l of the unreduced block that ends at k; e[1] is 0, so a block
      // always ends at row 1 at the latest.
      int l = k;
      while (l > 1) {
        if (std::fabs(e[l]) <= tol) break;
        if (std::fabs(q[l - 1]) <= tol) {
          cancel_superdiagonal(u, m, q, e, l, k, tol);
          break;
        }
        --l;
      }
      if (l == k) {
        if (q[k] < 0.0f) {
          q[k] = -q[k];
          for (int j = 1; j <= n; ++j) v[j][k] = -v[j][k];
        }
        break;
      }
      if (its == kMaxIterations)
        fatal_error("svdcmp: No convergence in %d iterations", kMaxIterations);
      qr_step(u, m, n, q, e, v, l, k);
    }
  }
}

}  // namespace

void svdcmp(float **a, int m, int n, float *w, float **v) {
  if (m < n) fatal_error("svdcmp: You must augment A with extra zero rows");
  // No columns, nothing to decompose; the bidiagonal's e[1] would not exist.
  if (n < 1) return;
  float *e = allocate_vector(n + 1);
  const float anorm = bidiagonalize(a, m, n, w, e);
  accumulate_right(a, n, e, v);
  accumulate_left(a, m, n, w);
  diagonalize(a, m, n, w, e, v, anorm);
  deallocate_vector(e);
}

void svbksb(const float *const *u, const float *w, const float *const *v, int m, int n,
            const float *b, float *x) {
  float *tmp = allocate_vector(n + 1);
  for (int j = 1; j <= n; ++j) {
    if (w[j] != 0.0f) {
      float s = 0.0f;
      for (int i = 1; i <= m; ++i) s += u[i][j] * b[i];
      tmp[j] = s / w[j];
    }
  }
  for (int j = 1; j <= n; ++j) {
    float s = 0.0f;
    for (int k = 1; k <= n; ++k) s += v[j][k] * tmp[k];
    x[j] = s;
  }
  deallocate_vector(tmp);
}
