// Model kinds by the labels their writers put in the first model block. The
// readers skip labels they do not know, so another program's file would
// otherwise be read as an empty or half-filled model of their own kind.
#include "model_kind.h"

#include <cstdlib>
#include <set>
#include <string>

#include "errors.h"
#include "main_subs.h"
#include "norm_subs.h"
#include "read_place.h"
#include "text_input.h"

namespace {

struct KindInfo {
  int kind;
  const char *labels[2];  // labels that the kind's first block always holds
  const char *holds;      // what the file holds, as said of the file
  const char *noun;       // the same without an article
  const char *writer;     // the program of this set that writes it, or NULL
};

// Tried in order: a histogram or a mixture block also holds total_npat.
const KindInfo kinds[] = {
    {MODEL_KIND_TREE, {"linear", "npatterns"}, "a decision tree", "decision tree",
     "splitter -train"},
    {MODEL_KIND_CLUSTER, {"ncenters", "clus_by_class"}, "cluster centres", "cluster centres",
     "vanguard -train"},
    {MODEL_KIND_LVQ, {"ncenters", "alpha0"}, "an LVQ codebook", "LVQ codebook", nullptr},
    {MODEL_KIND_HISTOGRAM, {"bin_type", "grand_type"}, "a histogram classifier",
     "histogram classifier", nullptr},
    {MODEL_KIND_BLEND, {"ngauss", "tied_flag"}, "a Gaussian-mixture classifier",
     "Gaussian-mixture classifier", nullptr},
    {MODEL_KIND_GAUSS, {"full_covar", "per_class"}, "a Gaussian classifier", "Gaussian classifier",
     nullptr},
    {MODEL_KIND_MLP, {"nlayers", "net_inputs"}, "a multi-layer perceptron",
     "multi-layer perceptron", nullptr},
    {MODEL_KIND_IRBF, {"ngauss_hidden", "nhidden"}, "an incremental RBF classifier",
     "incremental RBF classifier", nullptr},
    {MODEL_KIND_NBAYES, {"total_npat", "noutputs"}, "a naive-Bayes model", "naive-Bayes model",
     nullptr},
};

const KindInfo *info_of(int kind) {
  for (const KindInfo &k : kinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

std::string first_word(const char *line) {
  const char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char *end = p;
  while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
  return std::string(p, static_cast<size_t>(end - p));
}

// Reads lines of fp from where it stands; false at the end of the file.
class Lines {
 public:
  explicit Lines(FILE *fp) : fp_(fp) {}
  ~Lines() { std::free(buffer_); }
  Lines(const Lines &) = delete;
  Lines &operator=(const Lines &) = delete;
  bool next(std::string *word) {
    if (text_input_getline(fp_, &buffer_, &capacity_, "model_kind", nullptr) < 0) return false;
    *word = first_word(buffer_);
    ++read_;
    return true;
  }
  // Lines read so far.
  long read() const { return read_; }

 private:
  FILE *fp_;
  long read_ = 0;
  char *buffer_ = nullptr;
  size_t capacity_ = 0;
};

// The labels of the next block: its scalar lines' first words and its
// arrays' names, and in *begin the number of lines read up to its first.
// False when no block follows.
bool next_block(Lines &lines, std::set<std::string> *labels, long *begin) {
  labels->clear();
  std::string word;
  do {
    if (!lines.next(&word)) return false;
  } while (word != "<BEGIN_PARAM>");
  *begin = lines.read();
  while (lines.next(&word) && word != "<END_PARAM>") {
    if (word == "{BEGIN_VECTOR" || word == "{BEGIN_MATRIX") {
      const std::string end = word == "{BEGIN_VECTOR" ? "END_VECTOR}" : "END_MATRIX}";
      if (!lines.next(&word)) break;
      labels->insert(word);
      while (word != end && word != "<END_PARAM>" && lines.next(&word)) {
      }
      if (word == "<END_PARAM>") break;
    } else if (!word.empty()) {
      labels->insert(word);
    }
  }
  return true;
}

// A feature-list block (raw and selected counts, or the list itself) comes
// before the model in some files.
bool is_feature_list(const std::set<std::string> &labels) {
  for (const std::string &l : labels)
    if (l != "nraw" && l != "ninputs" && l != "features") return false;
  return !labels.empty();
}

int kind_of(const std::set<std::string> &labels) {
  for (const KindInfo &k : kinds)
    if (labels.count(k.labels[0]) && labels.count(k.labels[1])) return k.kind;
  return MODEL_KIND_UNKNOWN;
}

// The kind ahead in fp, and in *line the number of the line (counted from
// fp's position, 1 for the next line) where the block that told it begins.
int kind_ahead(FILE *fp, long *line) {
  const long here = std::ftell(fp);
  if (here < 0) return -1;
  int kind = MODEL_KIND_NONE;
  {
    Lines lines(fp);
    std::set<std::string> labels;
    // At most a feature list's two blocks come before the model's first.
    for (int block = 0; block < 3; block++) {
      if (!next_block(lines, &labels, line)) break;
      if (is_feature_list(labels)) continue;
      kind = kind_of(labels);
      break;
    }
  }
  std::clearerr(fp);
  if (std::fseek(fp, here, SEEK_SET) != 0) return -1;
  return kind;
}

}  // namespace

int model_kind_ahead(FILE *fp) {
  long line = 0;
  return kind_ahead(fp, &line);
}

void model_kind_check_fit(const char *fname, int model_inputs, int model_classes,
                          const char *desc_fname, int desc_inputs, int desc_classes,
                          int more_classes_fit) {
  if (model_inputs > 0 && model_inputs != desc_inputs)
    fatal_error("the model in %s was trained on %d inputs, the description %s declares %d", fname,
                model_inputs, desc_fname, desc_inputs);
  if (model_classes > 0 &&
      (desc_classes < model_classes || (desc_classes > model_classes && !more_classes_fit)))
    fatal_error("the model in %s was trained on %d classes, the description %s declares %d", fname,
                model_classes, desc_fname, desc_classes);
}

void model_kind_check_limits(const char *fname, int model_inputs, int model_classes) {
  if (model_inputs > MAX_INPUT_COUNT)
    fatal_error("the model in %s was trained on %d inputs, more than the %d a description may "
                "declare",
                fname, model_inputs, MAX_INPUT_COUNT);
  if (model_classes > MAX_CLASS_COUNT)
    fatal_error("the model in %s was trained on %d classes, more than the %d a description may "
                "declare",
                fname, model_classes, MAX_CLASS_COUNT);
}

void model_kind_check_norm_limits(const char *fname) {
  model_kind_check_limits(fname, *static_cast<const int *>(norm_param("ninputs")),
                          *static_cast<const int *>(norm_param("nclasses")));
}

void model_kind_check(FILE *fp, const char *fname, int expected, const char *program,
                      const char *verb) {
  long ahead = 0;
  const int found = kind_ahead(fp, &ahead);
  if (found < 0 || found == expected || found == MODEL_KIND_NONE) return;
  const KindInfo *want = info_of(expected);
  if (want == nullptr) return;
  std::string reads = want->holds;
  if (want->writer != nullptr) {
    reads += " written by ";
    reads += want->writer;
  }
  // The place is the block that told the kind, not where reading stands.
  const long before = read_place_line_of(fp, std::ftell(fp));
  const long line = before > 0 ? before - 1 + ahead : 0;
  read_place_leave();
  const KindInfo *got = info_of(found);
  if (got == nullptr)
    fatal_error("%s holds no %s; %s %s %s\n%s", fname, want->noun, program, verb, reads.c_str(),
                read_place_text(fname, line));
  fatal_error("%s holds %s, not %s; %s %s %s\n%s", fname, got->holds, want->holds, program, verb,
              reads.c_str(), read_place_text(fname, line));
}
