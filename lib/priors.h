// The process-wide class-priors sampler: draws a class by its prior, then
// that class's next pattern.
#ifndef TESSALY_PRIORS_H
#define TESSALY_PRIORS_H

// Builds the sampler over npatterns patterns of the given classes (replacing
// any previous one): one list of positions per class, shuffled when
// random_flag is set (an empty class then warns), and the cumulative table of
// the priors normalised by their sum. A class of nclasses or more, a negative
// prior or priors that do not sum to more than 0 are fatal. When no class
// with a positive prior has patterns it warns once, and
// priors_data_available() tells the caller to hand out nothing.
void init_priors_data(const int *classes, int nclasses, int npatterns, int random_flag,
                      const float *priors_list);

// Draws a class: the first whose cumulative prior is above one uniform draw,
// else the last class.
int get_priors_class(void);

// The class a draw r in [0, 1] selects (what get_priors_class does with its
// draw).
int priors_class_of_draw(float r);

// The next position of the class's list (reshuffled, when random_flag was
// set, each time it is used up), or -1 when the class has no patterns.
int get_priors_index(int class_);

// 1 when some class with a positive prior has patterns, else 0 (also when no
// sampler exists).
int priors_data_available(void);

// Checks the n priors of a database's priors list for the routine who and
// scales them in place to sum to 1 (each divided by the double sum, unless
// that is 1 already). A negative prior ("who: prior %g is negative") or a
// sum not above 0 ("who: the priors sum to %g, not more than 0") is fatal.
void priors_normalize_list(const char *who, float *priors, int n);

// Frees the lists. Cannot fail.
void free_priors_data(void);

#endif
