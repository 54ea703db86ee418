// Tests of the feature-subset search: candidates, picks, table rows and the
// result file.
#include "feat_sel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "allocate.h"
#include "errors.h"

namespace {

using Subset = std::vector<int>;
using ErrorOf = std::function<float(const Subset &)>;

struct SearchRun {
  std::vector<Subset> candidates;  // every candidate feature list, in order
  std::vector<float> errors;       // the error each candidate was given
  std::string out;                 // what the search printed
};

// Drives the search as the search program does, with err standing in for a
// cross-validation run.
SearchRun run_search(int nraw, int type, int search_n, int verbosity, const int *segments,
               const ErrorOf &err) {
  SearchRun run;
  testing::internal::CaptureStdout();
  cat_sel_build(nraw, type, search_n, verbosity, segments);
  feat_sel_print_head();
  // A search that never ends shows up as a failure, not a hung test.
  constexpr size_t kMostCandidates = 100000;
  while (!feat_sel_search_done() && run.candidates.size() < kMostCandidates) {
    feat_sel_init_nfeatures();
    while (const int *f = feat_sel_next_features()) {
      Subset s(f + 1, f + 1 + f[0]);
      run.candidates.push_back(s);
      run.errors.push_back(err(s));
      feat_sel_check_best(run.errors.back());
    }
    feat_sel_pick_best();
  }
  feat_sel_print_final_result();
  run.out = testing::internal::GetCapturedStdout();
  EXPECT_LT(run.candidates.size(), kMostCandidates) << "the search does not end";
  return run;
}

// The pick rows (" ** " and " NC ") as prefix and size.
std::vector<std::string> picks(const std::string &out) {
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(" ** ", 0) == 0 || line.rfind(" NC ", 0) == 0)
      rows.push_back(line.substr(0, 4) + std::to_string(std::stoi(line.substr(4, 5))));
  return rows;
}

float table(const Subset &s, const std::vector<std::pair<Subset, float>> &errors) {
  const std::set<int> key(s.begin(), s.end());
  for (const auto &[subset, e] : errors)
    if (std::set<int>(subset.begin(), subset.end()) == key) return e;
  return 99.0f;
}

TEST(FeatSel, ForwardSearchAddsTheBestFeatureEachSize) {
  const std::vector<std::pair<Subset, float>> errors = {
      {{0}, 50}, {{1}, 40}, {{2}, 30}, {{2, 0}, 20}, {{2, 1}, 25}, {{2, 0, 1}, 22}};
  const SearchRun run = run_search(3, SEARCH_FORWARD, 0, 2, nullptr,
                             [&](const Subset &s) { return table(s, errors); });
  EXPECT_EQ(run.candidates,
            (std::vector<Subset>{{0}, {1}, {2}, {2, 0}, {2, 1}, {2, 0, 1}}));
  EXPECT_EQ(run.out,
            "\n#Features  %error  Features List\n"
            "---------  ------  -------------\n"
            "        1     50.0   0 \n"
            "        1     40.0   1 \n"
            "        1     30.0   2 \n"
            " **     1     30.0   2 \n"
            "        2     20.0   2 0 \n"
            "        2     25.0   2 1 \n"
            " **     2     20.0   2 0 \n"
            "        3     22.0   2 0 1 \n"
            " **     3     22.0   2 0 1 \n"
            "ALL     3     22.0   2 0 1 \n"
            "BEST    2     20.0   2 0 \n");
  feat_sel_free();
}

TEST(FeatSel, BackwardSearchStartsFromTheFullSet) {
  const std::vector<std::pair<Subset, float>> errors = {
      {{0, 1, 2}, 30}, {{0, 1}, 35}, {{0, 2}, 33}, {{1, 2}, 20}, {{1}, 25}, {{2}, 28}};
  const SearchRun run = run_search(3, SEARCH_BACKWARD, 0, 1, nullptr,
                             [&](const Subset &s) { return table(s, errors); });
  EXPECT_EQ(run.candidates,
            (std::vector<Subset>{{0, 1, 2}, {0, 1}, {0, 2}, {2, 1}, {1}, {2}}));
  EXPECT_EQ(picks(run.out), (std::vector<std::string>{" ** 3", " ** 2", " ** 1"}));
  EXPECT_NE(run.out.find("BEST    2     20.0   1 2 \n"), std::string::npos) << run.out;
  feat_sel_free();
}

// Features 0..3 help, more so the lower; feature 4 does not.
float helpful(const Subset &s) {
  float e = 50;
  for (int f : s) e += f < 4 ? -10.0f + 0.1f * static_cast<float>(f) : 0.1f * static_cast<float>(f);
  return e;
}

// The result file of the search just run: best, selected and errors.
struct Saved {
  int best = 0;
  Subset selected;
  std::vector<float> errors;
};

Saved saved_result() {
  Saved r;
  char path[] = "/tmp/feat_sel_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "no temporary file";
    return r;
  }
  close(fd);
  testing::internal::CaptureStdout();
  feat_sel_save_list(path, "comment");
  testing::internal::GetCapturedStdout();
  FILE *fp = std::fopen(path, "r");
  int n = 0;
  int *selected = nullptr;
  float *errors = nullptr;
  EXPECT_GE(feat_sel_read_model(fp, &n, &r.best, &selected, &errors), 0);
  std::fclose(fp);
  std::remove(path);
  if (selected != nullptr) {
    r.selected.assign(selected, selected + n);
    r.errors.assign(errors, errors + n);
  }
  deallocate_ivector(selected);
  deallocate_vector(errors);
  return r;
}

// The errors handed out one by one in candidate order: a run may score the
// same subset twice and get two errors (the nets start from random weights).
ErrorOf in_turn(std::vector<float> errors) {
  return [errors, next = size_t{0}](const Subset &) mutable {
    return next < errors.size() ? errors[next++] : 99.0f;
  };
}

TEST(FeatSel, BestRowNamesAPrefixWithItsOwnError) {
  // BEST is the lowest error the run scored, with that subset; the final
  // order starts with its units, and every size stores the latest error the
  // run scored for exactly its first units, or 101 when it never scored
  // them, although a backward step may have reordered the units since.
  struct Case {
    const char *name;
    int type;
    ErrorOf err;
    const char *best_row;
    std::vector<float> errors;  // saved per size, in the final order
  };
  const std::vector<std::pair<Subset, float>> reorders_a_pick = {
      {{0}, 10},     {{1}, 20},      {{2}, 30},      {{3}, 40},      {{0, 1}, 3},
      {{0, 2}, 9},   {{0, 3}, 12},   {{1, 2}, 11},   {{2, 3}, 11},   {{0, 1, 2}, 6},
      {{0, 1, 3}, 7}, {{0, 2, 3}, 4}, {{1, 2, 3}, 8}, {{0, 1, 2, 3}, 5}};
  const std::vector<std::pair<Subset, float>> never_scored = {
      {{0}, 3.5f},    {{1}, 20},       {{2}, 30},       {{3}, 40},         {{0, 1}, 8},
      {{0, 2}, 9},    {{0, 3}, 10},    {{1, 3}, 4},     {{0, 1, 2}, 7},    {{0, 1, 3}, 6},
      {{1, 2, 3}, 5}, {{0, 2, 3}, 2.5}, {{0, 1, 2, 3}, 3}};
  // The errors of an iris run on four principal components: picks {0} 7.3,
  // {0,2} 5.3, {0,2,3} 6.7, a step back to 2 with no change (where {0,2}
  // scores again), {0,2,3,1} 10.0, then the removal of 2 leaves {0,3,1}
  // 6.0 and reorders the units to 0 3 1 2.
  auto iris = [](float again) {
    return in_turn({7.3f, 57.3f, 53.3f, 72.0f, 6.0f, 5.3f, 13.3f, 10.0f, 6.7f, again, 12.7f,
                    50.0f, 10.0f, 6.7f, 10.0f, 6.0f, 49.3f, 10.0f});
  };
  const Case cases[] = {
      // {0,2} at 5.3 is the best, not the later pick {0,3,1} at 6.0: its
      // units come first again, and size 3 lists {0,2,3}, last scored 6.7.
      {"two forward, one back", SEARCH_TWO_FORWARD_ONE_BACK, iris(5.3f),
       "BEST    2      5.3   0 2 ", {7.3f, 5.3f, 6.7f, 10.0f}},
      // The same with {0,2} scored 5.9 the second time: BEST shows the
      // lower score, size 2 stores the latest.
      {"two forward, one back, scored again", SEARCH_TWO_FORWARD_ONE_BACK, iris(5.9f),
       "BEST    2      5.3   0 2 ", {7.3f, 5.9f, 6.7f, 10.0f}},
      // The removal of 1 from {0,1,2,3} leaves {0,2,3} at 4, but {0,1} at
      // 3 was better: 0 1 lead the order again.
      {"floating", SEARCH_FLOATING, [&](const Subset &s) { return table(s, reorders_a_pick); },
       "BEST    2      3.0   0 1 ", {10, 3, 6, 5}},
      // The removal of 1 from {1,3,2,0} leaves {3,2,0}, the best: size 1
      // lists {3} (40) and size 2 {3,2}, a pair never tried.
      {"two forward, one back to a pair never tried", SEARCH_TWO_FORWARD_ONE_BACK,
       [&](const Subset &s) { return table(s, never_scored); }, "BEST    3      2.5   3 2 0 ",
       {40, 101, 2.5f, 3}},
  };
  for (const Case &c : cases) {
    const SearchRun run = run_search(4, c.type, 0, 2, nullptr, c.err);
    std::vector<std::string> best;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("BEST", 0) == 0) best.push_back(line);
    EXPECT_EQ(best, std::vector<std::string>{c.best_row}) << c.name << "\n" << run.out;
    // The subset of the BEST row is a candidate of the run with that error.
    const std::string row = c.best_row;
    const int size = std::stoi(row.substr(4, 5));
    const float error = std::stof(row.substr(9, 9));
    std::istringstream units(row.substr(21));
    std::set<int> named;
    for (int u; units >> u;) named.insert(u);
    ASSERT_EQ(named.size(), static_cast<size_t>(size)) << c.name;
    bool found = false;
    for (size_t i = 0; i < run.candidates.size(); i++)
      found |= std::set<int>(run.candidates[i].begin(), run.candidates[i].end()) == named &&
               std::fabs(run.errors[i] - error) < 0.05f;
    EXPECT_TRUE(found) << c.name << "\n" << run.out;
    const Saved file = saved_result();
    EXPECT_EQ(file.best, size) << c.name;
    EXPECT_EQ(file.errors, c.errors) << c.name;
    feat_sel_free();
  }
}

// The units a row names, expanded to features ("a:b" is a segment).
std::vector<Subset> row_units(const std::string &row) {
  std::vector<Subset> units;
  std::istringstream in(row.substr(21));
  for (std::string name; in >> name;) {
    const size_t colon = name.find(':');
    const int first = std::stoi(name);
    const int last = colon == std::string::npos ? first : std::stoi(name.substr(colon + 1));
    Subset unit;
    for (int f = first; f <= last; f++) unit.push_back(f);
    units.push_back(unit);
  }
  return units;
}

std::string row_with(const std::string &out, const std::string &prefix) {
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

std::set<int> as_set(const Subset &s) { return std::set<int>(s.begin(), s.end()); }

// What a search owes its user, checked against the candidates it scored:
// BEST is the lowest error scored (fewer units, then the earlier score,
// among equal errors) with that subset; the result file and the ALL row
// start with BEST's units; every size stores the latest score of exactly
// its first units, or 101 when that set was never scored. Returns a
// description of the first broken promise, or "".
std::string broken_promise(const SearchRun &run, const int *segments, const Saved &file) {
  // Units of a candidate: features of one segment count once.
  auto units_of = [&](const Subset &features) {
    if (segments == nullptr || segments[0] < 2) return features.size();
    std::set<int> owners;
    for (int f : features)
      for (int u = 0; 2 * u + 1 < segments[0]; u++)
        if (f >= segments[1 + 2 * u] && f <= segments[2 + 2 * u]) owners.insert(u);
    return owners.size();
  };
  std::map<std::set<int>, float> latest;
  size_t best = 0;
  for (size_t i = 0; i < run.candidates.size(); i++) {
    latest[as_set(run.candidates[i])] = run.errors[i];
    const float e = run.errors[i], b = run.errors[best];
    if (e < b || (e == b && units_of(run.candidates[i]) < units_of(run.candidates[best])))
      best = i;
  }
  const std::string best_row = row_with(run.out, "BEST");
  const std::string all_row = row_with(run.out, "ALL ");
  if (best_row.empty() || all_row.empty()) return "no final rows";
  char error[32];
  std::snprintf(error, sizeof error, "%7.1f", static_cast<double>(run.errors[best]));
  if (best_row.substr(11, 7) != error) return "BEST is not the lowest error scored";
  const std::vector<Subset> named = row_units(best_row);
  Subset best_features;
  for (const Subset &u : named) best_features.insert(best_features.end(), u.begin(), u.end());
  if (as_set(best_features) != as_set(run.candidates[best]))
    return "BEST names another subset than the first lowest score";
  if (std::stoi(best_row.substr(4, 5)) != static_cast<int>(named.size()))
    return "BEST's size is not its number of units";
  if (file.best != static_cast<int>(best_features.size()) ||
      Subset(file.selected.begin(), file.selected.begin() + file.best) != best_features)
    return "the result file does not start with BEST's subset";
  const std::vector<Subset> all = row_units(all_row);
  Subset all_features;
  for (const Subset &u : all) all_features.insert(all_features.end(), u.begin(), u.end());
  if (all_features != file.selected) return "ALL and the result file list other orders";
  std::set<int> prefix;
  size_t next = 0;
  for (size_t k = 0; k < all.size(); k++) {
    prefix.insert(all[k].begin(), all[k].end());
    const auto found = latest.find(prefix);
    const float stored = found != latest.end() ? found->second : 101.0f;
    for (size_t f = 0; f < all[k].size(); f++, next++)
      if (file.errors[next] != stored)
        return "size " + std::to_string(k + 1) + " stores " + std::to_string(file.errors[next]) +
               ", not the latest score of its units " + std::to_string(stored);
  }
  std::snprintf(error, sizeof error, "%7.1f", static_cast<double>(file.errors.back()));
  if (all_row.substr(11, 7) != error) return "ALL does not show the full set's error";
  return "";
}

TEST(FeatSel, RandomErrorTablesKeepEveryPromiseOfTheFinalRows) {
  // Errors on a grid of halves, so that ties are common and every error
  // prints exactly. A table gives a set one error wherever it is scored; a
  // stream gives every score its own error, as nets trained again do.
  std::mt19937 gen(34);
  const int segments[] = {6, 0, 1, 2, 2, 3, 5};  // units 0:1 2:2 3:5 of 6 features
  int searches = 0, broken = 0;
  std::string first_broken;
  for (int round = 0; round < 1000; round++) {
    const int type = static_cast<int>(gen() % 4);
    const bool by_segments = gen() % 5 == 0;
    const int nraw = by_segments ? 6 : 2 + static_cast<int>(gen() % 6);
    const int search_n = gen() % 4 == 0 ? 1 + static_cast<int>(gen() % nraw) : 0;
    const bool stream = gen() % 2 == 0;
    const int spread = 1 + static_cast<int>(gen() % 60);  // few values: many ties
    std::map<std::set<int>, float> table;
    std::mt19937 draw(gen());
    auto err = [&](const Subset &s) {
      const float e = 0.5f * static_cast<float>(draw() % static_cast<unsigned>(spread));
      if (stream) return e;
      return table.emplace(as_set(s), e).first->second;
    };
    const int *segs = by_segments ? segments : nullptr;
    const SearchRun run = run_search(nraw, type, search_n, 2, segs, err);
    const Saved file = saved_result();
    const std::string why = broken_promise(run, segs, file);
    feat_sel_free();
    searches++;
    if (!why.empty() && broken++ == 0)
      first_broken = "type " + std::to_string(type) + ": " + why + "\n" + run.out;
  }
  EXPECT_EQ(broken, 0) << "of " << searches << " searches; the first:\n" << first_broken;
}

TEST(FeatSel, TwoForwardOneBackTurnsAndContinuesAfterNoChange) {
  const SearchRun run = run_search(5, SEARCH_TWO_FORWARD_ONE_BACK, 0, 1, nullptr, helpful);
  // Forward to 3, a backward step at 2 whose best removal is the unit added
  // last (no change), forward at 4, and so on.
  EXPECT_EQ(picks(run.out), (std::vector<std::string>{" ** 1", " ** 2", " ** 3", " NC 2", " ** 4",
                                                      " NC 3", " ** 5", " NC 4"}));
  feat_sel_free();
}

TEST(FeatSel, TwoForwardOneBackRemovesAWorseUnit) {
  // Feature 4 looks best alone but hurts in company.
  auto err = [](const Subset &s) {
    if (s == Subset{4}) return 10.0f;
    return helpful(s) + (std::count(s.begin(), s.end(), 4) ? 30.0f : 0.0f);
  };
  const SearchRun run = run_search(5, SEARCH_TWO_FORWARD_ONE_BACK, 3, 1, nullptr, err);
  const std::vector<std::string> p = picks(run.out);
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[3], " ** 2");  // feature 4 is taken out again
  EXPECT_NE(run.out.find(" **     2     30.1   0 1 \n"), std::string::npos) << run.out;
  feat_sel_free();
}

TEST(FeatSel, TiesKeepTheFirstCandidate) {
  const SearchRun run = run_search(3, SEARCH_FORWARD, 0, 1, nullptr, [](const Subset &) { return 7.0f; });
  EXPECT_NE(run.out.find("ALL     3      7.0   0 1 2 \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("BEST    1      7.0   0 \n"), std::string::npos) << run.out;
  feat_sel_free();
}

TEST(FeatSel, SearchLimitsStopEarlyAndStayWithinTheUnits) {
  struct Case {
    int type, n;
    std::vector<std::string> picks;
  };
  const Case cases[] = {
      {SEARCH_FORWARD, 2, {" ** 1", " ** 2"}},
      {SEARCH_FORWARD, 9, {" ** 1", " ** 2", " ** 3"}},
      {SEARCH_BACKWARD, 2, {" ** 3", " ** 2"}},
      {SEARCH_BACKWARD, -5, {" ** 3", " ** 2", " ** 1"}},
  };
  for (const Case &c : cases) {
    const SearchRun run = run_search(3, c.type, c.n, 1, nullptr, helpful);
    EXPECT_EQ(picks(run.out), c.picks) << c.type << " " << c.n;
    feat_sel_free();
  }
}

TEST(FeatSel, SegmentSearchExpandsUnitsAndSavesFeatures) {
  const int categories[] = {4, 0, 1, 2, 4};  // units 0:1 and 2:4
  auto err = [](const Subset &s) { return s.size() == 3 ? 10.0f : (s.size() == 2 ? 30.0f : 15.0f); };
  const SearchRun run = run_search(5, SEARCH_FORWARD, 0, 2, categories, err);
  EXPECT_EQ(run.candidates,
            (std::vector<Subset>{{0, 1}, {2, 3, 4}, {2, 3, 4, 0, 1}}));
  EXPECT_NE(run.out.find("#Segments  %error  Segments List\n"), std::string::npos);
  EXPECT_NE(run.out.find("BEST    1     10.0   2:4 \n"), std::string::npos) << run.out;

  char path[] = "/tmp/feat_sel_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  testing::internal::CaptureStdout();
  feat_sel_save_list(path, "a run comment");
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "\nFinished -- features saved in \"" + std::string(path) + "\"\n");
  feat_sel_free();

  FILE *fp = std::fopen(path, "r");
  char first[64] = {};
  ASSERT_NE(std::fgets(first, sizeof first, fp), nullptr);
  EXPECT_STREQ(first, "a run comment\n");
  int n = 0, best = 0;
  int *selected = nullptr;
  float *errors = nullptr;
  EXPECT_EQ(feat_sel_read_model(fp, &n, &best, &selected, &errors), 5);
  std::fclose(fp);
  std::remove(path);
  // The first best entries are the chosen features: the 3 of unit 2:4.
  EXPECT_EQ(best, 3);
  EXPECT_EQ(Subset(selected, selected + 5), (Subset{2, 3, 4, 0, 1}));
  EXPECT_EQ(std::vector<float>(errors, errors + 5), (std::vector<float>{10, 10, 10, 15, 15}));
  deallocate_ivector(selected);
  deallocate_vector(errors);
}

TEST(FeatSel, SingleFeatureResultFileHoldsTheSearchOrder) {
  const std::vector<std::pair<Subset, float>> errors = {
      {{0}, 50}, {{1}, 40}, {{2}, 30}, {{2, 0}, 20}, {{2, 1}, 25}, {{2, 0, 1}, 22}};
  run_search(3, SEARCH_FORWARD, 0, 0, nullptr, [&](const Subset &s) { return table(s, errors); });
  char path[] = "/tmp/feat_sel_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  testing::internal::CaptureStdout();
  feat_sel_save_list(path, "comment");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // verbosity 0
  feat_sel_free();
  FILE *fp = std::fopen(path, "r");
  int n = 0, best = 0;
  int *selected = nullptr;
  float *got_errors = nullptr;
  EXPECT_EQ(feat_sel_read_model(fp, &n, &best, &selected, &got_errors), 3);
  std::fclose(fp);
  std::remove(path);
  EXPECT_EQ(best, 2);
  EXPECT_EQ(Subset(selected, selected + 3), (Subset{2, 0, 1}));
  EXPECT_EQ(std::vector<float>(got_errors, got_errors + 3), (std::vector<float>{30, 20, 22}));
  deallocate_ivector(selected);
  deallocate_vector(got_errors);
}

TEST(FeatSel, ResultFileThatCannotBeWrittenIsFatal) {
  // A full disk must not end in "Finished -- features saved".
  EXPECT_EXIT(
      {
        run_search(2, SEARCH_FORWARD, 0, 1, nullptr,
                   [](const Subset &s) { return static_cast<float>(s.size()); });
        feat_sel_save_list("/dev/full", "comment");
      },
      testing::ExitedWithCode(255), "nn_fwrite: Can't write file /dev/full for write of feat_sel param file: No space "
                                     "left on device");
}

TEST(FeatSel, ResultReaderRefusesABestPastTheList) {
  const std::string bad[] = {
      "<BEGIN_PARAM>\nn_inputs 2\nbest 3\n<END_PARAM>\n",
      "<BEGIN_PARAM>\nn_inputs 2\nbest -1\n<END_PARAM>\n",
      "<BEGIN_PARAM>\nn_inputs -2\nbest 0\n<END_PARAM>\n",
      "<BEGIN_PARAM>\nn_inputs 2\nbest 1\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nselected 2\n"
      "0 1\n1 -4\nEND_VECTOR}\n<END_PARAM>\n",
  };
  for (const std::string &text : bad) {
    FILE *fp = std::tmpfile();
    std::fputs(text.c_str(), fp);
    std::rewind(fp);
    int n = 0, best = 0;
    int *selected = reinterpret_cast<int *>(&n);
    float *errors = reinterpret_cast<float *>(&n);
    EXPECT_EQ(feat_sel_read_model(fp, &n, &best, &selected, &errors), FEAT_SEL_BAD_SIZES) << text;
    EXPECT_EQ(selected, nullptr);
    EXPECT_EQ(errors, nullptr);
    std::fclose(fp);
  }
}

TEST(FeatSel, SegmentListsAreChecked) {
  const int reversed[] = {2, 3, 1};
  EXPECT_EXIT(cat_sel_build(5, 0, 0, 0, reversed), testing::ExitedWithCode(255),
              "cat_sel_build: segment 3:1 out of range \\[0,5-1\\]");
  const int past[] = {4, 0, 1, 2, 5};
  EXPECT_EXIT(cat_sel_build(5, 0, 0, 0, past), testing::ExitedWithCode(255),
              "cat_sel_build: segment 2:5 out of range \\[0,5-1\\]");
  const int negative[] = {2, -1, 1};
  EXPECT_EXIT(cat_sel_build(5, 0, 0, 0, negative), testing::ExitedWithCode(255),
              "segment -1:1 out of range");
  // Segments are disjoint ranges: a feature in two of them is refused.
  const struct {
    std::vector<int> list;
    const char *message;
  } overlaps[] = {
      {{6, 0, 1, 2, 4, 3, 3}, "cat_sel_build: segment 3:3 overlaps segment 2:4"},
      {{4, 0, 2, 1, 3}, "cat_sel_build: segment 1:3 overlaps segment 0:2"},
      {{4, 1, 2, 1, 2}, "cat_sel_build: segment 1:2 overlaps segment 1:2"},
      {{4, 3, 4, 0, 3}, "cat_sel_build: segment 0:3 overlaps segment 3:4"},
  };
  for (const auto &c : overlaps)
    EXPECT_EXIT(cat_sel_build(5, 0, 0, 0, c.list.data()), testing::ExitedWithCode(255), c.message)
        << c.message;
  EXPECT_EXIT(cat_sel_build(0, 0, 0, 0, nullptr), testing::ExitedWithCode(255),
              "cat_sel_build: no inputs to search \\(0\\)");

  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
  const int single[] = {1, 2};
  testing::internal::CaptureStderr();
  SearchRun run = run_search(2, SEARCH_FORWARD, 0, 1, single, helpful);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("categories list has a single entry; searching single features"),
            std::string::npos)
      << err;
  EXPECT_EQ(run.candidates.front(), Subset{0});
  feat_sel_free();

  const int odd[] = {3, 0, 1, 4};
  testing::internal::CaptureStderr();
  run = run_search(5, SEARCH_FORWARD, 0, 1, odd, helpful);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("categories list has an odd count 3; the last entry is ignored"),
            std::string::npos)
      << err;
  EXPECT_EQ(run.candidates, (std::vector<Subset>{{0, 1}}));
  feat_sel_free();

  // Disjoint segments in any order are searched as given.
  const int unordered[] = {4, 2, 3, 0, 1};
  run = run_search(4, SEARCH_FORWARD, 0, 0, unordered, helpful);
  EXPECT_EQ(run.candidates.front(), (Subset{2, 3}));
  EXPECT_EQ(run.candidates.back().size(), 4u);
  feat_sel_free();
  testing::internal::CaptureStderr();
  exit_nnsubs();
  testing::internal::GetCapturedStderr();
}

// A floating search whose best removal only equals the error stored for the
// smaller size makes no change: the " NC " row, then forward again from the
// set as it was. Here {0,1} scored 8 on the way up; after the removal of 1
// from {0,1,2,3}, the best pair left, {0,3}, scores 8 as well.
TEST(FeatSel, FloatingSearchKeepsTheSetWhenARemovalOnlyTiesTheStoredError) {
  const std::vector<std::pair<Subset, float>> errors = {
      {{0}, 10},       {{1}, 20},       {{2}, 30},       {{3}, 40},     {{0, 1}, 8},
      {{0, 2}, 9},     {{0, 3}, 8},     {{1, 2}, 12},    {{1, 3}, 12},  {{2, 3}, 12},
      {{0, 1, 2}, 7},  {{0, 1, 3}, 7.5}, {{0, 2, 3}, 6}, {{1, 2, 3}, 9}, {{0, 1, 2, 3}, 6.5}};
  const SearchRun run =
      run_search(4, SEARCH_FLOATING, 0, 1, nullptr, [&](const Subset &s) { return table(s, errors); });
  EXPECT_EQ(picks(run.out), (std::vector<std::string>{" ** 1", " ** 2", " ** 3", " NC 2", " ** 4",
                                                      " ** 3", " NC 2", " ** 4", " NC 3"}));
  EXPECT_NE(run.out.find(" **     3      6.0   0 2 3 \n NC     2      8.0   0 2 \n"),
            std::string::npos)
      << run.out;
  feat_sel_free();
}

}  // namespace
