// The tree module: records and registry, breadth-first growth with
// univariate and linear-combination splits, weakest-link pruning,
// classification, and the tree part of the model file.
#include "splitter.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "heap.h"
#include "main_subs.h"
#include "model.h"
#include "nearest.h"
#include "param_util.h"

namespace {

MODEL_REGISTRY spltpp{};  // registry of trees

// The smallest positive float: the starting largest class share, and (as its
// negative) the starting best score and the strength of a terminal node.
constexpr float kTiny = FLT_TRUE_MIN;

// Patterns per block of input vectors: blocks of about 1 MB (at least 1024
// patterns). Blocks never move, so a pattern's input pointer stays valid
// while the pattern array grows; and blocks of that size are mapped from
// the system one by one, so that each goes back to it when growth releases
// it.
int input_block(const BTREEP t) {
  constexpr int kBlockBytes = 1 << 20;
  return std::max(1024, kBlockBytes / (4 * std::max(t->params.ninputs, 1)));
}

BTREEP tree_of(int model) {
  if (model < 0 || model >= spltpp.length || spltpp.list[model] == nullptr)
    fatal_error("splitter: no tree model %d", model);
  return reinterpret_cast<BTREEP>(spltpp.list[model]);
}

// ------------------------------------------------------------ nodes

}  // namespace

// Node records and their vectors come out of blocks, the first of 64 KB,
// each next one twice as large up to 4 MB, so that a tree of many nodes
// costs a few allocations, not three per node, and its large blocks are
// taken up a huge page at a time; a small tree keeps small blocks. Records
// live until the tree is freed. A univariate split's weights are 1 at the
// split input and 0 elsewhere: such trees keep one shared row per input
// they split on and point every node's beta at its row, instead of a vector
// per node.
struct SplitterNodePool {
  static constexpr size_t kFirstBlockBytes = size_t{1} << 16;
  static constexpr size_t kLastBlockBytes = size_t{1} << 22;
  std::vector<char *> blocks;
  char *current = nullptr;    // the block records are taken from
  size_t size = 0;            // its size
  size_t used = 0;            // bytes taken from it
  // The shared weight rows, each [ninputs], made when first used: row i 1
  // at i, row ninputs all 0. A tree of many inputs then holds one row per
  // input it splits on, not a table of ninputs squared.
  std::vector<float *> rows;  // [ninputs + 1], NULL for a row not made yet
  int nrows = 0;              // the ninputs the rows were made for
};

namespace {

// n bytes of zeroed pool memory, aligned for a node record.
void *pool_bytes(SplitterNodePool &pool, size_t n) {
  constexpr size_t align = alignof(BTNODE);
  n = (n + align - 1) / align * align;
  if (n > SplitterNodePool::kFirstBlockBytes / 4) {
    // A large piece (the weight table of many inputs) gets a block of its own.
    pool.blocks.push_back(static_cast<char *>(allocate_structvector(static_cast<long long>(n), 1)));
    return pool.blocks.back();
  }
  if (pool.current == nullptr || pool.used + n > pool.size) {
    pool.size = pool.size == 0 ? SplitterNodePool::kFirstBlockBytes
                               : std::min(2 * pool.size, SplitterNodePool::kLastBlockBytes);
    pool.current = static_cast<char *>(allocate_structvector(static_cast<long long>(pool.size), 1));
    pool.blocks.push_back(pool.current);
    pool.used = 0;
  }
  void *piece = pool.current + pool.used;
  pool.used += n;
  return piece;
}

SplitterNodePool &pool_of(BTREEP t) {
  if (t->node_pool == nullptr) t->node_pool = new SplitterNodePool;
  return *t->node_pool;
}

// Zeroed floats [n] of the tree's pool; null when n is not positive.
float *pool_floats(BTREEP t, int n) {
  if (n <= 0) return nullptr;
  return static_cast<float *>(pool_bytes(pool_of(t), sizeof(float) * static_cast<size_t>(n)));
}

// The weights of a univariate split on input i, or of no split (i =
// ninputs): a row of the tree's shared table. Null without inputs.
float *weight_row(BTREEP t, int i) {
  const int ninputs = t->params.ninputs;
  if (ninputs <= 0) return nullptr;
  SplitterNodePool &pool = pool_of(t);
  if (pool.nrows != ninputs) {
    pool.rows.assign(static_cast<size_t>(ninputs) + 1, nullptr);
    pool.nrows = ninputs;
  }
  float *&row = pool.rows[static_cast<size_t>(i)];
  if (row == nullptr) {
    row = pool_floats(t, ninputs);
    if (i < ninputs) row[i] = 1.0f;
  }
  return row;
}

// True when beta is a row of the shared table (not a node's own vector):
// the row of its first non-zero weight, or of no split when it has none.
bool is_weight_row(const BTREEP t, const float *beta) {
  const SplitterNodePool *pool = t->node_pool;
  if (pool == nullptr || pool->rows.empty() || beta == nullptr) return false;
  int i = 0;
  while (i < pool->nrows && beta[i] == 0.0f) i++;
  return pool->rows[static_cast<size_t>(i)] == beta;
}

// A zeroed node record of the tree's pool.
BTNODE *new_node_record(BTREEP t) {
  return static_cast<BTNODE *>(pool_bytes(pool_of(t), sizeof(BTNODE)));
}

void free_node_pool(BTREEP t) {
  if (t->node_pool == nullptr) return;
  for (char *block : t->node_pool->blocks) deallocate_structvector(block);
  delete t->node_pool;
  t->node_pool = nullptr;
}

// Clears a node to the state of a new one and gives it its class shares and
// zero weights: its own vectors, made in the pool when it has none, or in a
// univariate tree the shared row of no split. Its pattern list is set by
// the caller (a slice of the tree's list), so a node never reserves room
// for the whole training set.
void initialize_node(BTREEP t, BTNODE *node) {
  const int nclasses = t->params.nclasses;
  const int ninputs = t->params.ninputs;
  float *distribs = node->class_distribs;
  float *beta = node->beta;
  if (distribs == nullptr) distribs = pool_floats(t, nclasses);
  if (!t->params.linear)
    beta = weight_row(t, ninputs);
  else if (beta == nullptr || is_weight_row(t, beta))
    beta = pool_floats(t, ninputs);
  std::memset(node, 0, sizeof *node);
  node->motherno = node->selfno = node->yesno = node->nono = -1;
  node->class_ = -1;
  node->split_input = -1;
  if (nclasses > 0) {
    std::fill(distribs, distribs + nclasses, 0.0f);
    node->class_distribs = distribs;
  }
  if (ninputs > 0) {
    if (t->params.linear) std::fill(beta, beta + ninputs, 0.0f);
    node->beta = beta;
  }
}

// Makes room in the node table for entry number `number`.
void reserve_bins(BTREEP t, int number) {
  BTBODY &b = t->body;
  if (number < b.bins_size) return;
  // Doubled in a wide type: near the int limit the table takes just the
  // entries it needs, which an int always counts.
  long long newsize = b.bins_size > 0 ? b.bins_size : 128;
  while (newsize <= number) newsize *= 2;
  if (newsize > INT_MAX) newsize = static_cast<long long>(number) + 1;
  if (b.bins == nullptr)
    b.bins = reinterpret_cast<BTLINK *>(allocate_pvector(newsize));
  else
    b.bins = reinterpret_cast<BTLINK *>(
        reallocate_pvector(reinterpret_cast<void **>(b.bins), static_cast<unsigned int>(b.bins_size),
                           static_cast<unsigned int>(newsize)));
  b.bins_size = static_cast<int>(newsize);
}

// Numbers a node in creation order and enters it into the node table.
void add_new_node(BTREEP t, BTNODE *node, const char *kind) {
  BTBODY &b = t->body;
  BTNODE *mother = node->mother;
  if (mother != nullptr && std::strcmp(kind, "root") != 0) {
    node->motherno = mother->selfno;
    node->selfno = b.nbins;
    if (std::strcmp(kind, "yes") == 0)
      mother->yesno = node->selfno;
    else if (std::strcmp(kind, "no") == 0)
      mother->nono = node->selfno;
    else
      fatal_error("\n  ERROR: child kind %s is unknown. \n", kind);
  } else {
    node->motherno = -1;
    node->selfno = b.nbins;
  }
  reserve_bins(t, b.nbins);
  b.bins[node->selfno] = node;
  b.nbins++;
}

BTNODE *make_child(BTREEP t, BTNODE *mother, const char *kind) {
  const bool yes = std::strcmp(kind, "yes") == 0;
  if (!yes && std::strcmp(kind, "no") != 0)
    fatal_error("\n ERROR in make_child: child kind %s is unknown \n", kind);
  BTNODE *child = new_node_record(t);
  initialize_node(t, child);
  child->mother = mother;
  if (yes)
    mother->yeschild = child;
  else
    mother->nochild = child;
  child->level = mother->level + 1;
  add_new_node(t, child, kind);
  return child;
}

// Class shares, class, probability and error share of a node.
void set_node_class(BTREEP t, BTNODE *node) {
  const int nclasses = t->params.nclasses;
  float *d = node->class_distribs;
  std::fill(d, d + nclasses, 0.0f);
  node->max_distrib = kTiny;
  node->class_ = -1;
  for (int j = 0; j < node->npatterns; j++) d[node->patterns[j]->class_] += 1.0f;
  if (node->npatterns == 0) {
    warning("There are %d patterns at node #(%d); class = %d", node->npatterns, node->selfno,
            node->class_);
  } else {
    const float n = static_cast<float>(node->npatterns);
    for (int i = 0; i < nclasses; i++) {
      d[i] /= n;
      if (d[i] > node->max_distrib) {
        node->max_distrib = d[i];
        node->class_ = i;
      }
    }
  }
  const int total = t->params.npatterns;
  if (total == 0 || node->npatterns == 0) {
    node->probability = -1.0f;
    warning("There are %d patterns in tree; %d patterns in bin #(%d)\n", total, node->npatterns,
            node->selfno);
  } else {
    node->probability = static_cast<float>(node->npatterns) / static_cast<float>(total);
  }
  node->node_misclass = (1.0f - node->max_distrib) * node->probability;
}

bool is_terminal(const BTNODE *node) { return node->yeschild == nullptr && node->nochild == nullptr; }

void set_node_addresses(BTREEP t, BTNODE *node) {
  BTLINK *bins = t->body.bins;
  node->mother = node->motherno >= 0 ? bins[node->motherno] : nullptr;
  node->yeschild = node->yesno >= 0 ? bins[node->yesno] : nullptr;
  node->nochild = node->nono >= 0 ? bins[node->nono] : nullptr;
}

// The split value of an input vector at a node: one input, or the weighted
// sum of all inputs in a linear tree.
float node_split_value(const BTREEP t, const BTNODE *node, const float *inputs) {
  if (!t->params.linear) return inputs[node->split_input];
  float v = 0.0f;
  for (int i = 0; i < t->params.ninputs; i++) v += node->beta[i] * inputs[i];
  return v;
}

// ------------------------------------------------------------ threshold scan

template <typename Values>
float split_value_of(const Values &v, int n, int p) {
  if (p < n - 1) {
    const float a = v(p);
    const float b = v(p + 1);
    if (a != b && std::fabs((a + b) / (b - a)) < 1e-4) return 0.0f;
    return (a + b) * 0.5f;
  }
  const float x = v(p);
  return x < 0 ? x - 0.01f * x : x + 0.01f * x;
}

// The scan of sorted values behind splitter_find_best_split, over accessors
// so that the presorted per-input lists are scanned in place.
template <typename Values, typename Classes>
int scan_best_split(int n, int nclasses, const Classes &cls, float *phi_best, const Values &v,
                    int *yes, int *no) {
  std::fill(yes, yes + nclasses, 0);
  std::fill(no, no + nclasses, 0);
  for (int i = 0; i < n; i++) no[cls(i)]++;
  int nL = 0;
  int nR = n;
  int result = -1;
  // n squared in single precision; the count product in double, since it
  // overflows an int above 46,340 patterns.
  const float n2 = static_cast<float>(n) * static_cast<float>(n);
  int i = 0;
  while (i < n) {
    const float t = split_value_of(v, n, i);
    // Equal values move together. The first pattern always moves, so that
    // values that do not compare (NaN) cannot stall the scan.
    do {
      const int c = cls(i);
      no[c]--;
      yes[c]++;
      nL++;
      nR--;
      i++;
    } while (i < n && v(i) <= t);
    i--;
    const float fac =
        static_cast<float>(2.0 * nL * static_cast<double>(nR)) / (n2 + 1e-5f);
    float sum = 0.0f;
    const double dl = static_cast<double>(nL) + 1e-5;
    const double dr = static_cast<double>(nR) + 1e-5;
    for (int j = 0; j < nclasses; j++)
      sum += static_cast<float>(std::fabs(yes[j] / dl - no[j] / dr));
    const float phi = fac * sum;
    if (phi > *phi_best) {
      *phi_best = phi;
      result = i;
    }
    i++;
  }
  return result;
}

int scan_arrays(int n, int nclasses, const int *classes, float *phi_best, const float *values,
                int *yes, int *no) {
  return scan_best_split(
      n, nclasses, [classes](int i) { return classes[i]; }, phi_best,
      [values](int i) { return values[i]; }, yes, no);
}

// Orders n values ascending, carrying their classes along. The scan that
// follows moves equal values together, so only the sorted values and which
// classes share each value matter, not the order among equal values: any
// correct sort gives exactly the results of the heapsort the search was
// defined with. A radix sort on the float bits does it in three linear
// passes; short lists use a comparison sort. NaN keeps a fixed place (by
// its sign bit, beyond the infinities), so no input can upset either sort.
struct ValueClass {
  uint32_t key;  // the float's bits, mapped so that unsigned order is float order
  int cls;
};

uint32_t sort_key(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

float key_value(uint32_t key) {
  const uint32_t bits = (key & 0x80000000u) ? key & 0x7fffffffu : ~key;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

struct SortScratch {
  std::vector<ValueClass> a, b;
};

void sort_with_classes(int n, float *values, int *classes, SortScratch &scratch) {
  if (n <= 1) return;
  std::vector<ValueClass> &a = scratch.a;
  std::vector<ValueClass> &b = scratch.b;
  if (static_cast<int>(a.size()) < n) {
    a.resize(n);
    b.resize(n);
  }
  for (int i = 0; i < n; i++) a[i] = {sort_key(values[i]), classes[i]};
  if (n < 256) {
    std::sort(a.begin(), a.begin() + n,
              [](const ValueClass &x, const ValueClass &y) { return x.key < y.key; });
  } else {
    // Three passes of 11, 11 and 10 bits, each stable, lowest bits first.
    ValueClass *from = a.data();
    ValueClass *to = b.data();
    for (int shift : {0, 11, 22}) {
      int count[2049] = {};
      for (int i = 0; i < n; i++) count[((from[i].key >> shift) & 2047u) + 1]++;
      for (int d = 0; d < 2048; d++) count[d + 1] += count[d];
      for (int i = 0; i < n; i++) to[count[(from[i].key >> shift) & 2047u]++] = from[i];
      std::swap(from, to);
    }
    if (from != a.data()) std::copy(from, from + n, a.data());
  }
  for (int i = 0; i < n; i++) {
    values[i] = key_value(a[i].key);
    classes[i] = a[i].cls;
  }
}

// ------------------------------------------------------------ growth state

// One input's value and pattern number in a presorted list.
struct SortedEntry {
  float value;
  int pattern;
};

// Working state of one growth. Without linear splits every input keeps its
// patterns sorted once at the root; a node's patterns then occupy the same
// slice [offset, offset + n) of every list (and of the tree's pattern list),
// and splitting a node partitions each slice stably, so no node is ever
// sorted again. The sorted values are what a per-node sort would
// produce: the scan moves equal values together, so the order among them
// does not matter.
struct Growth {
  BTREEP t;
  int linear;
  int npatterns;
  std::vector<std::vector<SortedEntry>> sorted;  // [ninputs][npatterns] (univariate only)
  std::vector<SortedEntry> entry_scratch;        // [npatterns / 2 + 1] partitions' scratch
  std::vector<unsigned char> goes_yes;           // [npatterns] by pattern number
  std::vector<int> index_scratch;                // [npatterns]
  SortScratch pair_scratch;                      // [npatterns] twice
  // Each pattern's class by pattern number, one byte each when the classes
  // fit (else empty): the scans look classes up in pattern order, which
  // this small array keeps in cache where the pattern records do not.
  std::vector<uint8_t> class_bytes;              // [npatterns]
};

int pattern_number(const BTREEP t, const PATTERN *p) { return static_cast<int>(p - t->patterns); }

int node_offset(const BTREEP t, const BTNODE *node) {
  return static_cast<int>(node->patterns - t->body.pattern_list);
}

void allocate_growth_scratch(BTREEP t) {
  BTBODY &b = t->body;
  const int n = t->params.npatterns;
  b.classes = allocate_ivector(n);
  b.search_array = allocate_vector(n);
  b.yes_class_count = allocate_ivector(t->params.nclasses);
  b.no_class_count = allocate_ivector(t->params.nclasses);
  if (t->params.linear) {
    b.linear_classes = allocate_ivector(n);
    b.linear_search_array = allocate_vector(n);
    b.linear_beta = allocate_vector(t->params.ninputs);
    b.linear_node_data = allocate_matrix(t->params.ninputs, n);
    b.median = allocate_vector(t->params.ninputs);
    b.range = allocate_vector(t->params.ninputs);
  }
}

void free_growth_scratch(BTREEP t) {
  BTBODY &b = t->body;
  deallocate_ivector(b.classes);
  deallocate_vector(b.search_array);
  deallocate_ivector(b.yes_class_count);
  deallocate_ivector(b.no_class_count);
  deallocate_ivector(b.linear_classes);
  deallocate_vector(b.linear_search_array);
  deallocate_vector(b.linear_beta);
  deallocate_matrix(b.linear_node_data);
  deallocate_vector(b.median);
  deallocate_vector(b.range);
  b.classes = nullptr;
  b.search_array = nullptr;
  b.yes_class_count = b.no_class_count = nullptr;
  b.linear_classes = nullptr;
  b.linear_search_array = nullptr;
  b.linear_beta = nullptr;
  b.linear_node_data = nullptr;
  b.median = b.range = nullptr;
}

// Sorts every input's values once, with their pattern numbers. The input
// vectors of the stored patterns are copied into the lists block by block,
// each block released as soon as it is copied: from then on the lists hold
// the only copy of the inputs, so growth never keeps two, and the stored
// patterns keep their classes but no inputs (a univariate growth reads
// nothing else of them).
void presort_inputs(Growth &g) {
  BTREEP t = g.t;
  const int n = g.npatterns;
  const int ninputs = t->params.ninputs;
  g.sorted.resize(ninputs);
  for (std::vector<SortedEntry> &list : g.sorted) list.resize(n);
  for (int b = 0; b < t->ninput_blocks; b++) {
    const int first = b * input_block(t);
    const int count = std::min(input_block(t), n - first);
    const float *block = t->input_blocks[b];
    for (int j = 0; j < count; j++)
      for (int k = 0; k < ninputs; k++)
        g.sorted[k][first + j] = {block[static_cast<size_t>(j) * ninputs + k], first + j};
    deallocate_vector(t->input_blocks[b]);
    t->input_blocks[b] = nullptr;
  }
  for (int j = 0; j < n; j++) t->patterns[j].inputs = nullptr;
  deallocate_pvector(reinterpret_cast<void **>(t->input_blocks));
  t->input_blocks = nullptr;
  t->ninput_blocks = 0;
  // NaN sorts last and never breaks the ordering the sort relies on.
  auto before = [](const SortedEntry &a, const SortedEntry &b) {
    return a.value < b.value || (!std::isnan(a.value) && std::isnan(b.value));
  };
  for (std::vector<SortedEntry> &list : g.sorted) std::sort(list.begin(), list.end(), before);
}

// ------------------------------------------------------------ split search

// Median and inverse quartile range per input, and the node's inputs in
// those units. An input whose quartile range is 0 keeps its raw values and
// is stored as median 0, range 1, so that converting the found weights back
// to raw units leaves its weight as searched.
void copy_and_normalize_data(Growth &g, BTNODE *node) {
  BTREEP t = g.t;
  BTBODY &b = t->body;
  const int n = node->npatterns;
  int *index = g.index_scratch.data();
  for (int i = 0; i < t->params.ninputs; i++) {
    float *row = b.linear_node_data[i];
    for (int j = 0; j < n; j++) row[j] = node->patterns[j]->inputs[i];
    b.median[i] = 0.0f;
    b.range[i] = 1.0f;
    if (n == 0) continue;
    heap_sort(n, row, index);
    const float q1 = row[index[n / 4]];
    const float q3 = row[index[3 * n / 4]];
    const float median = row[index[n / 2]];
    const float range = std::fabs(q3 - q1);
    if (range != 0.0f) {
      b.median[i] = median;
      b.range[i] = 1.0f / range;
      for (int j = 0; j < n; j++) row[j] = (row[j] - median) * b.range[i];
    }
  }
}

// Best single-input split of a node. Returns the input, or -1 when no split
// scores above 0 (also when the node has no patterns and nothing was scored).
int set_univariate_split(Growth &g, BTNODE *node) {
  BTREEP t = g.t;
  BTBODY &b = t->body;
  const int n = node->npatterns;
  const int nclasses = t->params.nclasses;
  if (g.linear) copy_and_normalize_data(g, node);
  float phi_best = -kTiny;
  int best_input = -1;
  float best_threshold = 0.0f;
  const int offset = node_offset(t, node);
  if (!g.linear) node->beta = weight_row(t, t->params.ninputs);
  for (int k = 0; k < t->params.ninputs; k++) {
    if (g.linear) node->beta[k] = 0.0f;
    int p;
    if (g.linear) {
      float *values = b.search_array;
      int *classes = b.classes;
      const float *row = b.linear_node_data[k];
      for (int j = 0; j < n; j++) {
        values[j] = row[j];
        classes[j] = node->patterns[j]->class_;
      }
      sort_with_classes(n, values, classes, g.pair_scratch);
      p = scan_arrays(n, nclasses, classes, &phi_best, values, b.yes_class_count,
                      b.no_class_count);
      if (p != -1) best_threshold = splitter_split_value(values, n, p);
    } else {
      const SortedEntry *list = g.sorted[k].data() + offset;
      const PATTERN *patterns = t->patterns;
      const uint8_t *class_bytes = g.class_bytes.data();
      auto values = [list](int i) { return list[i].value; };
      if (class_bytes != nullptr) {
        auto classes = [list, class_bytes](int i) { return static_cast<int>(class_bytes[list[i].pattern]); };
        p = scan_best_split(n, nclasses, classes, &phi_best, values, b.yes_class_count,
                            b.no_class_count);
      } else {
        auto classes = [list, patterns](int i) { return patterns[list[i].pattern].class_; };
        p = scan_best_split(n, nclasses, classes, &phi_best, values, b.yes_class_count,
                            b.no_class_count);
      }
      if (p != -1) best_threshold = split_value_of(values, n, p);
    }
    if (p != -1) best_input = k;
  }
  if (best_input == -1 || phi_best == 0.0f) {
    node->split_constant = 0.0f;
    node->split_input = -1;
    return -1;
  }
  node->split_constant = best_threshold;
  if (g.linear)
    node->beta[best_input] = 1.0f;
  else
    node->beta = weight_row(t, best_input);
  node->split_input = best_input;
  return best_input;
}

// Each of the node's patterns' weighted sum of its normalised inputs, in
// node order, with its class.
void set_linear_combination_values(BTREEP t, const BTNODE *node, const float *beta,
                                   float *values, int *classes) {
  BTBODY &b = t->body;
  const int n = node->npatterns;
  for (int j = 0; j < n; j++) {
    values[j] = 0.0f;
    classes[j] = node->patterns[j]->class_;
  }
  for (int i = 0; i < t->params.ninputs; i++) {
    const float w = beta[i];
    const float *row = b.linear_node_data[i];
    for (int j = 0; j < n; j++) values[j] += w * row[j];
  }
}

// Line search on input k: the shift delta and offset gamma that score best
// over six scans (three offsets, patterns on each side of zero).
void find_best_delta_and_gamma(Growth &g, const BTNODE *node, int k, float *pdelta,
                               float *pgamma) {
  BTREEP t = g.t;
  BTBODY &b = t->body;
  const int n = node->npatterns;
  const float *z = b.linear_node_data[k];
  const float *v = b.search_array;
  const int *classes = b.classes;
  float *u = b.linear_search_array;
  int *ucls = b.linear_classes;
  const float c = node->split_constant;
  float best = 0.0f;
  *pdelta = 0.0f;
  *pgamma = 0.0f;
  static const float gammas[3] = {-0.25f, 0.0f, 0.25f};
  for (float gamma : gammas) {
    for (int side = 0; side < 2; side++) {
      int m = 0;
      for (int j = 0; j < n; j++) {
        const float d = z[j] + gamma;
        if (side == 0 ? d > 0 : d < 0) {
          u[m] = (v[j] - c) / d;
          ucls[m] = classes[j];
          m++;
        }
      }
      sort_with_classes(m, u, ucls, g.pair_scratch);
      const int q = scan_arrays(m, t->params.nclasses, ucls, &best, u, b.yes_class_count,
                                b.no_class_count);
      if (q != -1) {
        *pdelta = splitter_split_value(u, m, q);
        *pgamma = gamma;
      }
    }
  }
}

// Improves the node's starting split (normalised units) one weight at a time,
// then converts weights and threshold back to raw input units.
void set_linear_combination_parameters(Growth &g, BTNODE *node) {
  BTREEP t = g.t;
  BTBODY &b = t->body;
  const int ninputs = t->params.ninputs;
  const int nclasses = t->params.nclasses;
  const int n = node->npatterns;
  float *beta = node->beta;
  const float epsilon = 1e-5f;
  float previous = 0.0f;
  float score = 0.0f;
  int cycles = 0;
  float change;
  do {
    for (int k = 0; k < ninputs; k++) {
      std::copy(beta, beta + ninputs, b.linear_beta);
      b.linear_split_constant = node->split_constant;
      set_linear_combination_values(t, node, beta, b.search_array, b.classes);
      float delta, gamma;
      find_best_delta_and_gamma(g, node, k, &delta, &gamma);
      beta[k] -= delta;
      node->split_constant += delta * gamma;
      float s = 0.0f;
      for (int i = 0; i < ninputs; i++) s += std::fabs(beta[i]);
      if (s != 0.0f) {
        for (int i = 0; i < ninputs; i++) beta[i] /= s;
        node->split_constant /= s;
      }
      set_linear_combination_values(t, node, beta, b.search_array, b.classes);
      sort_with_classes(n, b.search_array, b.classes, g.pair_scratch);
      float phi = 0.0f;
      const int p = scan_arrays(n, nclasses, b.classes, &phi, b.search_array, b.yes_class_count,
                                b.no_class_count);
      score = p == -1 ? 0.0f : phi;
      if (score > previous) {
        node->split_constant = splitter_split_value(b.search_array, n, p);
      } else {
        std::copy(b.linear_beta, b.linear_beta + ninputs, beta);
        node->split_constant = b.linear_split_constant;
      }
    }
    change = score - previous;
    cycles++;
    previous = score;
  } while (change > epsilon && cycles < 5);
  for (int k = 0; k < ninputs; k++) {
    beta[k] = beta[k] * b.range[k];
    node->split_constant = node->split_constant + beta[k] * b.median[k];
  }
}

// ------------------------------------------------------------ node split

bool need_to_split(const BTREEP t, const BTNODE *node) {
  if (node->max_distrib >= 1.0f) return false;
  const float leaf_min = t->params.leaf_min_npatterns;
  if (leaf_min > 1.0f && static_cast<float>(node->npatterns) <= leaf_min) return false;
  return true;
}

// Marks each pattern's side; true when all fall on one side.
bool bad_division(Growth &g, const BTNODE *node, int *pnyes) {
  BTREEP t = g.t;
  int nyes = 0;
  if (!g.linear) {
    // The split input's values of the node's patterns, as the sorted list
    // holds them.
    const SortedEntry *list = g.sorted[node->split_input].data() + node_offset(t, node);
    for (int j = 0; j < node->npatterns; j++) {
      const bool yes = list[j].value <= node->split_constant;
      g.goes_yes[list[j].pattern] = yes ? 1 : 0;
      nyes += yes ? 1 : 0;
    }
    *pnyes = nyes;
    return nyes == 0 || nyes == node->npatterns;
  }
  for (int j = 0; j < node->npatterns; j++) {
    const PATTERN *p = node->patterns[j];
    const bool yes = node_split_value(t, node, p->inputs) <= node->split_constant;
    g.goes_yes[pattern_number(t, p)] = yes ? 1 : 0;
    nyes += yes ? 1 : 0;
  }
  *pnyes = nyes;
  return nyes == 0 || nyes == node->npatterns;
}

// Puts the n elements of seg whose is_yes holds first and the others after,
// each side in its order. The smaller side waits in scratch (as SortedEntry
// records, through to and from), so scratch needs room for n / 2 only.
template <typename Elem, typename IsYes, typename To, typename From>
void stable_split(Elem *seg, int n, int nyes, IsYes is_yes, SortedEntry *scratch, To to, From from) {
  int r = 0;
  if (n - nyes <= nyes) {
    int w = 0;
    for (int j = 0; j < n; j++) {
      if (is_yes(seg[j]))
        seg[w++] = seg[j];
      else
        scratch[r++] = to(seg[j]);
    }
    for (int i = 0; i < r; i++) seg[w + i] = from(scratch[i]);
  } else {
    int w = n;
    for (int j = n - 1; j >= 0; j--) {
      if (!is_yes(seg[j]))
        seg[--w] = seg[j];
      else
        scratch[r++] = to(seg[j]);
    }
    for (int i = 0; i < r; i++) seg[i] = from(scratch[r - 1 - i]);
  }
}

// Sends the node's patterns to its children, keeping node order on each
// side; the presorted lists are partitioned the same way.
void divide_patterns(Growth &g, BTNODE *node, BTNODE *yes, BTNODE *no, int nyes) {
  BTREEP t = g.t;
  const int n = node->npatterns;
  PATTERN **list = node->patterns;
  SortedEntry *scratch = g.entry_scratch.data();
  const unsigned char *goes_yes = g.goes_yes.data();
  stable_split(
      list, n, nyes, [&](const PATTERN *p) { return goes_yes[pattern_number(t, p)] != 0; },
      scratch, [&](PATTERN *p) { return SortedEntry{0.0f, pattern_number(t, p)}; },
      [&](const SortedEntry &e) { return &t->patterns[e.pattern]; });
  yes->patterns = list;
  yes->npatterns = nyes;
  no->patterns = list + nyes;
  no->npatterns = n - nyes;
  if (g.linear) return;
  const int offset = node_offset(t, node);
  for (auto &sorted : g.sorted) {
    stable_split(
        sorted.data() + offset, n, nyes,
        [goes_yes](const SortedEntry &e) { return goes_yes[e.pattern] != 0; }, scratch,
        [](const SortedEntry &e) { return e; }, [](const SortedEntry &e) { return e; });
  }
}

void add_new_leaf(BTREEP t, int number, int &tail) {
  BTBODY &b = t->body;
  if (tail == b.leaves_size) {
    const int newsize = b.leaves_size > 0 ? 2 * b.leaves_size : 128;
    b.leaves_index = reallocate_ivector(b.leaves_index, b.leaves_size, newsize);
    b.leaves_size = newsize;
  }
  b.leaves_index[tail++] = number;
}

// Returns 1 when the node was split, -1 when it stays terminal.
int split_node(Growth &g, BTNODE *node, int &tail) {
  BTREEP t = g.t;
  if (set_univariate_split(g, node) == -1) return -1;
  if (g.linear) set_linear_combination_parameters(g, node);
  int nyes = 0;
  if (bad_division(g, node, &nyes)) return -1;
  BTNODE *yes = make_child(t, node, "yes");
  BTNODE *no = make_child(t, node, "no");
  divide_patterns(g, node, yes, no, nyes);
  set_node_class(t, yes);
  set_node_class(t, no);
  t->body.tree_error =
      t->body.tree_error - node->node_misclass + yes->node_misclass + no->node_misclass;
  add_new_leaf(t, yes->selfno, tail);
  add_new_leaf(t, no->selfno, tail);
  return 1;
}

void print_node_row(const BTREEP t, const BTNODE *node) {
  const float err = 1.0f - node->max_distrib;
  std::printf("%5d  %10.2f", t->body.nnodes, t->body.tree_error * 100.0f);
  std::printf("%10.2f %6d/%d\n", err * 100.0f,
              static_cast<int>(static_cast<float>(node->npatterns) * err + 0.5f),
              node->npatterns);
}

// Breadth-first growth from the root; returns the deepest terminal level.
int grow_node(BTREEP t, BTNODE *root) {
  BTBODY &b = t->body;
  Growth g;
  g.t = t;
  g.linear = t->params.linear;
  g.npatterns = t->params.npatterns;
  if (g.linear) {
    g.index_scratch.resize(g.npatterns);
  } else {
    if (g.npatterns > 0 && t->input_blocks == nullptr)
      fatal_error("splitter_grow_tree: the stored patterns' inputs were released by an earlier "
                  "growth; store the patterns again");
    // The lists first, while the inputs are released: the scratch of the
    // partitions comes after, so that the two never add up.
    presort_inputs(g);
    if (t->params.nclasses <= 256) {
      g.class_bytes.resize(g.npatterns);
      for (int j = 0; j < g.npatterns; j++)
        g.class_bytes[j] = static_cast<uint8_t>(t->patterns[j].class_);
    }
  }
  g.entry_scratch.resize(g.npatterns / 2 + 1);
  g.goes_yes.resize(g.npatterns);
  allocate_growth_scratch(t);
  // The queue is read from a moving head, so taking a node costs nothing.
  int head = 0;
  int tail = 0;
  add_new_leaf(t, root->selfno, tail);
  b.nleaves = 1;
  int max_level = 0;
  const bool print = t->params.verbosity >= 2;
  while (head < tail) {
    // Once most of the queue has been taken, the waiting nodes move to its
    // front, so that it holds about the widest level, not every node.
    if (head >= 1024 && head * 2 >= tail) {
      std::copy(b.leaves_index + head, b.leaves_index + tail, b.leaves_index);
      tail -= head;
      head = 0;
    }
    BTNODE *node = b.bins[b.leaves_index[head++]];
    if (need_to_split(t, node) && split_node(g, node, tail) == 1) {
      b.nnodes++;
      if (print) print_node_row(t, node);
    } else {
      max_level = std::max(max_level, node->level);
    }
    b.nleaves = tail - head;
  }
  free_growth_scratch(t);
  return max_level;
}

// ------------------------------------------------------------ pruning

void print_prune_head() {
  std::printf("\n          OVERALL");
  std::printf("\n");
  std::printf("  NODES   ERROR %%");
  std::printf("\n");
  std::printf(" -------  --------");
  std::printf("\n");
}

void print_prune_row(const BTREEP t) {
  std::printf("%5d  %10.2f", t->body.nnodes, t->body.tree_error * 100.0f);
  std::printf("\n");
}

void set_strength_from_children(BTNODE *node) {
  node->nleaves = node->yeschild->nleaves + node->nochild->nleaves;
  node->sub_misclass = node->yeschild->sub_misclass + node->nochild->sub_misclass;
  node->strength =
      (node->node_misclass - node->sub_misclass) / static_cast<float>(node->nleaves - 1);
}

void make_terminal_stats(BTNODE *node) {
  node->nleaves = 1;
  node->sub_misclass = node->node_misclass;
  node->strength = -kTiny;
}

// Children always carry higher numbers than their mother, so walking the
// table from the top is bottom-up.
void calculate_nleaves_and_strength(BTREEP t) {
  BTBODY &b = t->body;
  b.nnodes = (b.nbins - 1) / 2;
  b.nleaves = b.nnodes + 1;
  for (int num = b.nbins - 1; num >= 0; num--) {
    BTNODE *node = b.bins[num];
    if (is_terminal(node))
      make_terminal_stats(node);
    else
      set_strength_from_children(node);
  }
  b.nleaves = b.bins[0]->nleaves;
}

// Sum of node_misclass over the terminal nodes, depth first, yes side first.
void calculate_tree_error(BTREEP t) {
  float error = 0.0f;
  std::vector<BTNODE *> stack{t->body.bins[0]};
  while (!stack.empty()) {
    BTNODE *node = stack.back();
    stack.pop_back();
    if (is_terminal(node)) {
      error += node->node_misclass;
      continue;
    }
    stack.push_back(node->nochild);
    stack.push_back(node->yeschild);
  }
  t->body.tree_error = error;
}

using Candidates = std::set<std::pair<float, int>>;  // (strength, node number)

// Cuts away everything below the weakest node: each non-terminal node below
// adds one more entry of its number to the order, each terminal one leaves
// the tree error.
void prune_children(BTREEP t, BTNODE *weakest, int &a, Candidates &candidates,
                    std::vector<BTNODE *> &stack) {
  BTBODY &b = t->body;
  stack.clear();
  stack.push_back(weakest->nochild);
  stack.push_back(weakest->yeschild);
  while (!stack.empty()) {
    BTNODE *node = stack.back();
    stack.pop_back();
    if (is_terminal(node)) {
      b.tree_error -= node->node_misclass;
    } else {
      b.bin_index[a--] = weakest->selfno;
      candidates.erase({node->strength, node->selfno});
      stack.push_back(node->nochild);
      stack.push_back(node->yeschild);
    }
    node->yeschild = node->nochild = nullptr;
    node->prune = 1;
  }
}

// Restores every link from the stored numbers and clears the prune marks.
void link_tree(BTREEP t) {
  BTBODY &b = t->body;
  for (int i = 0; i < b.nbins; i++) {
    set_node_addresses(t, b.bins[i]);
    b.bins[i]->prune = 0;
  }
  b.nnodes = (b.nbins - 1) / 2;
  b.nleaves = b.nnodes + 1;
}

// Cuts the tree back along the stored order to at most max_nodes
// non-terminal nodes; returns the number left.
int set_pruning(BTREEP t, int max_nodes) {
  BTBODY &b = t->body;
  const int nnodes = b.nnodes;
  if (max_nodes > nnodes || max_nodes < 0) max_nodes = nnodes;
  std::vector<BTNODE *> stack;
  int i = nnodes - 1;
  while (i >= max_nodes) {
    const int number = b.bin_index[i];
    BTNODE *node = b.bins[number];
    if (!is_terminal(node)) {
      stack.clear();
      if (node->yeschild) stack.push_back(node->yeschild);
      if (node->nochild) stack.push_back(node->nochild);
      while (!stack.empty()) {
        BTNODE *below = stack.back();
        stack.pop_back();
        if (below->yeschild) stack.push_back(below->yeschild);
        if (below->nochild) stack.push_back(below->nochild);
        below->prune = 1;
        below->yeschild = below->nochild = nullptr;
      }
      node->yeschild = node->nochild = nullptr;
    }
    while (i >= 0 && b.bin_index[i] == number) i--;
  }
  return i + 1;
}

const BTNODE *find_pattern_node(const BTREEP t, const float *inputs) {
  const BTNODE *node = t->body.bins ? t->body.bins[0] : &t->root;
  while (!node->prune && !is_terminal(node)) {
    const BTNODE *next = node_split_value(t, node, inputs) <= node->split_constant
                             ? node->yeschild
                             : node->nochild;
    if (next == nullptr) break;
    node = next;
  }
  return node;
}

// ------------------------------------------------------------ model file

int g_linear, g_ninputs, g_nclasses, g_npatterns;  // scalar block fields
int g_nbins, g_nlevels;                            // tree block fields
struct NodeIds {
  int binnum, yeschildnum, nochildnum, mothernum, class_;
  float probability;
  int npatterns, level;
  float split_constant;
  int split_feature;
};
NodeIds g_ids;

PARAM spltscalars[] = {
    {"linear", PARAM_INT, nullptr, 0, 0},
    {"ninputs", PARAM_INT, nullptr, 0, 0},
    {"nclasses", PARAM_INT, nullptr, 0, 0},
    {"npatterns", PARAM_INT, nullptr, 0, 0},
};
PARAM spltarrays[] = {
    {"features", PARAM_INT_VECTOR, nullptr, 0, 0},
    {"class_count", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
};
PARAM splitterparams[] = {
    {"nbins", PARAM_INT, nullptr, 0, 0},
    {"nlevels", PARAM_INT, nullptr, 0, 0},
};
PARAM spltnodeids[] = {
    {"binnum", PARAM_INT, nullptr, 0, 0},         {"yeschildnum", PARAM_INT, nullptr, 0, 0},
    {"nochildnum", PARAM_INT, nullptr, 0, 0},     {"mothernum", PARAM_INT, nullptr, 0, 0},
    {"class", PARAM_INT, nullptr, 0, 0},          {"probability", PARAM_FLOAT, nullptr, 0, 0},
    {"npatterns", PARAM_INT, nullptr, 0, 0},      {"level", PARAM_INT, nullptr, 0, 0},
    {"split_constant", PARAM_FLOAT, nullptr, 0, 0}, {"split_feature", PARAM_INT, nullptr, 0, 0},
};
PARAM spltnodeoutputarrays[] = {
    {"lin_parameters", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
    {"class_outputs", PARAM_FLOAT_VECTOR, nullptr, 0, 0},
};
PARAM splitterpruning[] = {
    {"pruning_order", PARAM_INT_VECTOR, nullptr, 0, 0},
};

template <size_t N>
constexpr int count_of(PARAM (&)[N]) {
  return static_cast<int>(N);
}

void bind(PARAM *tab, int n, const char *name, void *var, int dim1 = 0) {
  param_setvarptr(name, var, tab, n);
  param_setdim(name, dim1, 0, tab, n);
}

void splitter_set_model_scalar_params(int *linear, int *ninputs, int *nclasses, int *npatterns) {
  const int n = count_of(spltscalars);
  bind(spltscalars, n, "linear", linear);
  bind(spltscalars, n, "ninputs", ninputs);
  bind(spltscalars, n, "nclasses", nclasses);
  bind(spltscalars, n, "npatterns", npatterns);
}

void splitter_set_model_array_params(int *features, int nfeatures, float *class_count,
                                     int nclasses) {
  const int n = count_of(spltarrays);
  bind(spltarrays, n, "features", features, nfeatures);
  bind(spltarrays, n, "class_count", class_count, nclasses);
}

void splitter_set_tree_params(int *nbins, int *nlevels) {
  const int n = count_of(splitterparams);
  bind(splitterparams, n, "nbins", nbins);
  bind(splitterparams, n, "nlevels", nlevels);
}

void splitter_set_node_params(NodeIds *ids, float *lin_parameters, int nlin,
                              float *class_outputs, int nclasses) {
  const int n = count_of(spltnodeids);
  bind(spltnodeids, n, "binnum", &ids->binnum);
  bind(spltnodeids, n, "yeschildnum", &ids->yeschildnum);
  bind(spltnodeids, n, "nochildnum", &ids->nochildnum);
  bind(spltnodeids, n, "mothernum", &ids->mothernum);
  bind(spltnodeids, n, "class", &ids->class_);
  bind(spltnodeids, n, "probability", &ids->probability);
  bind(spltnodeids, n, "npatterns", &ids->npatterns);
  bind(spltnodeids, n, "level", &ids->level);
  bind(spltnodeids, n, "split_constant", &ids->split_constant);
  bind(spltnodeids, n, "split_feature", &ids->split_feature);
  const int m = count_of(spltnodeoutputarrays);
  bind(spltnodeoutputarrays, m, "lin_parameters", lin_parameters, nlin);
  bind(spltnodeoutputarrays, m, "class_outputs", class_outputs, nclasses);
}

void splitter_set_pruning_pointer(int *order, int norder) {
  bind(splitterpruning, count_of(splitterpruning), "pruning_order", order, norder);
}

// A model file that breaks the tree's structure is refused here, so that
// classification and cutting back can trust every number and link.
[[noreturn]] void bad_tree(const char *what, int node, int value) {
  fatal_error("splitter_read_model: node %d: %s %d", node, what, value);
}

// The pruning order must be one the weakest-link scan could have written:
// read from the end, each step names a split node of the tree still standing
// and repeats it once per split node it removes, so that every split node of
// the full tree is counted exactly once. Cutting back trusts this.
void check_pruning_order(const BTREEP t) {
  const BTBODY &b = t->body;
  std::vector<unsigned char> counted(static_cast<size_t>(b.nbins));
  std::vector<const BTNODE *> stack;
  int step = -1;  // node of the current step
  int left = 0;   // entries the current step still needs
  for (int i = b.nnodes - 1; i >= 0; i--) {
    const int num = b.bin_index[i];
    if (left > 0) {
      if (num != step)
        fatal_error("splitter_read_model: pruning_order[%d] = %d cuts short the step of node %d", i,
                    num, step);
      left--;
      continue;
    }
    const BTNODE *node = b.bins[num];
    if (is_terminal(node))
      fatal_error("splitter_read_model: pruning_order[%d] = %d names a terminal node", i, num);
    if (counted[num])
      fatal_error("splitter_read_model: pruning_order[%d] = %d names a node already pruned", i, num);
    // The step removes the split nodes below it that earlier steps left.
    step = num;
    stack.assign(1, node);
    while (!stack.empty()) {
      const BTNODE *n = stack.back();
      stack.pop_back();
      if (is_terminal(n) || counted[n->selfno]) continue;
      counted[n->selfno] = 1;
      left++;
      stack.push_back(n->yeschild);
      stack.push_back(n->nochild);
    }
    left--;  // this entry
  }
}

}  // namespace

// ================================================================ public

float splitter_split_value(const float *values, int n, int p) {
  return split_value_of([values](int i) { return values[i]; }, n, p);
}

int splitter_find_best_split(int n, int nclasses, const int *classes, float *phi_best,
                             const float *values, int *yes_count, int *no_count) {
  return scan_arrays(n, nclasses, classes, phi_best, values, yes_count, no_count);
}

int splitter_build(int ninputs, int nclasses, int verbosity) {
  const int model = model_get_number(&spltpp, static_cast<int>(sizeof(BTREE)));
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  p.ninputs = ninputs;
  p.nclasses = nclasses;
  p.verbosity = verbosity;
  if (ninputs >= 0) p.features = allocate_ivector(static_cast<long long>(ninputs) + 1);
  if (nclasses > 0) {
    p.class_count = allocate_vector(nclasses);
    p.priors_list = allocate_vector(nclasses);
    p.outputs = allocate_vector(nclasses);
  }
  t->body.leaves_index = allocate_ivector(128);
  t->body.leaves_size = 128;
  t->root.motherno = t->root.selfno = t->root.yesno = t->root.nono = -1;
  t->root.class_ = -1;
  t->root.split_input = -1;
  return model;
}

void splitter_init(int model, int linear, int full_tree, int leaf_min_npatterns,
                   const int *features) {
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  p.linear = linear;
  p.leaf_min_npatterns =
      (full_tree || leaf_min_npatterns <= 0) ? 1.0f : static_cast<float>(leaf_min_npatterns);
  if (p.features != nullptr) {
    int count = features ? features[0] : 0;
    count = std::clamp(count, 0, p.ninputs);
    p.features[0] = count;
    for (int i = 1; i <= count; i++) p.features[i] = features[i];
  }
  p.adjust_priors = 0;
  p.npatterns = 0;
  if (p.class_count) std::fill(p.class_count, p.class_count + p.nclasses, 0.0f);
  t->body.tree_error = 0.0f;
  t->body.nbins = 0;
  t->body.nnodes = 0;
  t->body.nlevels = 0;
  t->body.nleaves = 0;
}

void splitter_store_pattern(int model, int desired_class, const float *inputs) {
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  if (desired_class < 0 || desired_class >= p.nclasses)
    fatal_error("\n ERROR in splitter_store_pattern: desired_class = %d", desired_class);
  p.class_count[desired_class] += 1.0f;
  const int n = p.npatterns;
  if (n == p.pattern_size) {
    const int newsize = p.pattern_size > 0 ? 2 * p.pattern_size : 128;
    if (t->patterns == nullptr)
      t->patterns = static_cast<PATTERN *>(allocate_structvector(newsize, sizeof(PATTERN)));
    else
      t->patterns = static_cast<PATTERN *>(
          reallocate_structvector(t->patterns, p.pattern_size, newsize, sizeof(PATTERN)));
    p.pattern_size = newsize;
  }
  const int per_block = input_block(t);
  const int block = n / per_block;
  if (n % per_block == 0 && block == t->ninput_blocks) {
    if (t->input_blocks == nullptr)
      t->input_blocks = reinterpret_cast<float **>(allocate_pvector(1));
    else
      t->input_blocks = reinterpret_cast<float **>(reallocate_pvector(
          reinterpret_cast<void **>(t->input_blocks), t->ninput_blocks, t->ninput_blocks + 1));
    t->input_blocks[t->ninput_blocks++] =
        allocate_vector(static_cast<long long>(per_block) * std::max(p.ninputs, 1));
  }
  PATTERN &rec = t->patterns[n];
  rec.class_ = desired_class;
  rec.inputs = t->input_blocks[block] + static_cast<size_t>(n % per_block) * p.ninputs;
  std::copy(inputs, inputs + p.ninputs, rec.inputs);
  p.npatterns = n + 1;
}

void splitter_init_tree(int model) {
  BTREEP t = tree_of(model);
  BTNODE *root = &t->root;
  initialize_node(t, root);
  t->body.nbins = 0;
  add_new_node(t, root, "root");
  const int n = t->params.npatterns;
  deallocate_pvector(reinterpret_cast<void **>(t->body.pattern_list));
  t->body.pattern_list = reinterpret_cast<PATTERN **>(allocate_pvector(n));
  for (int i = 0; i < n; i++) t->body.pattern_list[i] = &t->patterns[i];
  root->patterns = t->body.pattern_list;
  root->npatterns = n;
  set_node_class(t, root);
}

int splitter_grow_tree(int model) {
  BTREEP t = tree_of(model);
  BTNODE *root = t->body.bins[0];
  const bool print = t->params.verbosity >= 2;
  if (print) {
    std::printf("\n          OVERALL");
    std::printf("    NODE       NODE");
    std::printf("\n");
    std::printf("  NODES   ERROR %%");
    std::printf("   ERROR %%   NERR/NPAT");
    std::printf("\n");
    std::printf(" -------  --------");
    std::printf("  --------  ---------\n");
  }
  t->body.tree_error = root->node_misclass;
  if (print) print_node_row(t, root);
  const int max_level = grow_node(t, root);
  t->body.nlevels = max_level + 1;
  return max_level;
}

void splitter_free(int model) {
  BTREEP t = tree_of(model);
  BTBODY &b = t->body;
  free_node_pool(t);
  deallocate_pvector(reinterpret_cast<void **>(b.bins));
  deallocate_ivector(b.bin_index);
  deallocate_ivector(b.leaves_index);
  deallocate_pvector(reinterpret_cast<void **>(b.pattern_list));
  free_growth_scratch(t);
  SPLITTER_PARAMS &p = t->params;
  deallocate_ivector(p.features);
  deallocate_vector(p.class_count);
  deallocate_vector(p.priors_list);
  deallocate_vector(p.outputs);
  for (int i = 0; i < t->ninput_blocks; i++) deallocate_vector(t->input_blocks[i]);
  deallocate_pvector(reinterpret_cast<void **>(t->input_blocks));
  deallocate_structvector(t->patterns);
  nn_free(t, "CART tree model");
  model_free_number(&spltpp, model);
}

void *splitter_param(int model, const char *name) {
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  const std::string_view s(name);
  if (s == "features") return &p.features;
  if (s == "ninputs") return &p.ninputs;
  if (s == "noutputs" || s == "nclasses") return &p.nclasses;
  if (s == "outputs") return &p.outputs;
  if (s == "class_cnt" || s == "class_count") return &p.class_count;
  if (s == "npatterns" || s == "total_npatterns") return &p.npatterns;
  if (s == "linear") return &p.linear;
  if (s == "max_nodes") return &t->body.nnodes;
  if (s == "nbins") return &t->body.nbins;
  if (s == "bins") return &t->body.bins;
  if (s == "nlevels") return &t->body.nlevels;
  warning("splitter_param: Parameter %s not defined", name);
  return nullptr;
}

void splitter_prune(int model) {
  BTREEP t = tree_of(model);
  BTBODY &b = t->body;
  const bool print = t->params.verbosity >= 2;
  calculate_nleaves_and_strength(t);
  calculate_tree_error(t);
  if (print) {
    print_prune_head();
    print_prune_row(t);
  }
  deallocate_ivector(b.bin_index);
  b.bin_index = allocate_ivector(b.nnodes);
  // The weakest link is the least strength, the lowest number among equals:
  // exactly the order of (strength, number) pairs.
  Candidates candidates;
  for (int i = 0; i < b.nbins; i++)
    if (!is_terminal(b.bins[i])) candidates.insert({b.bins[i]->strength, i});
  std::vector<BTNODE *> stack;
  int a = b.nnodes - 1;
  while (a >= 0 && !candidates.empty()) {
    BTNODE *weakest = b.bins[candidates.begin()->second];
    candidates.erase(candidates.begin());
    b.bin_index[a--] = weakest->selfno;
    prune_children(t, weakest, a, candidates, stack);
    b.nleaves += 1 - weakest->nleaves;
    b.nnodes += 1 - weakest->nleaves;
    weakest->yeschild = weakest->nochild = nullptr;
    b.tree_error += weakest->node_misclass;
    make_terminal_stats(weakest);
    if (print) print_prune_row(t);
    for (BTNODE *up = weakest->mother; up != nullptr; up = up->mother) {
      candidates.erase({up->strength, up->selfno});
      set_strength_from_children(up);
      candidates.insert({up->strength, up->selfno});
    }
  }
  link_tree(t);
}

int splitter_test_init(int model, int full_tree, int max_nodes, int adjust_priors,
                       const float *priors_list) {
  BTREEP t = tree_of(model);
  if (t->body.bin_index == nullptr) full_tree = 1;  // never pruned: no order to cut along
  SPLITTER_PARAMS &p = t->params;
  p.adjust_priors = adjust_priors;
  if (adjust_priors) {
    if (priors_list == nullptr)
      fatal_error("splitter_test_init: priors adjustment asked without a priors list");
    std::copy(priors_list, priors_list + p.nclasses, p.priors_list);
  }
  if (full_tree) return t->body.nnodes;
  return set_pruning(t, max_nodes);
}

int splitter_classify(int model, const float *inputs) {
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  const BTNODE *node = find_pattern_node(t, inputs);
  float *out = p.outputs;
  std::copy(node->class_distribs, node->class_distribs + p.nclasses, out);
  int cls = node->class_;
  if (!p.adjust_priors) return cls;
  // A class without training patterns has no share to divide by: its output
  // becomes 0. When nothing is left, the unadjusted result stands.
  std::vector<float> adjusted(p.nclasses);
  float sum = 0.0f;
  for (int i = 0; i < p.nclasses; i++) {
    if (p.class_count[i] > 0.0f) {
      const float share = p.class_count[i] / static_cast<float>(p.npatterns);
      adjusted[i] = out[i] * p.priors_list[i] / share;
    }
    sum += adjusted[i];
  }
  if (sum == 0.0f || !std::isfinite(sum)) return cls;
  for (int i = 0; i < p.nclasses; i++) out[i] = adjusted[i] / sum;
  return max_pick(out, p.nclasses);
}

void splitter_eval(int model, const float *inputs, float *outputs) {
  BTREEP t = tree_of(model);
  const BTNODE *node = find_pattern_node(t, inputs);
  std::copy(node->class_distribs, node->class_distribs + t->params.nclasses, outputs);
}

int splitter_write_model(int model, FILE *fp) {
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  BTBODY &b = t->body;
  std::fprintf(fp, "splitter model\n");
  splitter_set_model_scalar_params(&p.linear, &p.ninputs, &p.nclasses, &p.npatterns);
  param_putblk(fp, spltscalars, count_of(spltscalars));
  splitter_set_model_array_params(p.features, p.features[0] + 1, p.class_count, p.nclasses);
  param_putblk(fp, spltarrays, count_of(spltarrays));
  std::fprintf(fp, "tree parameters\n");
  splitter_set_tree_params(&b.nbins, &b.nlevels);
  param_putblk(fp, splitterparams, count_of(splitterparams));
  std::fprintf(fp, "node parameters\n");
  for (int i = 0; i < b.nbins; i++) {
    BTNODE *node = b.bins[i];
    NodeIds ids{node->selfno,     node->yesno, node->nono,  node->motherno,
                node->class_,     node->probability, node->npatterns, node->level,
                node->split_constant, node->split_input};
    splitter_set_node_params(&ids, node->beta, p.linear ? p.ninputs : 0, node->class_distribs,
                             p.nclasses);
    param_putblk(fp, spltnodeids, count_of(spltnodeids));
    param_putblk(fp, spltnodeoutputarrays, count_of(spltnodeoutputarrays));
  }
  std::fprintf(fp, "pruning order\n");
  const int norder = b.bin_index ? (b.nbins - 1) / 2 : 0;
  splitter_set_pruning_pointer(b.bin_index, norder);
  param_putblk(fp, splitterpruning, count_of(splitterpruning));
  return nn_fwrite_status(fp);
}

int splitter_read_model(FILE *fp) {
  g_linear = g_ninputs = g_nclasses = g_npatterns = 0;
  splitter_set_model_scalar_params(&g_linear, &g_ninputs, &g_nclasses, &g_npatterns);
  int r = param_getblk(fp, spltscalars, count_of(spltscalars));
  if (r < 0) return r;
  // The feature list holds ninputs + 1 entries: that count must fit an int.
  if (g_ninputs < 1 || g_ninputs == INT_MAX || g_nclasses < 1 || g_npatterns < 0 ||
      (g_linear != 0 && g_linear != 1))
    fatal_error("splitter_read_model: bad tree sizes: linear %d, ninputs %d, nclasses %d, "
                "npatterns %d",
                g_linear, g_ninputs, g_nclasses, g_npatterns);
  // The feature list and the class counts are read before the tree is
  // built, into storage that grows with their entries; the class counts
  // must hold nclasses values, as the writer writes them. A count that the
  // file does not back costs nothing, and a tree is refused before it is
  // sized when it holds more inputs or classes than a description may
  // declare.
  ParamFileArray features, class_count;
  PARAM arrays[] = {
      {"features", PARAM_INT_VECTOR | PARAM_GROWN, &features.array, g_ninputs + 1, 0},
      {"class_count", PARAM_FLOAT_VECTOR | PARAM_GROWN, &class_count.array, g_nclasses, 0},
  };
  r = param_getblk(fp, arrays, count_of(arrays));
  if (r < 0) return r;
  if (!class_count.holds_or_empty(g_nclasses))
    fatal_error("splitter_read_model: bad tree sizes: linear %d, ninputs %d, nclasses %d, "
                "npatterns %d; class_count holds %lld",
                g_linear, g_ninputs, g_nclasses, g_npatterns, class_count.array.nslots);
  // The data reader takes features[1..ninputs] of a non-empty list.
  const int nfeatures = features.at<int>(0);
  if (nfeatures != 0 && nfeatures != g_ninputs)
    fatal_error("splitter_read_model: feature list of %d entries for %d inputs", nfeatures,
                g_ninputs);
  if (g_ninputs > MAX_INPUT_COUNT)
    fatal_error("splitter_read_model: the tree was trained on %d inputs, more than the %d a "
                "description may declare",
                g_ninputs, MAX_INPUT_COUNT);
  if (g_nclasses > MAX_CLASS_COUNT)
    fatal_error("splitter_read_model: the tree was trained on %d classes, more than the %d a "
                "description may declare",
                g_nclasses, MAX_CLASS_COUNT);

  const int model = splitter_build(g_ninputs, g_nclasses, 3);
  BTREEP t = tree_of(model);
  SPLITTER_PARAMS &p = t->params;
  BTBODY &b = t->body;
  p.linear = g_linear;
  p.npatterns = g_npatterns;
  const int ninputs = p.ninputs;
  const int nclasses = p.nclasses;
  features.copy_to(p.features);
  class_count.copy_to(p.class_count);

  g_nbins = g_nlevels = 0;
  splitter_set_tree_params(&g_nbins, &g_nlevels);
  r = param_getblk(fp, splitterparams, count_of(splitterparams));
  if (r < 0) {
    splitter_free(model);
    return r;
  }
  if (g_nbins < 1) fatal_error("splitter_read_model: nbins = %d; a tree has at least 1 node", g_nbins);
  const int nbins = g_nbins;
  b.nlevels = g_nlevels;

  // A node record is made as its two blocks arrive, and the node table only
  // once all nbins records are in: a read costs what the file holds, never
  // the nbins it declares. Records are placed by their binnum afterwards,
  // so nodes may come in any order.
  std::vector<BTNODE *> records;
  // A node's vectors are read into storage that grows with their entries;
  // the record is made once they hold what the tree declares. A tree
  // without linear splits keeps no weights from the file.
  ParamFileArray lin, outs;
  for (int rec = 0; rec < nbins; rec++) {
    lin.forget();
    outs.forget();
    g_ids = NodeIds{-1, -1, -1, -1, -1, 0.0f, 0, 0, 0.0f, -1};
    splitter_set_node_params(&g_ids, nullptr, 0, nullptr, 0);
    PARAM node_arrays[] = {
        {"lin_parameters", PARAM_FLOAT_VECTOR | PARAM_GROWN, &lin.array, ninputs, 0},
        {"class_outputs", PARAM_FLOAT_VECTOR | PARAM_GROWN, &outs.array, nclasses, 0},
    };
    r = param_getblk(fp, spltnodeids, count_of(spltnodeids));
    if (r >= 0) r = param_getblk(fp, node_arrays, count_of(node_arrays));
    if (r < 0) {
      splitter_free(model);
      return r;
    }
    const NodeIds &ids = g_ids;
    const int num = ids.binnum;
    if (num < 0 || num >= nbins)
      fatal_error("no allocation for: binnum = %d; max = %d; bin = %d", num, nbins - 1, rec);
    if (ids.mothernum >= nbins)
      fatal_error("no allocation for: motherno = %d; max = %d; bin = %d", ids.mothernum,
                  nbins - 1, num);
    if (ids.yeschildnum >= nbins)
      fatal_error("no allocation for: yesno = %d; max = %d; bin = %d", ids.yeschildnum,
                  nbins - 1, num);
    if (ids.nochildnum >= nbins)
      fatal_error("no allocation for: nono = %d; max = %d; bin = %d", ids.nochildnum, nbins - 1,
                  num);
    if (num == 0 ? ids.mothernum != -1 : (ids.mothernum < 0 || ids.mothernum >= num))
      bad_tree("mother number out of order: mothernum", num, ids.mothernum);
    const bool has_yes = ids.yeschildnum != -1;
    const bool has_no = ids.nochildnum != -1;
    if (has_yes != has_no) bad_tree("a split node needs both children; yeschildnum", num,
                                    ids.yeschildnum);
    if (has_yes && (ids.yeschildnum <= num || ids.nochildnum <= num ||
                    ids.yeschildnum == ids.nochildnum))
      bad_tree("child numbers out of order: yeschildnum", num, ids.yeschildnum);
    if (ids.class_ < -1 || ids.class_ >= nclasses) bad_tree("class out of range:", num, ids.class_);
    if (has_yes && !p.linear && (ids.split_feature < 0 || ids.split_feature >= ninputs))
      bad_tree("split_feature out of range:", num, ids.split_feature);
    if (!outs.holds_or_empty(nclasses))
      bad_tree("class_outputs does not hold nclasses values; it holds", num,
               static_cast<int>(outs.array.nslots));
    if (p.linear && !lin.holds_or_empty(ninputs))
      bad_tree("lin_parameters does not hold ninputs values; it holds", num,
               static_cast<int>(lin.array.nslots));

    BTNODE *node = new_node_record(t);
    initialize_node(t, node);
    records.push_back(node);
    outs.copy_to(node->class_distribs);
    if (p.linear) lin.copy_to(node->beta);
    node->selfno = num;
    node->yesno = ids.yeschildnum;
    node->nono = ids.nochildnum;
    node->motherno = ids.mothernum;
    node->class_ = ids.class_;
    node->probability = ids.probability;
    node->npatterns = ids.npatterns;
    node->level = ids.level;
    node->split_constant = ids.split_constant;
    node->split_input = ids.split_feature;
    if (!p.linear) {
      const int f = ids.split_feature;
      node->beta = weight_row(t, (f >= 1 && f <= ninputs - 1) ? f : 0);
    }
    float sum = 0.0f;
    for (int i = 0; i < nclasses; i++) sum += node->class_distribs[i];
    const float own = node->class_ >= 0 ? node->class_distribs[node->class_] : 0.0f;
    node->max_distrib = own;
    node->node_misclass = (sum - own) * node->probability;
  }

  // All nbins records are in: the node table, entry 0 the embedded root.
  b.nnodes = (nbins - 1) / 2;
  b.nleaves = b.nnodes + 1;
  reserve_bins(t, nbins - 1);
  for (BTNODE *&node : records) {
    const int num = node->selfno;
    if (b.bins[num] != nullptr) bad_tree("the node appears twice; binnum", num, num);
    if (num == 0) {
      // The embedded root takes the record's node and its vectors; the
      // record itself stays in the pool unused.
      t->root = *node;
      node = &t->root;
    }
    b.bins[num] = node;
  }
  b.nbins = nbins;
  for (BTNODE *node : records) set_node_addresses(t, node);
  b.bin_index = allocate_ivector(b.nnodes);

  // Every child must name its mother back, so the links form one tree.
  for (int i = 0; i < nbins; i++) {
    const BTNODE *node = b.bins[i];
    if (node->yesno >= 0 && (b.bins[node->yesno]->motherno != i || b.bins[node->nono]->motherno != i))
      bad_tree("a child does not name this node as its mother; yeschildnum", i, node->yesno);
  }

  splitter_set_pruning_pointer(b.bin_index, b.nnodes);
  r = param_getblk(fp, splitterpruning, count_of(splitterpruning));
  if (r < 0) {
    splitter_free(model);
    return r;
  }
  for (int i = 0; i < b.nnodes; i++)
    if (b.bin_index[i] < 0 || b.bin_index[i] >= nbins)
      fatal_error("splitter_read_model: pruning_order[%d] = %d outside 0..%d", i, b.bin_index[i],
                  nbins - 1);
  check_pruning_order(t);
  return model;
}
