// The abstainview program's option table: its variables with their defaults
// and the 20 rows that its main parses.
#ifndef TESSALY_ABSTAINVIEW_ARGS_H
#define TESSALY_ABSTAINVIEW_ARGS_H

#include "nnargs.h"

// The options; the main owns one (file scope), its functions read it
// directly, and the parser writes it through the rows of abstainview_argtab.
// File names are joined to plot_exp_path.
struct ABSTAINVIEW_ARGS {
  const char *plot_exp_path = "";                // -pathexp
  const char *error_fname = "reject.err";        // -ferror: the error file read
  const char *abstainview_fname = "reject.plot"; // -fplot: the plot file written
  int noutputs = 0;                              // -noutputs: outputs on each error-file line, 1..65536
  int npatterns = 0;                             // -npatterns: lines read (0 or more than the file: all)
  float reject_xmin = 0.0f;                      // -xmin: x axis (percent rejected)
  float reject_xmax = 100.0f;                    // -xmax
  float reject_ymin = 0.0f;                      // -ymin: y axis (percent error)
  float reject_ymax = 100.0f;                    // -ymax
  float reject_xstep = 10.0f;                    // -xstep
  float reject_ystep = 10.0f;                    // -ystep
  const char *reject_plot_label = "Error Rate vs Rejection Rate    ";  // -title: below the graph
  float table_begin = 0.0f;                      // -table_begin: first sampled rejection rate, 0..100
  float table_end = 100.0f;                      // -table_end: last sampled rejection rate, 0..100
  float table_step = 2.0f;                       // -table_step: sampling step, > 0
  int verbose = 1;                               // -verbose: 0 no table, 1 sampled, 2 full
  int sum_to_one = 0;                            // -sum_to_one: divide by the line's output sum
  int mac_reject_flag = 0;                       // -mac: write the two-column curve file
  const char *mac_rejectlines_fname = "reject.mac";  // -fmaclines
  int no_graphics = 0;                           // -no_graphics: plot file only, no viewer
};

// Rows in the abstainview table.
constexpr int ABSTAINVIEW_TAB_SIZE = 20;

// Fills tab[0..ABSTAINVIEW_TAB_SIZE-1] with the rows bound to the fields of
// *args; only table_begin and table_end have a range (0 to 100). Cannot fail.
inline void abstainview_argtab(ABSTAINVIEW_ARGS *args, ARG *tab) {
  ABSTAINVIEW_ARGS &a = *args;
  const ARG rows[ABSTAINVIEW_TAB_SIZE] = {
      {"pathexp", ARG_STRING, &a.plot_exp_path, "path to experiment files", 0, 0},
      {"ferror", ARG_STRING, &a.error_fname, "name of error file (appended)", 0, 0},
      {"fplot", ARG_STRING, &a.abstainview_fname, "name of plot file (appended)", 0, 0},
      {"noutputs", ARG_INT, &a.noutputs, "number of outputs", 0, 0},
      {"npatterns", ARG_INT, &a.npatterns, "number of patterns or points", 0, 0},
      {"xmin", ARG_FLOAT, &a.reject_xmin, "lower x axis limit", 0, 0},
      {"xmax", ARG_FLOAT, &a.reject_xmax, "upper x axis limit", 0, 0},
      {"ymin", ARG_FLOAT, &a.reject_ymin, "lower y axis limit", 0, 0},
      {"ymax", ARG_FLOAT, &a.reject_ymax, "upper y axis limit", 0, 0},
      {"xstep", ARG_FLOAT, &a.reject_xstep, "step for x axis", 0, 0},
      {"ystep", ARG_FLOAT, &a.reject_ystep, "step for y axis", 0, 0},
      {"title", ARG_STRING, &a.reject_plot_label, "displayed at bottom of graph", 0, 0},
      {"table_begin", ARG_FLOAT, &a.table_begin, "percent rejection rate for first table entry",
       0, 100},
      {"table_end", ARG_FLOAT, &a.table_end, "percent rejection rate for last table entry", 0,
       100},
      {"table_step", ARG_FLOAT, &a.table_step, "step size for rejection rate for table entries",
       0, 0},
      {"verbose", ARG_INT, &a.verbose, "0=No Table, 1=Sampled Table, 2=Full Table", 0, 0},
      {"sum_to_one", ARG_FLAG, &a.sum_to_one, "Normalize outputs to sum to one", 0, 0},
      {"mac", ARG_FLAG, &a.mac_reject_flag, "create files for Macintosh plotting", 0, 0},
      {"fmaclines", ARG_STRING, &a.mac_rejectlines_fname,
       "Macintosh percent error plot data file (appended)", 0, 0},
      {"no_graphics", ARG_FLAG, &a.no_graphics, "create plot file, but do not display it", 0, 0},
  };
  for (int i = 0; i < ABSTAINVIEW_TAB_SIZE; i++) tab[i] = rows[i];
}

#endif
