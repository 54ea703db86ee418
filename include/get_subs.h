// Line readers of the toolkit's text files: class, map and sequence data
// lines (normalized and reduced to the selected features), sequence lists,
// error-file lines, and the small counting helpers around them.
#ifndef TESSALY_GET_SUBS_H
#define TESSALY_GET_SUBS_H

#include <cstdio>

// One error-file line as read back. The caller provides the vectors and the
// counts (or reallocate_error_lines does).
struct ERROR_LINE {
  int trial;  // pattern number
  int desired_class;
  int class_;     // class the classifier chose
  int err_f;      // error flag
  float rmserr;   // the pattern's cost
  float *inputs;  // [ninputs], detail level 3
  int ninputs;
  float *outputs;          // [noutputs], detail level 2 and above
  float *desired_outputs;  // [noutputs], map error lines
  int noutputs;
};

// One sequence of a sequence list.
struct DATA_BLOCK {
  char fname[256];      // joined path of the frame file
  int class_;           // class of the sequence
  int ninputs;          // tokens on the first frame line
  int start;            // index of the sequence's first frame among all frames
  int npatterns;        // number of frames
  float **data_matrix;  // [npatterns][ninputs], one row per frame
};

// Reads one token of at most length-1 characters into string, skipping
// leading blanks and tabs. Returns 1 when a blank or tab ended it, 0 when the
// newline did (or the line was empty), -1 at end of file (even after some
// characters), 2 when it filled the buffer (the next character is dropped and
// the rest of the word is the next token).
int get_line_token(FILE *fptr, char *string, int length);

// The data and error-file line readers below cut their lines as
// get_line_token does (tokens of at most 63 characters) and take the whole
// line from the stream, through its newline or to the end of the file,
// however much of it they need; one that reads nothing (get_seq_line with
// nraw 0, an error line below level 1) leaves the stream alone. Numbers are
// read as strtof and strtol read the whole token. A line longer than
// TEXT_INPUT_MAX_LINE (64 MiB) is fatal, naming the file.

// Reads one class line: class, then nraw values; normalizes them when
// norm_flag is set and stores the selected inputs (all nraw when ninputs is
// 0, features[1..ninputs] of a non-empty feature list, else the first
// ninputs) into input. Returns the class, or -1 at end of file. A malformed
// line, a negative class, or sizes that do not fit the data (ninputs > nraw,
// a feature outside 0..nraw-1, a normalization of another input count) are
// fatal.
int get_class_line(FILE *fptr, const char *filename, float *input, int nraw, int norm_flag,
                   const int *features, int ninputs);

// Writes "%d" with the class, " %g" per input and "\n". A write failure is
// fatal.
void write_class_line(FILE *fptr, const char *filename, const float *inputs, int class_,
                      int ninputs);

// Reads one mapping line: nraw inputs (normalized and selected as for class
// lines) into input and noutputs targets into output. Returns 0, or -1 at end
// of file; malformed lines are fatal.
int get_map_line(FILE *fptr, const char *filename, float *input, float *output, int nraw,
                 int ninputs, int noutputs, int norm_flag, const int *features);

// Reads one frame line of nraw values into input (normalized and selected).
// Returns the ending code of the last token read (0 or 1), or -1 at end of
// file and when nraw is 0; malformed lines are fatal.
int get_seq_line(FILE *fptr, const char *filename, float *input, int nraw, int norm_flag,
                 const int *features, int ninputs);

// Read one error-file line written at detail level error_file_verbosity into
// *err_line_p, using its vectors and counts. Return 0 (a level below 1 reads
// nothing), or -1 at end of file; malformed lines are fatal.
int get_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                 int error_file_verbosity);
int get_map_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                     int error_file_verbosity);
int get_seq_err_line(FILE *fptr, const char *filename, ERROR_LINE *err_line_p,
                     int error_file_verbosity);

// Read up to n_trials lines into the rows of trial_data (and trial_class or
// desire). Return the number of lines read; at end of file the next class
// entry gets -1. Malformed lines are fatal.
int load_class_data(FILE *data_file, int n_trials, int nraw, int ninputs, int *trial_class,
                    float **trial_data, int normalize, const char *data_fname, const int *features);
int load_map_data(FILE *data_file, int n_trials, int nraw, int noutputs, int ninputs,
                  float **desire, float **trial_data, int normalize, const char *data_fname,
                  const int *features);
int load_trial_data(FILE *data_file, int map_flag, int n_trials, int nraw, int noutputs,
                    int ninputs, int *trial_class, float **desire, float **trial_data,
                    int normalize, const char *data_fname, const int *features);

// Reads every classification error line into a new array (grown 256 lines
// at a time, made by reallocate_error_lines), stores it through err_lines and
// returns the number of lines read. A level below 1 reads nothing, stores
// NULL and returns 0.
int load_error_file_data(FILE *fptr, const char *fname, ERROR_LINE **err_lines,
                         int error_file_verbosity, int ninputs, int noutputs);

// Returns an array of new_size lines whose lines old_size.. get vectors of
// ninputs, noutputs and noutputs floats and both counts. old_size 0 releases
// error_lines (if any) with the vectors this module gave it and makes a new
// array; new_size 0 then returns NULL. Otherwise the array grows in place or
// moves, keeping its lines. The module owns the vectors. Allocation failure
// is fatal.
ERROR_LINE *reallocate_error_lines(ERROR_LINE *error_lines, int old_size, int new_size, int ninputs,
                                   int noutputs);

// Reads one sequence list line into *blockp and returns the frame file,
// opened and positioned at the sequence's first frame (the caller closes
// it), or NULL at the end of the list. An unknown label or a file that
// cannot be opened is fatal.
FILE *get_seq_file(FILE *list_file, const char *data_path, const char *filename, DATA_BLOCK *blockp,
                   char **labels);

// Loads at most nsequences sequences of the list path/filename with their
// frames into a new block array stored through block_list (the caller owns
// the array and each block's matrix). nraw 0 takes the first block's input
// count. Returns the number of list lines taken; a block with fewer inputs
// than nraw is fatal.
int load_seq_files(const char *path, const char *filename, DATA_BLOCK **block_list, char **labels,
                   int normalize, const int *features, int ninputs, int nraw, int nsequences);

// The class index of a label: i for an exact match with labels[i+1] of a
// non-empty counted list; else the token as a decimal integer (within
// 0..count-1 when labels exist); else -1.
int label2class(const char *token, char **labels);

// Counts the newline characters up to the end of the file, then rewinds.
int get_n_lines(FILE *fp);

// Counts the non-empty tokens on the first line, then rewinds.
int get_n_tokens(FILE *fp);

// Reads up to and including the next newline, or to the end of the file.
void skip_to_eol(FILE *fp);

// Count the classes of up to npatterns lines into priors_list[1..noutputs]
// (first token of each line), stopping at end of file, a non-integer or a
// class outside 0..noutputs-1 (warned); then rewind.
void find_class_priors(FILE *fp, int npatterns, int noutputs, float *priors_list);
void find_seq_priors(FILE *fp, int npatterns, int noutputs, float *priors_list);

// Adds the frame count of each of up to npatterns listed sequences to its
// class's element of priors_list[1..noutputs]; returns the total number of
// frames and rewinds the list.
int find_frame_priors(FILE *fp, int npatterns, int noutputs, float *priors_list,
                      const char *data_path, const char *filename, char **labels);

// Stores the selected inputs of one class line whose nraw raw values were
// read before (raw_line, left unchanged) into input, normalized when
// norm_flag is set: what get_class_line stores after reading the line, with
// the same size checks (fatal).
void select_class_inputs(const float *raw_line, float *input, int nraw, int norm_flag,
                         const int *features, int ninputs);

#endif
