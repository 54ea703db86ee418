// Output squashing functions (sigmoid kinds) and the cost-function codes:
// names, pattern costs, averages, the final layer and output derivatives.
#ifndef TESSALY_SIGM_H
#define TESSALY_SIGM_H

// Sigmoid kinds (code 2 is not a kind).
enum SIGM_KIND {
  SIGM = 0,      // 1 / (1 + e^(-p x))
  SYM_SIGM = 1,  // 2 / (1 + e^(-p x)) - 1
  STEP = 3,      // 1 when x >= 0, else 0
  LINEAR = 4     // x
};

// Cost-function codes; 0 to 4 and 11 have output derivatives (training
// costs), the others only score and report.
enum COST_FUNC_CODE {
  SQ_ERR = 0,            // "RMS Err": mean of (o - d)^2, averaged as a root
  CROSS_ENTROPY = 1,     // "Cross Entropy": mean of d ln o + (1 - d) ln(1 - o)
  MAX_LIKE = 2,          // "-log(LIKE)": ln o[k]; softmax final layer
  PC_PROC = 3,           // "RMS Err": as SQ_ERR, derivative without slope
  CFOM = 4,              // "Cost FOM": top-two difference
  AVG_LOG_LIKE = 5,      // "Avg LogL": o[k], outputs are log10 likelihoods
  CENTERS_ONLY = 6,      // "Centers": no cost column in reports
  PERCENT_ERR_ONLY = 7,  // "": no cost column in reports
  AVE_SQ_ERR = 8,        // "ave.sq.err": clustering distance
  CLUS_LOG_LIKE = 9,     // "log_like": outputs are log10 likelihoods
  ARTMAP_ERR = 10,       // "unknown"
  ROC_COST = 11          // "ROC area": the ROC-area training cost
};

// The sigmoid of kind type with parameter param at net input val; -p x in
// float, exponential and division in double. Fatal "sigm:  function type %d
// not allowed" for a kind other than 0, 1, 3, 4.
float sigm(float val, int type, float param);

// The slope of kind type expressed through its output val. Fatal "dsigm:
// function of type %d not allowed" for an unknown kind.
float dsigm(float val, int type, float param);

// Sets up a training cost: code 4 sets the top-two-difference steepness to
// param, code 11 (re)creates the ROC-area cost for (int)param outputs with
// 200 bins; other codes do nothing. Cannot fail.
void init_cost(int cost_func, float param);

// The pattern cost of outputs against desired_outputs (noutputs each) under
// code type. An unknown code warns and gives the mean squared error; code 11
// without a ROC-area state for noutputs outputs behaves as code 0. 0 when
// noutputs < 1.
float calc_cost(const float *outputs, const float *desired_outputs, int noutputs, int type);

// As calc_cost, also writing each output's share into cost_vector
// [noutputs]; unknown codes give d - o per output and their mean, silently.
float calc_cost_vector(const float *outputs, const float *desired_outputs, float *cost_vector,
                       int noutputs, int type);

// The average of cost_cnt accumulated pattern costs: the root of the mean for
// codes 0 and 3, the mean otherwise; 0 when cost_cnt < 1. Cannot fail.
float calc_avg_cost(float cost_sum, int cost_cnt, int cost_func);

// Squashes the net inputs [noutputs] into outputs [noutputs]: the softmax
// e^(p x) / sum under code 2 (left unnormalised when every exponential is
// 0), otherwise sigm of kind sigm_type. Fatal for an unknown kind.
void calc_final_sigm(const float *inputs, float *outputs, int noutputs, int sigm_type,
                     float sigm_param, int cost_func);

// Writes the output-layer error derivative [noutputs] for back-propagation.
// Returns 1 when nothing needs applying (every output within tolerance
// under codes 0 to 3, or a code without derivative, which leaves derivative
// untouched), else 0. Fatal for an unknown sigmoid kind where one is used.
int calc_output_deriv(const float *desired_outputs, const float *outputs, float tolerance,
                      float *derivative, int noutputs, int sigm_type, float sigm_param,
                      int cost_func);

// The static display name of a cost code ("unknown" for codes it does not
// know). Cannot fail.
const char *cost_string(int cost_func);

#endif
