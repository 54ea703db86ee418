// The feature-subset search state machine and its result file.
#include "feat_sel.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "allocate.h"
#include "errors.h"
#include "files.h"
#include "param_util.h"

namespace {

// Above any percent error: the error of a size not yet tried.
constexpr float kNoError = 101.0f;

// A set of units as a 128-bit sum (exclusive or) of one pseudo-random key
// per unit, with the set's size: a few words whatever the number of units,
// and kept up to date one unit at a time. Two different sets of one size
// share a key with chance 2^-128, so even 10^9 scored sets (far more than
// any search scores) collide with chance below 10^-20.
struct SetKey {
  std::uint64_t lo = 0, hi = 0;
  int size = 0;
  bool operator==(const SetKey &o) const { return lo == o.lo && hi == o.hi && size == o.size; }
};

struct SetKeyHash {
  size_t operator()(const SetKey &k) const noexcept { return static_cast<size_t>(k.lo); }
};

// A fixed bijective mix (so every run keys its units alike): distinct
// arguments give distinct, well spread words.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Adds a unit to the set, or takes it out again.
void toggle(SetKey &k, int unit, int delta) {
  const auto u = static_cast<std::uint64_t>(unit);
  k.lo ^= mix(2 * u);
  k.hi ^= mix(2 * u + 1);
  k.size += delta;
}

struct Search {
  int total_segs = 0;                  // number of search units
  int total_feat = 0;                  // number of raw features
  std::vector<int> segments;           // [2 * total_segs] first, last; empty: single features
  std::vector<int> selected_segs;      // [total_segs + 1] units in search order, [0] = size
  std::vector<int> features;           // segment search: expanded list, count first
  // [total_segs] while searching, the error of the last pick of each size
  // (the floating search turns back only for a removal that beats it); once
  // the final order is settled, the latest error of its first units of each
  // size.
  std::vector<float> perr_segs;
  std::vector<float> perr_features;    // [expanded features] error of each feature's unit
  std::vector<std::string> feat_names; // [total_segs]
  int nsegs = 0;
  int nfeatures = 0;
  int backward = 0;
  int search_type = 0;
  int sel_cnt = 1;
  int search_high = 0;
  int search_low = 1;
  int cur_cnt = 0;
  int swap_seg = 0;
  int cur_min = 0;
  float perr_min = kNoError;
  int cur_feat_min = 0;
  int verbosity = 0;
  // The latest error of every subset scored in this run, by set.
  std::unordered_map<SetKey, float, SetKeyHash> scored;
  // The units every candidate of this size shares (forward: the first
  // nsegs-1; backward: the nsegs+1 the candidates are taken from).
  SetKey base;
  // The lowest error scored so far (fewer units, then the earlier score,
  // among equal errors), and its units in the order the search added them.
  float best_error = kNoError;
  std::vector<int> best_units;         // empty until a candidate has been scored

  bool by_segments() const { return !segments.empty(); }
  int width(int unit) const {
    return by_segments() ? segments[2 * static_cast<size_t>(unit) + 1] -
                               segments[2 * static_cast<size_t>(unit)] + 1
                         : 1;
  }
  // The feature list handed to the caller: the units themselves when they
  // are single features.
  int *feature_list() { return by_segments() ? features.data() : selected_segs.data(); }
  int &unit_at(int position) { return selected_segs[static_cast<size_t>(position)]; }
};

Search s;

int clamp_units(int n) { return std::clamp(n, 1, s.total_segs); }

// The set of the candidate now at positions 1..nsegs: the shared units with
// the one added (forward, at position nsegs) or without the one taken out
// (backward, swapped out to position nsegs+1).
SetKey candidate_key() {
  SetKey k = s.base;
  if (!s.backward)
    toggle(k, s.unit_at(s.nsegs), 1);
  else if (s.nsegs < s.total_segs)
    toggle(k, s.unit_at(s.nsegs + 1), -1);
  return k;
}

// Before a pick reorders the units: when the best candidate of this size
// beats every subset scored before, keep its units in the order the search
// adds them: the shared units with the new one last (forward), or the
// shared units without the one taken out (backward). The lowest error of a
// size is its best candidate's, so no other candidate can be the best.
void remember_if_best() {
  if (!(s.perr_min < kNoError)) return;  // no candidate of this size was scored below 101
  const auto size = static_cast<size_t>(s.nsegs);
  if (!s.best_units.empty() &&
      !(s.perr_min < s.best_error || (s.perr_min == s.best_error && size < s.best_units.size())))
    return;
  s.best_error = s.perr_min;
  s.best_units.clear();
  if (!s.backward) {
    for (int p = 1; p < s.nsegs; p++) s.best_units.push_back(s.unit_at(p));
    s.best_units.push_back(s.unit_at(s.cur_min));
  } else {
    const int shared = s.nsegs < s.total_segs ? s.nsegs + 1 : s.nsegs;
    for (int p = 1; p <= shared; p++)
      if (p != s.cur_min || shared == s.nsegs) s.best_units.push_back(s.unit_at(p));
  }
}

// Settles the final order and the error of each of its sizes; returns the
// best size. The first units become the best subset: when they already are
// that set the order stays as it is, else the best units, in the order the
// search added them, go first and the others follow in their current order.
// Every size then takes the latest error this run scored for exactly its
// first units, or kNoError when the run never scored that set.
int settle_final_order() {
  if (s.best_units.empty()) return 1;  // nothing scored: the order as it stands
  const int best = static_cast<int>(s.best_units.size());
  std::vector<char> in_best(static_cast<size_t>(s.total_segs), 0);
  for (int u : s.best_units) in_best[static_cast<size_t>(u)] = 1;
  bool is_prefix = true;
  for (int p = 1; p <= best && is_prefix; p++)
    is_prefix = in_best[static_cast<size_t>(s.unit_at(p))] != 0;
  if (!is_prefix) {
    std::vector<int> order(s.best_units);
    for (int p = 1; p <= s.total_segs; p++)
      if (!in_best[static_cast<size_t>(s.unit_at(p))]) order.push_back(s.unit_at(p));
    std::copy(order.begin(), order.end(), s.selected_segs.begin() + 1);
  }
  SetKey prefix;
  for (int k = 1; k <= s.total_segs; k++) {
    toggle(prefix, s.unit_at(k), 1);
    const auto found = s.scored.find(prefix);
    s.perr_segs[static_cast<size_t>(k - 1)] = found != s.scored.end() ? found->second : kNoError;
  }
  return best;
}

void print_row(const char *prefix, float percent_error, int nsegs) {
  std::fputs(prefix, stdout);
  feat_sel_print_result(s.selected_segs.data(), percent_error, s.nfeatures, nsegs);
}

int features_in_first(int nunits) {
  int n = 0;
  for (int p = 1; p <= nunits; p++) n += s.width(s.unit_at(p));
  return n;
}

}  // namespace

void cat_sel_build(int zninputs, int zsearch_type, int zsearch_n, int zverbosity,
                   const int *zseg_list) {
  feat_sel_free();
  if (zninputs < 1) fatal_error("cat_sel_build: no inputs to search (%d)", zninputs);
  int nseg_entries = zseg_list != nullptr && zseg_list[0] > 0 ? zseg_list[0] : 0;
  if (nseg_entries == 1) {
    warning("cat_sel_build: categories list has a single entry; searching single features");
    nseg_entries = 0;
  } else if (nseg_entries % 2 != 0) {
    warning("cat_sel_build: categories list has an odd count %d; the last entry is ignored",
            nseg_entries);
    nseg_entries--;
  }
  s.total_feat = zninputs;
  int nexpanded = zninputs;
  if (nseg_entries > 0) {
    s.total_segs = nseg_entries / 2;
    s.segments.assign(zseg_list + 1, zseg_list + 1 + nseg_entries);
    nexpanded = 0;
    // The segment holding each feature: segments are disjoint ranges, so a
    // subset never lists a feature twice.
    std::vector<int> owner(static_cast<size_t>(zninputs), -1);
    for (int u = 0; u < s.total_segs; u++) {
      const int first = s.segments[2 * static_cast<size_t>(u)];
      const int last = s.segments[2 * static_cast<size_t>(u) + 1];
      if (first < 0 || first > last || last >= zninputs)
        fatal_error("cat_sel_build: segment %d:%d out of range [0,%d-1]", first, last, zninputs);
      for (int f = first; f <= last; f++) {
        const int other = owner[static_cast<size_t>(f)];
        if (other >= 0)
          fatal_error("cat_sel_build: segment %d:%d overlaps segment %d:%d", first, last,
                      s.segments[2 * static_cast<size_t>(other)],
                      s.segments[2 * static_cast<size_t>(other) + 1]);
        owner[static_cast<size_t>(f)] = u;
      }
      nexpanded += last - first + 1;
    }
    s.features.assign(static_cast<size_t>(nexpanded) + 1, 0);
  } else {
    s.total_segs = zninputs;
  }
  s.selected_segs.resize(static_cast<size_t>(s.total_segs) + 1);
  s.selected_segs[0] = s.total_segs;
  for (int u = 0; u < s.total_segs; u++) s.unit_at(u + 1) = u;
  s.perr_segs.assign(static_cast<size_t>(s.total_segs), kNoError);
  s.perr_features.assign(static_cast<size_t>(nexpanded), kNoError);
  s.feat_names.resize(static_cast<size_t>(s.total_segs));
  for (int u = 0; u < s.total_segs; u++) {
    char name[32];
    if (s.by_segments())
      std::snprintf(name, sizeof name, "%d:%d", s.segments[2 * static_cast<size_t>(u)],
                    s.segments[2 * static_cast<size_t>(u) + 1]);
    else
      std::snprintf(name, sizeof name, "%d", u);
    s.feat_names[static_cast<size_t>(u)] = name;
  }
  s.search_type = zsearch_type;
  if (zsearch_type == SEARCH_BACKWARD) {
    s.backward = 1;
    s.nsegs = s.total_segs;
    s.nfeatures = s.total_feat;
  } else {
    s.backward = 0;
    s.nsegs = 1;
    s.nfeatures = 1;
  }
  s.sel_cnt = 1;
  s.search_high = s.total_segs;
  s.search_low = 1;
  // Limits outside 1..units would move the size past the unit lists.
  if (zsearch_n != 0) {
    if (zsearch_type == SEARCH_BACKWARD)
      s.search_low = clamp_units(zsearch_n);
    else
      s.search_high = clamp_units(zsearch_n);
  }
  s.verbosity = zverbosity;
}

void feat_sel_build(int zinputs, int zsearch_type, int zsearch_n, int zverbosity) {
  cat_sel_build(zinputs, zsearch_type, zsearch_n, zverbosity, nullptr);
}

int feat_sel_search_done(void) {
  return s.backward ? s.nsegs < s.search_low : s.nsegs > s.search_high;
}

void feat_sel_init_nfeatures(void) {
  const int p = (s.backward && s.nsegs < s.total_segs) ? s.nsegs + 1 : s.nsegs;
  s.cur_cnt = s.swap_seg = s.cur_min = p;
  s.perr_min = kNoError;
  s.selected_segs[0] = s.nsegs;
  s.base = SetKey();
  const int shared = std::clamp(s.backward ? s.nsegs + 1 : s.nsegs - 1, 0, s.total_segs);
  for (int q = 1; q <= shared; q++) toggle(s.base, s.unit_at(q), 1);
}

int *feat_sel_next_features(void) {
  if (!s.backward) {
    if (s.cur_cnt > s.total_segs) return nullptr;
  } else if (s.nsegs == s.total_segs) {
    // From the full set the only candidate is the full set itself.
    if (s.cur_cnt != s.total_segs) return nullptr;
  } else if (s.cur_cnt < 1) {
    return nullptr;
  }
  std::swap(s.unit_at(s.swap_seg), s.unit_at(s.cur_cnt));
  cat_sel_fill_features(s.nsegs);
  return s.feature_list();
}

void feat_sel_check_best(float percent_error) {
  if (s.verbosity > 1) print_row("    ", percent_error, s.nsegs);
  s.scored.insert_or_assign(candidate_key(), percent_error);
  if (percent_error < s.perr_min) {
    s.perr_min = percent_error;
    s.cur_min = s.cur_cnt;
  }
  std::swap(s.unit_at(s.swap_seg), s.unit_at(s.cur_cnt));
  s.cur_cnt += s.backward ? -1 : 1;
}

void feat_sel_pick_best(void) {
  const int u = s.unit_at(s.cur_min);
  const int type = s.search_type;
  remember_if_best();
  if (!s.backward) {
    for (int p = s.cur_min; p > s.nsegs; p--) s.unit_at(p) = s.unit_at(p - 1);
    s.unit_at(s.nsegs) = u;
    s.perr_segs[static_cast<size_t>(s.nsegs - 1)] = s.perr_min;
    cat_sel_fill_features(s.nsegs);
    if (s.verbosity > 0) print_row(" ** ", s.perr_min, s.nsegs);
    if (type == SEARCH_FORWARD || s.nsegs <= 2 ||
        (type == SEARCH_TWO_FORWARD_ONE_BACK && s.sel_cnt <= 2)) {
      s.nsegs++;
      s.sel_cnt++;
    } else {
      s.sel_cnt = 1;
      s.backward = 1;
      s.nsegs--;
    }
  } else {
    const bool last_added = s.cur_min == s.nsegs + 1;
    const bool no_change =
        (type == SEARCH_TWO_FORWARD_ONE_BACK && last_added) ||
        (type == SEARCH_FLOATING && s.sel_cnt == 1 && last_added) ||
        (type == SEARCH_FLOATING &&
         !(s.perr_min < s.perr_segs[static_cast<size_t>(s.nsegs - 1)]));
    if (no_change) {
      // Go forward again from the set as it was before this step.
      cat_sel_fill_features(s.nsegs);
      if (s.verbosity > 0) print_row(" NC ", s.perr_min, s.nsegs);
      s.backward = 0;
      s.sel_cnt = 3;
      s.nsegs += 2;
    } else {
      if (s.nsegs != s.total_segs) {
        for (int p = s.cur_min; p <= s.nsegs; p++) s.unit_at(p) = s.unit_at(p + 1);
        s.unit_at(s.nsegs + 1) = u;
      }
      s.perr_segs[static_cast<size_t>(s.nsegs - 1)] = s.perr_min;
      cat_sel_fill_features(s.nsegs);
      if (s.verbosity > 0) print_row(" ** ", s.perr_min, s.nsegs);
      s.sel_cnt++;
      if (type == SEARCH_TWO_FORWARD_ONE_BACK || (type != SEARCH_BACKWARD && s.nsegs <= 2)) {
        s.backward = 0;
        s.nsegs++;
      } else {
        s.nsegs--;
      }
    }
  }
  s.nfeatures = s.nsegs;
}

void feat_sel_print_head(void) {
  if (s.by_segments())
    std::printf("\n#Segments  %%error  Segments List\n");
  else
    std::printf("\n#Features  %%error  Features List\n");
  std::printf("---------  ------  -------------\n");
}

void feat_sel_print_result(const int *feature_list, float percent_error, int nfeatures,
                           int nsegs) {
  (void)nfeatures;  // the row names units, not features
  std::printf("%5d", nsegs);
  std::printf("  %7.1f   ", static_cast<double>(percent_error));
  for (int i = 1; i <= nsegs; i++) {
    const int unit = feature_list[i];
    if (unit >= 0 && unit < s.total_segs)
      std::printf("%s ", s.feat_names[static_cast<size_t>(unit)].c_str());
    else
      std::printf("%d ", unit);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void feat_sel_print_final_result(void) {
  if (s.total_segs < 1) return;
  const int best = settle_final_order();
  s.cur_feat_min = features_in_first(best);
  cat_sel_fill_features(s.total_segs);
  cat_sel_fill_perr(s.total_segs);
  print_row("ALL ", s.perr_segs[static_cast<size_t>(s.total_segs - 1)], s.total_segs);
  // The best score itself: a set scored again later stores its latest.
  print_row("BEST", s.best_units.empty() ? s.perr_segs[0] : s.best_error, best);
}

void feat_sel_save_list(const char *file_path, const char *comment) {
  if (s.total_segs < 1) return;
  const int best = settle_final_order();
  s.cur_feat_min = features_in_first(best);
  cat_sel_fill_features(s.total_segs);
  cat_sel_fill_perr(s.total_segs);
  FILE *fp = nn_replace_open(file_path, "for write of feat_sel param file");
  std::fprintf(fp, "%s\n", comment);
  // In a segment search best counts the features of the best units, so
  // that the first best entries of selected are the chosen features.
  const int written =
      s.by_segments()
          ? feat_sel_write_model(fp, s.features.data() + 1, s.perr_features.data(),
                                 s.cur_feat_min, s.features[0])
          : feat_sel_write_model(fp, s.selected_segs.data() + 1, s.perr_segs.data(), best,
                                 s.total_segs);
  // The result is the whole point of the run: a lost one is not "saved".
  if (written < 0)
    fatal_error("%s: write error %d on search result file %s", get_program_name(), written,
                file_path);
  nn_replace_close(fp, file_path, "for write of feat_sel param file");
  if (s.verbosity > 0) std::printf("\nFinished -- features saved in \"%s\"\n", file_path);
}

int feat_sel_write_model(FILE *fp, const int *selected, const float *errors, int best,
                         int n_inputs) {
  PARAM paramtab[] = {
      {"n_inputs", PARAM_INT, &n_inputs, 0, 0},
      {"best", PARAM_INT, &best, 0, 0},
  };
  PARAM paramtab_l[] = {
      {"selected", PARAM_INT_VECTOR, const_cast<int *>(selected), n_inputs, 0},
      {"errors", PARAM_FLOAT_VECTOR, const_cast<float *>(errors), n_inputs, 0},
  };
  param_putblk(fp, paramtab, 2);
  param_putblk(fp, paramtab_l, 2);
  return nn_fwrite_status(fp);
}

int feat_sel_read_model(FILE *fp, int *n_inputs, int *best, int **selected, float **errors) {
  *selected = nullptr;
  *errors = nullptr;
  int n = 0, b = 0;
  PARAM paramtab[] = {
      {"n_inputs", PARAM_INT, &n, 0, 0},
      {"best", PARAM_INT, &b, 0, 0},
  };
  int r = param_getblk(fp, paramtab, 2);
  if (r < 0) return r;
  *n_inputs = n;
  *best = b;
  if (n < 0 || b < 0 || b > n) return FEAT_SEL_BAD_SIZES;
  int *sel = allocate_ivector(n);
  float *err = allocate_vector(n);
  PARAM paramtab_l[] = {
      {"selected", PARAM_INT_VECTOR, sel, n, 0},
      {"errors", PARAM_FLOAT_VECTOR, err, n, 0},
  };
  r = param_getblk(fp, paramtab_l, 2);
  bool bad = false;
  for (int i = 0; i < n && !bad; i++) bad = sel[i] < 0;
  if (r < 0 || bad) {
    deallocate_ivector(sel);
    deallocate_vector(err);
    return r < 0 ? r : FEAT_SEL_BAD_SIZES;
  }
  *selected = sel;
  *errors = err;
  return n;
}

void feat_sel_free(void) { s = Search(); }

void cat_sel_fill_features(int nsegs) {
  if (!s.by_segments()) {
    s.selected_segs[0] = nsegs;
    s.nfeatures = nsegs;
    return;
  }
  int n = 0;
  for (int p = 1; p <= nsegs; p++) {
    const size_t unit = static_cast<size_t>(s.unit_at(p));
    for (int f = s.segments[2 * unit]; f <= s.segments[2 * unit + 1]; f++)
      s.features[static_cast<size_t>(++n)] = f;
  }
  s.features[0] = n;
  s.nfeatures = n;
}

void cat_sel_fill_perr(int nsegs) {
  size_t k = 0;
  for (int p = 1; p <= nsegs; p++) {
    const float e = s.perr_segs[static_cast<size_t>(p - 1)];
    for (int w = s.width(s.unit_at(p)); w > 0 && k < s.perr_features.size(); w--)
      s.perr_features[k++] = e;
  }
}
