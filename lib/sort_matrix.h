// Ordering the rows of a float matrix by one column.
#ifndef TESSALY_SORT_MATRIX_H
#define TESSALY_SORT_MATRIX_H

// Orders rows 0..nrows-1 into descending order of column col by a selection
// from the end: for c = nrows down to 1 the row among 0..c-1 with the
// smallest value in col (the highest such row among equal values) trades
// contents with row c-1 when it is not already there. The row pointers stay;
// the contents of ncols columns move. Returns the number of exchanges, or -1
// for a NULL matrix. Runs in a few passes over the keys and rows, O(nrows)
// for more than a thousand rows, each row moved once; its scratch is one
// row, 8 bytes a row (the key sort's, then the replay's, never both at
// once), and one 8-byte word a row more; when the rows lie evenly in one
// block (as allocate_matrix lays them) those words are the row-pointer
// array itself, holding other values during the call and the same pointers
// on return: the rows are never held twice. Fatal when col lies
// outside 0..ncols-1 (with nrows > 0), or when the scratch cannot be
// allocated.
int sort_matrix_rows(int nrows, int ncols, int col, float **matrix);

// The same selection done by a plain scan for every c: O(nrows^2), exactly
// the same rows, order and count as sort_matrix_rows. Kept as its reference
// for tests and the benchmark.
int sort_matrix_rows_selection(int nrows, int ncols, int col, float **matrix);

#endif
