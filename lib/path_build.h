// Joining a directory and a file name.
#ifndef TESSALY_PATH_BUILD_H
#define TESSALY_PATH_BUILD_H

// Joins str1 and str2 with one '/' (none after an empty or '/'-ended str1);
// a str2 that begins with '/' is taken as it is, without str1. The result
// lies in a static buffer of 255 characters that the next call overwrites;
// either argument may be that buffer. A join that does not fit warns and returns an
// empty string, so the following nn_fopen fails with its own message.
char *path_build(const char *str1, const char *str2);

// Joins the same way, without a length limit, into a new block from nn_malloc
// that the caller frees with nn_free. Fatal only if allocation fails.
char *path_create(const char *str1, const char *str2);

#endif
