// Tests of the tree module: split search, growth, linear splits, pruning,
// classification and the tree part of the model file.
#include "splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "child_usage.h"
#include "heap.h"

namespace {

struct Pattern {
  int cls;
  std::vector<float> x;
};

// Builds, fills, grows and prunes a tree; verbosity 0 keeps the tables quiet.
int grow(const std::vector<Pattern> &data, int ninputs, int nclasses, int linear = 0,
         int full_tree = 1, int leaf_min = 5) {
  int model = splitter_build(ninputs, nclasses, 0);
  int features[1] = {0};
  splitter_init(model, linear, full_tree, leaf_min, features);
  for (const Pattern &p : data) splitter_store_pattern(model, p.cls, p.x.data());
  splitter_init_tree(model);
  splitter_grow_tree(model);
  splitter_prune(model);
  return model;
}

BTLINK *bins(int model) { return *static_cast<BTLINK **>(splitter_param(model, "bins")); }
int nbins(int model) { return *static_cast<int *>(splitter_param(model, "nbins")); }
int nnodes(int model) { return *static_cast<int *>(splitter_param(model, "max_nodes")); }

std::string write_text(int model) {
  FILE *fp = std::tmpfile();
  EXPECT_EQ(splitter_write_model(model, fp), 0);
  std::rewind(fp);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  std::fclose(fp);
  return text;
}

int read_text(const std::string &text) {
  FILE *fp = std::tmpfile();
  std::fputs(text.c_str(), fp);
  std::rewind(fp);
  int model = splitter_read_model(fp);
  std::fclose(fp);
  return model;
}

// Random patterns with small integer inputs, so that ties are frequent.
std::vector<Pattern> random_data(unsigned seed, int n, int ninputs, int nclasses, int levels) {
  std::srand(seed);
  std::vector<Pattern> data(n);
  for (Pattern &p : data) {
    p.cls = std::rand() % nclasses;
    p.x.resize(ninputs);
    for (float &v : p.x) v = static_cast<float>(std::rand() % levels) + 0.5f * p.cls;
  }
  return data;
}

// ---------------------------------------------------------------- scan

TEST(SplitterScan, ThresholdBetweenNeighbours) {
  struct Case {
    std::vector<float> values;
    int p;
    float expected;
  } cases[] = {
      {{1.0f, 3.0f}, 0, 2.0f},
      {{-1.0f, 1.00001f}, 0, 0.0f},      // nearly symmetric about zero: exactly 0
      {{-3.0f, -10.0f}, 1, -9.9f},       // last position, negative: raised by 1%
      {{3.0f, 10.0f}, 1, 10.1f},         // last position, positive
      {{0.0f}, 0, 0.0f},
      {{2.0f, 2.0f}, 0, 2.0f},
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(splitter_split_value(c.values.data(), static_cast<int>(c.values.size()), c.p),
                    c.expected);
  const float sym[2] = {-1.0f, 1.00001f};
  EXPECT_EQ(splitter_split_value(sym, 2, 0), 0.0f);
}

TEST(SplitterScan, BestPositionAndTies) {
  int yes[3], no[3];
  struct Case {
    std::vector<float> values;
    std::vector<int> classes;
    float start;
    int expected;
  } cases[] = {
      {{1, 2, 3, 4}, {0, 0, 1, 1}, -1.4e-45f, 1},
      // Equal values move together: position 1 (inside the run of 1s) is never scored.
      {{1, 1, 1, 2}, {0, 0, 1, 1}, -1.4e-45f, 2},
      // Two positions of equal score: the lower wins.
      {{1, 2, 3, 4}, {0, 1, 1, 0}, -1.4e-45f, 0},
      // Equal values: only the all-yes position, scoring 0, taken from below 0 ...
      {{2, 2, 2}, {0, 1, 2}, -1.4e-45f, 2},
      // ... but not from a best score of 0.
      {{2, 2, 2}, {0, 1, 2}, 0.0f, -1},
      // No patterns: nothing scored.
      {{}, {}, -1.4e-45f, -1},
  };
  for (const Case &c : cases) {
    float phi = c.start;
    int p = splitter_find_best_split(static_cast<int>(c.values.size()), 3, c.classes.data(), &phi,
                                     c.values.data(), yes, no);
    EXPECT_EQ(p, c.expected);
  }
  // The score of a perfect split of two equal halves.
  float phi = 0.0f;
  const float v[4] = {1, 2, 3, 4};
  const int k[4] = {0, 0, 1, 1};
  splitter_find_best_split(4, 3, k, &phi, v, yes, no);
  EXPECT_NEAR(phi, 1.0f, 1e-5f);
}

TEST(SplitterScan, LargeCountsDoNotOverflow) {
  // 2 * nL * nR passes the int range above 46,340 patterns.
  const int n = 100000;
  std::vector<float> v(n);
  std::vector<int> k(n);
  for (int i = 0; i < n; i++) {
    v[i] = static_cast<float>(i);
    k[i] = i < n / 2 ? 0 : 1;
  }
  int yes[2], no[2];
  float phi = 0.0f;
  EXPECT_EQ(splitter_find_best_split(n, 2, k.data(), &phi, v.data(), yes, no), n / 2 - 1);
  EXPECT_NEAR(phi, 1.0f, 1e-4f);
}

// ---------------------------------------------------------------- growth

TEST(SplitterGrow, NumbersNodesInCreationOrder) {
  // Three groups on one input: the root splits off class 0, node 2 splits 1 from 2.
  // Six of class 0, three each of 1 and 2: the first split is not a tie.
  std::vector<Pattern> data;
  for (int i = 0; i < 6; i++) data.push_back({0, {static_cast<float>(i)}});
  for (int i = 0; i < 3; i++) data.push_back({1, {10.0f + i}});
  for (int i = 0; i < 3; i++) data.push_back({2, {20.0f + i}});
  int model = grow(data, 1, 3);
  ASSERT_EQ(nbins(model), 5);
  BTLINK *b = bins(model);
  EXPECT_EQ(b[0]->yesno, 1);
  EXPECT_EQ(b[0]->nono, 2);
  EXPECT_EQ(b[0]->split_input, 0);
  EXPECT_FLOAT_EQ(b[0]->split_constant, 7.5f);
  EXPECT_EQ(b[1]->class_, 0);
  EXPECT_EQ(b[1]->yesno, -1);
  EXPECT_EQ(b[1]->split_input, -1);  // pure: never searched
  EXPECT_EQ(b[2]->yesno, 3);
  EXPECT_EQ(b[2]->nono, 4);
  EXPECT_FLOAT_EQ(b[2]->split_constant, 16.0f);
  EXPECT_EQ(b[3]->class_, 1);
  EXPECT_EQ(b[4]->class_, 2);
  EXPECT_EQ(b[4]->level, 2);
  EXPECT_EQ(b[4]->motherno, 2);
  EXPECT_FLOAT_EQ(b[0]->probability, 1.0f);
  EXPECT_FLOAT_EQ(b[2]->probability, 0.5f);
  EXPECT_EQ(*static_cast<int *>(splitter_param(model, "nlevels")), 3);
  EXPECT_EQ(nnodes(model), 2);
  splitter_free(model);
}

TEST(SplitterGrow, TiedInputsTakeTheLowerInput) {
  std::vector<Pattern> data;
  for (int i = 0; i < 6; i++) {
    float v = static_cast<float>(i);
    data.push_back({i < 3 ? 0 : 1, {5.0f, v, v, v}});
  }
  int model = grow(data, 4, 2);
  EXPECT_EQ(bins(model)[0]->split_input, 1);
  EXPECT_FLOAT_EQ(bins(model)[0]->beta[1], 1.0f);
  EXPECT_FLOAT_EQ(bins(model)[0]->beta[2], 0.0f);
  splitter_free(model);
}

TEST(SplitterGrow, InseparableAndTinyTreesStayOneNode) {
  // Equal inputs, mixed classes: every split scores 0.
  std::vector<Pattern> same = {{0, {1, 1}}, {1, {1, 1}}, {1, {1, 1}}};
  int model = grow(same, 2, 2);
  EXPECT_EQ(nbins(model), 1);
  EXPECT_EQ(bins(model)[0]->class_, 1);
  EXPECT_EQ(bins(model)[0]->split_input, -1);
  EXPECT_EQ(splitter_test_init(model, 0, 5, 0, nullptr), 0);
  splitter_free(model);

  std::vector<Pattern> one = {{1, {3, 4}}};
  model = grow(one, 2, 2);
  EXPECT_EQ(nbins(model), 1);
  EXPECT_EQ(nnodes(model), 0);
  EXPECT_EQ(*static_cast<int *>(splitter_param(model, "nlevels")), 1);
  splitter_free(model);
}

TEST(SplitterGrow, ZeroPatternsGiveOneTerminalNode) {
  int model = grow({}, 2, 3);
  ASSERT_EQ(nbins(model), 1);
  EXPECT_EQ(bins(model)[0]->class_, -1);
  EXPECT_FLOAT_EQ(bins(model)[0]->probability, -1.0f);
  const float x[2] = {0, 0};
  EXPECT_EQ(splitter_classify(model, x), -1);
  // The file of an empty tree reads back and writes the same.
  std::string text = write_text(model);
  int again = read_text(text);
  EXPECT_EQ(write_text(again), text);
  splitter_free(again);
  splitter_free(model);

  model = grow({}, 2, 3, /*linear=*/1);
  EXPECT_EQ(nbins(model), 1);
  splitter_free(model);
}

TEST(SplitterGrow, LeafMinimumOnlyWhenStoppingEarly) {
  // Alternating classes on one input split down to single patterns when grown fully.
  auto data_of = [](int n) {
    std::vector<Pattern> d;
    for (int i = 0; i < n; i++) d.push_back({(i / 2) % 2, {static_cast<float>(i)}});
    return d;
  };
  struct Case {
    int n, full_tree, leaf_min;
    bool root_split;
  } cases[] = {
      {5, 0, 5, false}, {6, 0, 5, true}, {5, 1, 5, true}, {5, 0, 1, true}, {5, 0, 0, true},
  };
  for (const Case &c : cases) {
    int model = grow(data_of(c.n), 1, 2, 0, c.full_tree, c.leaf_min);
    EXPECT_EQ(nbins(model) > 1, c.root_split) << c.n << " " << c.full_tree << " " << c.leaf_min;
    splitter_free(model);
  }
}

// Growth as first defined: every node gathers and heapsorts its values per input.
// The module sorts once at the root instead; both must give the same tree.
struct RefNode {
  std::vector<int> members;
  int split_input = -1;
  float split_constant = 0;
  int yes = -1, no = -1;
};

std::vector<RefNode> reference_grow(const std::vector<Pattern> &data, int ninputs, int nclasses) {
  std::vector<RefNode> nodes(1);
  for (int i = 0; i < static_cast<int>(data.size()); i++) nodes[0].members.push_back(i);
  std::vector<int> yes(nclasses), no(nclasses);
  for (size_t q = 0; q < nodes.size(); q++) {
    std::vector<int> members = nodes[q].members;
    const int n = static_cast<int>(members.size());
    std::vector<int> count(nclasses);
    for (int m : members) count[data[m].cls]++;
    if (std::count(count.begin(), count.end(), n) == 1) continue;  // pure
    float phi = -1.4e-45f;
    int best = -1;
    float thr = 0;
    for (int k = 0; k < ninputs; k++) {
      std::vector<float> v;
      std::vector<int> c;
      for (int m : members) {
        v.push_back(data[m].x[k]);
        c.push_back(data[m].cls);
      }
      heap_sort2(n, v.data(), c.data());
      int p = splitter_find_best_split(n, nclasses, c.data(), &phi, v.data(), yes.data(),
                                       no.data());
      if (p != -1) {
        best = k;
        thr = splitter_split_value(v.data(), n, p);
      }
    }
    if (best == -1 || phi == 0.0f) continue;
    RefNode y, o;
    for (int m : members) (data[m].x[best] <= thr ? y : o).members.push_back(m);
    if (y.members.empty() || o.members.empty()) continue;
    nodes[q].split_input = best;
    nodes[q].split_constant = thr;
    nodes[q].yes = static_cast<int>(nodes.size());
    nodes[q].no = nodes[q].yes + 1;
    nodes.push_back(y);
    nodes.push_back(o);
  }
  return nodes;
}

TEST(SplitterGrow, PresortedGrowthEqualsPerNodeSorting) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    const int ninputs = 3, nclasses = 3;
    std::vector<Pattern> data = random_data(seed, 300, ninputs, nclasses, 6);
    std::vector<RefNode> ref = reference_grow(data, ninputs, nclasses);
    int model = grow(data, ninputs, nclasses);
    ASSERT_EQ(nbins(model), static_cast<int>(ref.size())) << seed;
    BTLINK *b = bins(model);
    for (int i = 0; i < nbins(model); i++) {
      EXPECT_EQ(b[i]->yesno, ref[i].yes) << seed << " node " << i;
      EXPECT_EQ(b[i]->npatterns, static_cast<int>(ref[i].members.size())) << i;
      if (ref[i].yes >= 0) {
        EXPECT_EQ(b[i]->split_input, ref[i].split_input) << i;
        EXPECT_EQ(b[i]->split_constant, ref[i].split_constant) << i;
      }
    }
    splitter_free(model);
  }
}

TEST(SplitterGrow, FullTreeClassifiesTrainingDataExactly) {
  std::vector<Pattern> data = random_data(7, 400, 4, 3, 50);
  // Make every input vector distinct so that a full tree separates all.
  for (size_t i = 0; i < data.size(); i++) data[i].x[0] += static_cast<float>(i) * 1e-3f;
  int model = grow(data, 4, 3);
  EXPECT_EQ(splitter_test_init(model, 1, 0, 0, nullptr), nnodes(model));
  for (const Pattern &p : data) EXPECT_EQ(splitter_classify(model, p.x.data()), p.cls);
  splitter_free(model);
}

TEST(SplitterGrow, BadClassIsFatal) {
  EXPECT_EXIT(
      {
        int model = splitter_build(1, 2, 0);
        splitter_init(model, 0, 1, 5, nullptr);
        const float x = 0;
        splitter_store_pattern(model, 2, &x);
      },
      ::testing::ExitedWithCode(255), "ERROR in splitter_store_pattern: desired_class = 2");
}

TEST(SplitterGrow, UnknownParameterWarns) {
  int model = splitter_build(1, 2, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(splitter_param(model, "depth"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("splitter_param: Parameter depth not defined"),
            std::string::npos);
  EXPECT_EQ(*static_cast<int *>(splitter_param(model, "noutputs")), 2);
  splitter_free(model);
}

// A chain of `depth` split nodes, each sending x <= k + 0.5 to a leaf of
// class k % 2 and the rest on down the chain, as a model file.
std::string chain_file(int depth) {
  std::string t = "splitter model\n<BEGIN_PARAM>\nlinear 0\nninputs 1\nnclasses 2\n"
                  "npatterns 100\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\nfeatures 1\n"
                  "0 0\nEND_VECTOR}\n{BEGIN_VECTOR\nclass_count 2\n0 50\n1 50\nEND_VECTOR}\n"
                  "<END_PARAM>\n<BEGIN_PARAM>\nnbins " +
                  std::to_string(2 * depth + 1) + "\nnlevels " + std::to_string(depth + 1) +
                  "\n<END_PARAM>\n";
  auto node = [&t](int num, int yes, int no, int mother, int cls, float split) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<BEGIN_PARAM>\nbinnum %d\nyeschildnum %d\nnochildnum %d\nmothernum %d\n"
                  "class %d\nprobability 0.5\nnpatterns 1\nlevel 0\nsplit_constant %g\n"
                  "split_feature %d\n<END_PARAM>\n<BEGIN_PARAM>\n{BEGIN_VECTOR\n"
                  "lin_parameters 0\nEND_VECTOR}\n{BEGIN_VECTOR\nclass_outputs 2\n0 %d\n"
                  "1 %d\nEND_VECTOR}\n<END_PARAM>\n",
                  num, yes, no, mother, cls, split, yes >= 0 ? 0 : -1, cls == 0 ? 1 : 0,
                  cls == 1 ? 1 : 0);
    t += buf;
  };
  for (int k = 0; k < depth; k++) {
    node(2 * k, 2 * k + 1, 2 * k + 2, k == 0 ? -1 : 2 * k - 2, 0, k + 0.5f);
    node(2 * k + 1, -1, -1, 2 * k, k % 2, 0);
  }
  node(2 * depth, -1, -1, 2 * depth - 2, 1, 0);
  t += "<BEGIN_PARAM>\n{BEGIN_VECTOR\npruning_order " + std::to_string(depth) + "\n";
  for (int k = 0; k < depth; k++) t += std::to_string(k) + " " + std::to_string(2 * k) + "\n";
  return t + "END_VECTOR}\n<END_PARAM>\n";
}

TEST(SplitterPrune, DeepChainIsWalkedWithoutRecursion) {
  // Deep enough that a recursive walk per node would exhaust the stack.
  const int depth = 20000;
  int model = read_text(chain_file(depth));
  ASSERT_GE(model, 0);
  const float deep = depth - 3.0f;
  EXPECT_EQ(splitter_classify(model, &deep), (depth - 3) % 2);
  // Cutting back along the file's order walks the whole depth below node 4.
  EXPECT_EQ(splitter_test_init(model, 0, 2, 0, nullptr), 2);
  EXPECT_EQ(splitter_classify(model, &deep), 0);
  splitter_free(model);
  // Every node is pure, so all strengths tie and the root goes first,
  // taking the whole chain in one step.
  model = read_text(chain_file(depth));
  splitter_prune(model);
  EXPECT_EQ(splitter_test_init(model, 0, depth - 1, 0, nullptr), 0);
  splitter_free(model);
}

// ---------------------------------------------------------------- linear

TEST(SplitterLinear, DiagonalClassesNeedOneLinearSplit) {
  // Classes on either side of x + y = 1: no single input separates them.
  std::vector<Pattern> data;
  std::srand(11);
  while (data.size() < 200) {
    float x = static_cast<float>(std::rand() % 1000) / 1000.0f;
    float y = static_cast<float>(std::rand() % 1000) / 1000.0f;
    if (std::fabs(x + y - 1.0f) < 0.05f) continue;
    data.push_back({x + y <= 1.0f ? 0 : 1, {x, y}});
  }
  int uni = grow(data, 2, 2, 0);
  int lin = grow(data, 2, 2, 1);
  EXPECT_LT(nbins(lin), nbins(uni));
  BTNODE *root = bins(lin)[0];
  EXPECT_NE(root->beta[0], 0.0f);
  EXPECT_NE(root->beta[1], 0.0f);
  EXPECT_NEAR(root->beta[0] / root->beta[1], 1.0f, 0.2f);
  // The stored raw-unit split divides the root's patterns into its children.
  int nyes = 0;
  for (const Pattern &p : data)
    nyes += root->beta[0] * p.x[0] + root->beta[1] * p.x[1] <= root->split_constant;
  EXPECT_EQ(nyes, bins(lin)[root->yesno]->npatterns);
  for (int model : {uni, lin}) {
    splitter_test_init(model, 1, 0, 0, nullptr);
    for (const Pattern &p : data) EXPECT_EQ(splitter_classify(model, p.x.data()), p.cls);
  }
  // A linear tree keeps its weights through the file.
  std::string text = write_text(lin);
  int again = read_text(text);
  EXPECT_EQ(write_text(again), text);
  for (const Pattern &p : data) EXPECT_EQ(splitter_classify(again, p.x.data()), p.cls);
  splitter_free(again);
  splitter_free(uni);
  splitter_free(lin);
}

TEST(SplitterLinear, InputWithZeroQuartileRangeKeepsItsWeight) {
  // Input 1 is 0 for most patterns (quartile range 0) and alone marks class 1
  // where input 0 cannot: the stored split must still divide as found.
  std::vector<Pattern> data;
  for (int i = 0; i < 40; i++) data.push_back({0, {static_cast<float>(i % 10), 0.0f}});
  for (int i = 0; i < 8; i++) data.push_back({1, {static_cast<float>(i), 5.0f}});
  int model = grow(data, 2, 2, 1);
  splitter_test_init(model, 1, 0, 0, nullptr);
  for (const Pattern &p : data) EXPECT_EQ(splitter_classify(model, p.x.data()), p.cls);
  BTNODE *root = bins(model)[0];
  ASSERT_GE(root->yesno, 0);
  EXPECT_NE(root->beta[1], 0.0f);
  splitter_free(model);
}

// ---------------------------------------------------------------- pruning

// Pruning the plain way: scan the whole table for the weakest node each step.
std::vector<int> reference_prune_order(int model) {
  BTLINK *b = bins(model);
  const int nb = nbins(model);
  struct N {
    int yes, no, mother;
    float misclass, sub, strength;
    int leaves;
  };
  std::vector<N> t(nb);
  for (int i = 0; i < nb; i++)
    t[i] = {b[i]->yesno, b[i]->nono, b[i]->motherno, b[i]->node_misclass, 0, 0, 1};
  auto update = [&](int i) {
    N &x = t[i];
    x.leaves = t[x.yes].leaves + t[x.no].leaves;
    x.sub = t[x.yes].sub + t[x.no].sub;
    x.strength = (x.misclass - x.sub) / static_cast<float>(x.leaves - 1);
  };
  for (int i = nb - 1; i >= 0; i--) {
    if (t[i].yes < 0) {
      t[i].leaves = 1;
      t[i].sub = t[i].misclass;
      t[i].strength = -1.4e-45f;
    } else {
      update(i);
    }
  }
  const int nn = (nb - 1) / 2;
  std::vector<int> order(nn);
  int a = nn - 1;
  while (a >= 0) {
    int w = -1;
    for (int i = 0; i < nb; i++)
      if (t[i].yes >= 0 && (w < 0 || t[i].strength < t[w].strength)) w = i;
    order[a--] = w;
    std::function<void(int)> cut = [&](int i) {
      if (t[i].yes < 0) return;
      order[a--] = w;
      cut(t[i].yes);
      cut(t[i].no);
      t[i].yes = t[i].no = -1;
    };
    cut(t[w].yes);
    cut(t[w].no);
    t[w].yes = t[w].no = -1;
    t[w].leaves = 1;
    t[w].sub = t[w].misclass;
    t[w].strength = -1.4e-45f;
    for (int up = t[w].mother; up >= 0; up = t[up].mother) update(up);
  }
  return order;
}

std::vector<int> stored_order(int model) {
  // The order travels in the file; read it back from there.
  std::string text = write_text(model);
  size_t at = text.find("pruning_order");
  std::vector<int> order(nnodes(model));
  int idx, val;
  const char *s = text.c_str() + text.find('\n', at) + 1;
  int last = -1;
  int last_val = 0;
  while (std::sscanf(s, "%d %d", &idx, &val) == 2 || std::strncmp(s, "...", 3) == 0) {
    if (std::strncmp(s, "...", 3) == 0) {
      s = std::strchr(s, '\n') + 1;
      std::sscanf(s, "%d %d", &idx, &val);
      for (int k = last + 1; k < idx; k++) order[k] = last_val;
    }
    order[idx] = val;
    last = idx;
    last_val = val;
    s = std::strchr(s, '\n') + 1;
  }
  return order;
}

TEST(SplitterPrune, OrderEqualsTheWeakestLinkScan) {
  for (unsigned seed = 1; seed <= 5; seed++) {
    std::vector<Pattern> data = random_data(seed, 250, 3, 3, 8);
    int model = grow(data, 3, 3);
    EXPECT_EQ(stored_order(model), reference_prune_order(model)) << seed;
    EXPECT_EQ(stored_order(model)[0], 0);  // the root is pruned last
    splitter_free(model);
  }
}

TEST(SplitterPrune, CuttingBackRemovesWholeSteps) {
  std::vector<Pattern> data = random_data(3, 250, 3, 3, 8);
  int model = grow(data, 3, 3);
  std::vector<int> order = stored_order(model);
  const int nn = nnodes(model);
  ASSERT_GT(nn, 3);
  for (int max_nodes = -1; max_nodes <= nn + 1; max_nodes++) {
    int again = grow(data, 3, 3);
    int kept = splitter_test_init(again, 0, max_nodes, 0, nullptr);
    int expected = nn;
    if (max_nodes >= 0 && max_nodes <= nn) {
      int i = nn - 1;
      while (i >= max_nodes) {
        int num = order[i];
        while (i >= 0 && order[i] == num) i--;
      }
      expected = i + 1;
    }
    EXPECT_EQ(kept, expected) << max_nodes;
    EXPECT_LE(kept, max_nodes < 0 ? nn : max_nodes);
    // The kept tree holds exactly `kept` reachable split nodes.
    int reachable = 0;
    std::vector<BTNODE *> stack{bins(again)[0]};
    while (!stack.empty()) {
      BTNODE *node = stack.back();
      stack.pop_back();
      if (node->prune || node->yeschild == nullptr) continue;
      reachable++;
      stack.push_back(node->yeschild);
      stack.push_back(node->nochild);
    }
    EXPECT_EQ(reachable, kept) << max_nodes;
    splitter_free(again);
  }
  splitter_free(model);
}

// The complete tree's nodes as the test keeps them, cut back by hand along
// a pruning order: each step in turn, from the end of the order, makes its
// node terminal and skips its whole group.
struct CutTree {
  struct Node {
    int yes, no, cls;
    int split_input;
    std::vector<float> beta, shares;
    float split_constant;
  };
  std::vector<Node> nodes;
  int linear;

  CutTree(int model, int linear_p) : linear(linear_p) {
    const int ninputs = *static_cast<int *>(splitter_param(model, "ninputs"));
    const int nclasses = *static_cast<int *>(splitter_param(model, "nclasses"));
    BTLINK *b = bins(model);
    for (int i = 0; i < nbins(model); i++)
      nodes.push_back({b[i]->yesno, b[i]->nono, b[i]->class_, b[i]->split_input,
                       std::vector<float>(b[i]->beta, b[i]->beta + ninputs),
                       std::vector<float>(b[i]->class_distribs, b[i]->class_distribs + nclasses),
                       b[i]->split_constant});
  }

  // Cuts back to at most max_nodes split nodes (0 <= max_nodes <= the
  // order's length); returns the number left.
  int cut(const std::vector<int> &order, int max_nodes) {
    int i = static_cast<int>(order.size()) - 1;
    while (i >= max_nodes) {
      const int number = order[i];
      nodes[number].yes = nodes[number].no = -1;
      while (i >= 0 && order[i] == number) i--;
    }
    return i + 1;
  }

  // The node that x reaches from the root.
  const Node &reached(const float *x) const {
    const Node *node = &nodes[0];
    while (node->yes >= 0) {
      float v = 0.0f;
      if (linear) {
        for (size_t i = 0; i < node->beta.size(); i++) v += node->beta[i] * x[i];
      } else {
        v = x[node->split_input];
      }
      node = &nodes[v <= node->split_constant ? node->yes : node->no];
    }
    return *node;
  }
};

// A tree tested at a node limit below its size is cut back along its
// stored order, down to the root alone: read back from its file it keeps as
// many split nodes, and classifies every pattern to the class and class
// shares, as the same tree cut back where it was grown and as a cut made by
// hand along the order.
TEST(SplitterPrune, ReadTreeCutBackAtEverySizeEqualsTheGrownTree) {
  struct Case {
    const char *what;
    int ninputs, nclasses, linear;
    std::vector<Pattern> data;
  };
  const Case cases[] = {
      {"univariate splits", 3, 3, 0, random_data(3, 250, 3, 3, 8)},
      {"linear splits", 2, 3, 1, random_data(4, 120, 2, 3, 12)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int whole = grow(c.data, c.ninputs, c.nclasses, c.linear);
    const int nn = nnodes(whole);
    ASSERT_GE(*static_cast<int *>(splitter_param(whole, "nlevels")), 5);
    const std::string text = write_text(whole);
    const std::vector<int> order = stored_order(whole);
    // The patterns tested: the training data and as many new ones.
    std::vector<Pattern> tested = c.data;
    for (const Pattern &p : random_data(99, static_cast<int>(c.data.size()), c.ninputs,
                                        c.nclasses, 12))
      tested.push_back(p);
    for (int max_nodes = nn - 1; max_nodes >= 0; max_nodes--) {
      SCOPED_TRACE("max_nodes " + std::to_string(max_nodes));
      CutTree by_hand(whole, c.linear);
      const int left = by_hand.cut(order, max_nodes);
      const int grown = grow(c.data, c.ninputs, c.nclasses, c.linear);
      const int read = read_text(text);
      ASSERT_GE(read, 0);
      EXPECT_EQ(splitter_test_init(grown, 0, max_nodes, 0, nullptr), left);
      EXPECT_EQ(splitter_test_init(read, 0, max_nodes, 0, nullptr), left);
      const float *grown_out = *static_cast<float **>(splitter_param(grown, "outputs"));
      const float *read_out = *static_cast<float **>(splitter_param(read, "outputs"));
      int wrong = 0;
      for (const Pattern &p : tested) {
        const CutTree::Node &want = by_hand.reached(p.x.data());
        const int from_grown = splitter_classify(grown, p.x.data());
        const int from_read = splitter_classify(read, p.x.data());
        const std::vector<float> shares_grown(grown_out, grown_out + c.nclasses);
        const std::vector<float> shares_read(read_out, read_out + c.nclasses);
        if (from_grown != want.cls || from_read != want.cls || shares_grown != want.shares ||
            shares_read != want.shares)
          wrong++;
      }
      EXPECT_EQ(wrong, 0) << "of " << tested.size() << " patterns";
      splitter_free(read);
      splitter_free(grown);
    }
    splitter_free(whole);
  }
}

TEST(SplitterPrune, RootOnlyGivesLargestTrainingShare) {
  std::vector<Pattern> data = random_data(5, 200, 2, 3, 10);
  std::vector<int> count(3);
  for (const Pattern &p : data) count[p.cls]++;
  const int majority = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  int model = grow(data, 2, 3);
  EXPECT_EQ(splitter_test_init(model, 0, 0, 0, nullptr), 0);
  for (const Pattern &p : data) EXPECT_EQ(splitter_classify(model, p.x.data()), majority);
  splitter_free(model);
}

TEST(SplitterPrune, PrintsTheTables) {
  std::vector<Pattern> data;
  for (int i = 0; i < 4; i++) data.push_back({0, {static_cast<float>(i)}});
  for (int i = 0; i < 2; i++) data.push_back({1, {10.0f + i}});
  int model = splitter_build(1, 2, 2);
  splitter_init(model, 0, 1, 5, nullptr);
  for (const Pattern &p : data) splitter_store_pattern(model, p.cls, p.x.data());
  splitter_init_tree(model);
  testing::internal::CaptureStdout();
  splitter_grow_tree(model);
  splitter_prune(model);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n          OVERALL    NODE       NODE\n"
            "  NODES   ERROR %   ERROR %   NERR/NPAT\n"
            " -------  --------  --------  ---------\n"
            "    0       33.33     33.33      2/6\n"
            "    1        0.00     33.33      2/6\n"
            "\n          OVERALL\n"
            "  NODES   ERROR %\n"
            " -------  --------\n"
            "    1        0.00\n"
            "    0       33.33\n");
  splitter_free(model);
}

// ---------------------------------------------------------------- classify

TEST(SplitterClassify, PriorsReweightTheShares) {
  // One split; the yes leaf holds classes 0 and 1 mixed (inseparable).
  std::vector<Pattern> data = {{0, {1}}, {1, {1}}, {1, {1}}, {2, {9}}, {2, {9}}, {2, {9}}};
  const float x[1] = {1};
  int model = grow(data, 1, 3);
  // Priors equal to the training shares leave the outputs alone.
  const float shares[3] = {1.0f / 6, 2.0f / 6, 3.0f / 6};
  splitter_test_init(model, 1, 0, 1, shares);
  EXPECT_EQ(splitter_classify(model, x), 1);
  float *out = *static_cast<float **>(splitter_param(model, "outputs"));
  EXPECT_NEAR(out[0], 1.0f / 3, 1e-6);
  EXPECT_NEAR(out[1], 2.0f / 3, 1e-6);
  // Uniform priors favour the rarer class.
  const float uniform[3] = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  splitter_test_init(model, 1, 0, 1, uniform);
  EXPECT_EQ(splitter_classify(model, x), 0);  // 1/2 each: the first wins the tie
  EXPECT_NEAR(out[0], 0.5f, 1e-6);
  EXPECT_NEAR(out[1], 0.5f, 1e-6);
  float plain[3];
  splitter_eval(model, x, plain);
  EXPECT_NEAR(plain[0], 1.0f / 3, 1e-6);
  EXPECT_NEAR(plain[1], 2.0f / 3, 1e-6);
  splitter_free(model);

  // A class without training patterns gets output 0; all zero keeps the shares.
  std::vector<Pattern> two = {{0, {1}}, {1, {1}}, {1, {1}}, {0, {9}}};
  model = grow(two, 1, 3);
  const float third[3] = {0.0f, 0.0f, 1.0f};
  splitter_test_init(model, 1, 0, 1, third);
  EXPECT_EQ(splitter_classify(model, x), 1);
  out = *static_cast<float **>(splitter_param(model, "outputs"));
  EXPECT_NEAR(out[1], 2.0f / 3, 1e-6);
  const float skew[3] = {0.5f, 0.0f, 0.5f};
  splitter_test_init(model, 1, 0, 1, skew);
  EXPECT_EQ(splitter_classify(model, x), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  splitter_free(model);
}

// ---------------------------------------------------------------- file

TEST(SplitterFile, WriteReadWriteIsIdentical) {
  std::vector<Pattern> data = random_data(9, 150, 3, 3, 7);
  int model = grow(data, 3, 3);
  std::string text = write_text(model);
  int again = read_text(text);
  ASSERT_GE(again, 0);
  EXPECT_EQ(write_text(again), text);
  EXPECT_EQ(nnodes(again), nnodes(model));
  splitter_test_init(model, 1, 0, 0, nullptr);
  splitter_test_init(again, 1, 0, 0, nullptr);
  for (const Pattern &p : data)
    EXPECT_EQ(splitter_classify(again, p.x.data()), splitter_classify(model, p.x.data()));
  // Both cut back alike along the stored order.
  for (int m : {model, again}) splitter_free(m);
  model = grow(data, 3, 3);
  again = read_text(text);
  EXPECT_EQ(splitter_test_init(again, 0, 4, 0, nullptr), splitter_test_init(model, 0, 4, 0, nullptr));
  for (const Pattern &p : data)
    EXPECT_EQ(splitter_classify(again, p.x.data()), splitter_classify(model, p.x.data()));
  splitter_free(model);
  splitter_free(again);
}

// A univariate tree of four inputs (an even count: every input's row of
// weights and the row of no split, five rows of four) grown on fixed data
// whose classes depend on inputs 1 and 3, written as the stored model; read
// back it writes the same file.
TEST(SplitterFile, UnivariateTreeOfFourInputsWritesTheStoredModel) {
  std::vector<Pattern> data;
  for (int p = 0; p < 60; p++) {
    Pattern pattern;
    for (int i = 0; i < 4; i++)
      pattern.x.push_back(static_cast<float>((p * p * (3 + 2 * i) + p * (5 + i)) % 17) * 0.5f);
    pattern.cls = pattern.x[1] < 2.5f ? 0 : pattern.x[3] < 4.0f ? 1 : 2;
    if (p % 13 == 5) pattern.cls = (pattern.cls + 1) % 3;  // a few against the rule
    data.push_back(pattern);
  }
  const int model = grow(data, 4, 3, 0, 1, 5);
  const std::string text = write_text(model);
  const std::string golden = std::string(TESSALY_TEST_DATA) + "/splitter/expected/four_inputs.param";
  FILE *fp = std::fopen(golden.c_str(), "r");
  ASSERT_NE(fp, nullptr) << golden;
  std::string expected;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) expected.append(buf, n);
  std::fclose(fp);
  EXPECT_EQ(text, expected);
  const int read = read_text(text);
  ASSERT_GE(read, 0);
  EXPECT_EQ(write_text(read), text);
  for (const Pattern &p : data)
    EXPECT_EQ(splitter_classify(read, p.x.data()), splitter_classify(model, p.x.data()));
  splitter_free(read);
  splitter_free(model);
}

TEST(SplitterFile, OneNodeTreeLayout) {
  std::vector<Pattern> one = {{1, {3, 4}}};
  int model = grow(one, 2, 2);
  std::string text = write_text(model);
  EXPECT_EQ(text,
            "splitter model\n<BEGIN_PARAM>\n"
            "linear         0\nninputs        2\nnclasses       2\nnpatterns      1\n"
            "<END_PARAM>\n<BEGIN_PARAM>\n"
            "{BEGIN_VECTOR\nfeatures 1\n0    0\nEND_VECTOR}\n"
            "{BEGIN_VECTOR\nclass_count 2\n0    0\n1    1\nEND_VECTOR}\n"
            "<END_PARAM>\ntree parameters\n<BEGIN_PARAM>\n"
            "nbins          1\nnlevels        1\n<END_PARAM>\nnode parameters\n"
            "<BEGIN_PARAM>\nbinnum         0\nyeschildnum    -1\nnochildnum     -1\n"
            "mothernum      -1\nclass          1\nprobability    1\nnpatterns      1\n"
            "level          0\nsplit_constant 0\nsplit_feature  -1\n<END_PARAM>\n"
            "<BEGIN_PARAM>\n{BEGIN_VECTOR\nlin_parameters 0\nEND_VECTOR}\n"
            "{BEGIN_VECTOR\nclass_outputs 2\n0    0\n1    1\nEND_VECTOR}\n<END_PARAM>\n"
            "pruning order\n<BEGIN_PARAM>\n{BEGIN_VECTOR\npruning_order 0\nEND_VECTOR}\n"
            "<END_PARAM>\n");
  splitter_free(model);
}

TEST(SplitterFile, MissingTreeReturnsTheBlockResult) {
  EXPECT_LT(read_text("just a comment\n"), 0);
}

// A valid three-node tree file, changed one field at a time.
std::string three_node_file() {
  std::vector<Pattern> data = {{0, {1}}, {0, {2}}, {1, {8}}, {1, {9}}};
  int model = grow(data, 1, 2);
  std::string text = write_text(model);
  splitter_free(model);
  return text;
}

// Replaces the value of the n-th line labelled `label` (0-based).
std::string set_field(std::string text, const std::string &label, int n, const std::string &value) {
  size_t at = 0;
  for (int i = 0; i <= n; i++) {
    at = text.find("\n" + label + " ", at);
    if (at == std::string::npos) return text;
    at += 1;
  }
  size_t end = text.find('\n', at);
  std::string line = label;
  line.resize(15, ' ');
  text.replace(at, end - at, line + value);
  return text;
}

TEST(SplitterFile, InconsistentTreesAreRefused) {
  const std::string good = three_node_file();
  ASSERT_NE(good.find("yeschildnum    1"), std::string::npos);
  struct Case {
    std::string label;
    int n;
    std::string value;
    const char *message;
  } cases[] = {
      {"binnum", 1, "7", "no allocation for: binnum = 7; max = 2; bin = 1"},
      {"binnum", 2, "1", "node 1: the node appears twice"},
      {"mothernum", 1, "3", "no allocation for: motherno = 3; max = 2; bin = 1"},
      {"yeschildnum", 0, "5", "no allocation for: yesno = 5; max = 2; bin = 0"},
      {"nochildnum", 0, "3", "no allocation for: nono = 3; max = 2; bin = 0"},
      {"yeschildnum", 0, "0", "node 0: child numbers out of order"},
      {"mothernum", 0, "1", "node 0: mother number out of order"},
      {"mothernum", 2, "2", "node 2: mother number out of order"},
      {"mothernum", 1, "-1", "node 1: mother number out of order"},
      {"yeschildnum", 0, "-1", "node 0: a split node needs both children"},
      {"yeschildnum", 1, "2", "node 1: a split node needs both children"},
      {"class", 1, "2", "node 1: class out of range: 2"},
      {"class", 1, "-2", "node 1: class out of range: -2"},
      {"split_feature", 0, "1", "node 0: split_feature out of range: 1"},
      {"nbins", 0, "0", "nbins = 0"},
      {"ninputs", 0, "0", "bad tree sizes"},
      // ninputs + 1 entries of the feature list cannot be counted in an int.
      {"ninputs", 0, "2147483647", "bad tree sizes: linear 0, ninputs 2147483647"},
      // A class count the class counts vector does not back.
      {"nclasses", 0, "20000000", "nclasses 20000000, npatterns 4; class_count holds 2"},
      {"nclasses", 0, "-1", "bad tree sizes"},
  };
  for (const Case &c : cases) {
    std::string bad = set_field(good, c.label, c.n, c.value);
    ASSERT_NE(bad, good) << c.label;
    EXPECT_EXIT(read_text(bad), ::testing::ExitedWithCode(255), c.message) << c.label;
  }
  // A child that names another mother.
  std::string swapped = set_field(good, "mothernum", 2, "1");
  EXPECT_EXIT(read_text(swapped), ::testing::ExitedWithCode(255),
              "node 0: a child does not name this node as its mother");
  // A node whose class shares stop short of the classes.
  std::string shares = good;
  const size_t outputs = shares.find("class_outputs 2\n");
  ASSERT_NE(outputs, std::string::npos);
  const size_t second = shares.find("\n1    ", outputs);
  shares.erase(second, shares.find('\n', second + 1) - second);
  EXPECT_EXIT(read_text(shares), ::testing::ExitedWithCode(255),
              "node 0: class_outputs does not hold nclasses values; it holds 1");
  // A pruning-order entry that names no node.
  std::string order = good;
  const std::string entry = "pruning_order 1\n0    0\n";
  ASSERT_NE(order.find(entry), std::string::npos);
  order.replace(order.find(entry), entry.size(), "pruning_order 1\n0    9\n");
  EXPECT_EXIT(read_text(order), ::testing::ExitedWithCode(255),
              "pruning_order\\[0\\] = 9 outside 0..2");
  // Both the valid file and a root-only class -1 file read.
  int model = read_text(good);
  EXPECT_GE(model, 0);
  splitter_free(model);
  model = read_text(set_field(good, "class", 0, "-1"));
  EXPECT_GE(model, 0);
  splitter_free(model);
}

// The three-node file of n classes: the class counts and every node's class
// shares grown to n entries, the entries past the second 0.
std::string three_node_file_of_classes(int n) {
  std::string text = set_field(three_node_file(), "nclasses", 0, std::to_string(n));
  for (const std::string label : {"class_count 2\n", "class_outputs 2\n"}) {
    const std::string grown = label.substr(0, label.size() - 2) + std::to_string(n) + "\n";
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
      text.replace(at, label.size(), grown);
      at = text.find("END_VECTOR}", at);
      text.insert(at, "2    0\n...\n" + std::to_string(n - 1) + "    0\n");
    }
  }
  return text;
}

// A tree of as many inputs or classes as a description may declare is read;
// one more is refused, naming the count and the limit.
TEST(SplitterFile, CountsUpToTheDescriptionLimitsAreRead) {
  const struct {
    std::string text;
    const char *refusal;  // null: read
  } cases[] = {
      {set_field(three_node_file(), "ninputs", 0, "1000000"), nullptr},
      {set_field(three_node_file(), "ninputs", 0, "1000001"),
       "splitter_read_model: the tree was trained on 1000001 inputs, more than the 1000000 a "
       "description may declare"},
      {three_node_file_of_classes(65536), nullptr},
      {three_node_file_of_classes(65537),
       "splitter_read_model: the tree was trained on 65537 classes, more than the 65536 a "
       "description may declare"},
  };
  for (const auto &c : cases) {
    if (c.refusal != nullptr) {
      EXPECT_EXIT(read_text(c.text), ::testing::ExitedWithCode(255), c.refusal);
      continue;
    }
    const int model = read_text(c.text);
    ASSERT_GE(model, 0);
    const float x[] = {8.0f};
    EXPECT_EQ(splitter_classify(model, x), 1);
    splitter_free(model);
  }
}

// text with its pruning order replaced by order (position 0 first).
std::string with_order(std::string text, const std::vector<int> &order) {
  const size_t at = text.find("pruning_order ");
  const size_t end = text.find("END_VECTOR", at);
  std::string entries = "pruning_order " + std::to_string(order.size()) + "\n";
  for (size_t i = 0; i < order.size(); i++)
    entries += std::to_string(i) + " " + std::to_string(order[i]) + "\n";
  return text.replace(at, end - at, entries);
}

TEST(SplitterFile, PruningOrderMustFollowTheTree) {
  // Split nodes 0, 2 and 4, each with a leaf on its yes side; 5 and 6 are
  // the leaves of node 4.
  const std::string chain = chain_file(3);
  // Read from the end: a step names its node once per split node it removes.
  for (const std::vector<int> &order :
       {std::vector<int>{0, 2, 4}, {0, 0, 4}, {0, 2, 2}, {0, 0, 0}}) {
    const int model = read_text(with_order(chain, order));
    ASSERT_GE(model, 0);
    EXPECT_EQ(splitter_test_init(model, 0, 0, 0, nullptr), 0);
    splitter_free(model);
  }
  struct Case {
    std::vector<int> order;
    const char *message;
  } cases[] = {
      {{0, 2, 3}, "pruning_order\\[2\\] = 3 names a terminal node"},
      {{0, 4, 4}, "pruning_order\\[1\\] = 4 names a node already pruned"},
      {{2, 2, 4}, "pruning_order\\[0\\] = 2 names a node already pruned"},
      {{0, 4, 2}, "pruning_order\\[1\\] = 4 cuts short the step of node 2"},
  };
  for (const Case &c : cases)
    EXPECT_EXIT(read_text(with_order(chain, c.order)), ::testing::ExitedWithCode(255), c.message)
        << c.order[0] << c.order[1] << c.order[2];
  // Cutting a tree back along a leaf would report no split node left while
  // classifying with the whole tree.
  EXPECT_EXIT(read_text(with_order(three_node_file(), {1})), ::testing::ExitedWithCode(255),
              "pruning_order\\[0\\] = 1 names a terminal node");
}

// A node count is only a claim until its node blocks arrive: the reader
// must stop at the end of the file without building the tree the count
// describes (nor loop on a count whose table size overflows an int).
TEST(SplitterFile, DeclaredNodeCountCostsNothingBeyondTheNodesRead) {
  const std::string good = three_node_file();
  for (const char *nbins : {"20000000", "1073741825", "2147483647"}) {
    const std::string text = set_field(good, "nbins", 0, nbins);
    const child_usage::Usage u = child_usage::run([&] { return read_text(text) == -1 ? 0 : 1; }, 30);
    EXPECT_EQ(u.status, 0) << nbins << ": " << u.err;
    EXPECT_LT(u.grown_kb, 32 * 1024) << nbins;
  }
}

// A tree of two inputs whose feature list is written with count and
// entries as given.
std::string with_features(const std::vector<int> &list) {
  std::vector<Pattern> data = {{0, {1, 5}}, {0, {2, 5}}, {1, {8, 5}}, {1, {9, 5}}};
  int model = grow(data, 2, 2);
  std::string text = write_text(model);
  splitter_free(model);
  const std::string old = "features 1\n0    0\n";
  const size_t at = text.find(old);
  if (at == std::string::npos) return "";
  std::string entries = "features " + std::to_string(list.size()) + "\n";
  for (size_t i = 0; i < list.size(); i++)
    entries += std::to_string(i) + "    " + std::to_string(list[i]) + "\n";
  return text.replace(at, old.size(), entries);
}

// The feature list names every input or none: one entry short of the
// inputs or one over is refused, whether the vector holds the entries or
// not.
TEST(SplitterFile, FeatureListsOfAnotherLengthThanTheInputsAreRefused) {
  for (const std::vector<int> &list : {std::vector<int>{0}, {2, 1, 0}, {0, 0, 0}}) {
    const std::string text = with_features(list);
    ASSERT_NE(text, "");
    const int model = read_text(text);
    ASSERT_GE(model, 0) << list[0];
    const int *features = *static_cast<int **>(splitter_param(model, "features"));
    EXPECT_EQ(std::vector<int>(features, features + list.size()), list);
    splitter_free(model);
  }
  const struct {
    std::vector<int> list;
    const char *message;
  } cases[] = {
      {{1, 1}, "splitter_read_model: feature list of 1 entries for 2 inputs"},
      {{1, 1, 0}, "splitter_read_model: feature list of 1 entries for 2 inputs"},
      {{3, 1, 0}, "splitter_read_model: feature list of 3 entries for 2 inputs"},
      {{-1, 1, 0}, "splitter_read_model: feature list of -1 entries for 2 inputs"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(read_text(with_features(c.list)), ::testing::ExitedWithCode(255), c.message)
        << c.list[0];
  // A vector of more entries than the inputs and its count is a damaged
  // block: the parameter reader stops with status 1.
  EXPECT_EXIT(read_text(with_features({3, 1, 0, 1})), ::testing::ExitedWithCode(1), "");
}

}  // namespace
