// The legend of the region-plot driver's windows, the class colours and
// marks: one entry per class mark (classes that share a colour or symbol
// share an entry that names them all), the entry of the errors or the
// profile's total, and the centres of a cluster model's profile strip
// (centres that share a colour share an entry; centres numbered on the
// strip have one entry that says so). The legend keeps to the column right
// of the frame, above the error block and inside the window: one roomy
// column when it fits, else smaller marks in several columns.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plot_bound.h"
#include "plot_struct.h"
#include "xdrawkit.h"

namespace {

PLOT_BOUND_ARGS &A = plot_args;
PLOT_STRUCT &S = plot_state;

// Plot units across the window.
constexpr int kWindowRight = 1023;

// Plot units of one character by which the crowded legends of at most
// PLOT_NCLASS_COLORS - 1 classes, and those of letters, have always been
// spaced (a font 6 pixels wide in the plot programs' window of 510 pixels
// for 1023 units); they stay as they were drawn. Every other crowded legend
// (more classes than colours, marks past the letters) is spaced by the
// width the viewer's font takes there, PLOT_LIVE_CHAR_UNITS, so that its
// labels and wider marks keep clear of each other and of the window's edge.
// The height of a line of text is about 21 units.
constexpr int kCharUnits = 12;

// Symbol markers the scatter plot draws without colour.
constexpr int kSymbols = 12;

// Plot units between the columns of a crowded legend: kColumnGap where a
// character is taken as kCharUnits, kLiveColumnGap (2 pixels of the plot
// programs' window) where it is measured at its real width.
constexpr int kColumnGap = 8, kLiveColumnGap = 4;

// Classes a shared entry names before "...".
constexpr int kGroupNames = 3;

// The heading over class entries that show numbers where the description
// gives names.
constexpr char kNumbersNote[] = "Class numbers";


// Class marks drawn as text: the letters A to Z, then a to z, then the
// class number itself.
constexpr int kCapitals = 26, kLetters = 52;

struct LegendEntry {
  enum Mark { kSquare, kFramed, kSymbol, kLetter, kPoint, kHeading } mark = kHeading;
  const char *color = "black";  // kSquare, kFramed: fill colour
  int symbol = 0;               // kSymbol: marker index; kLetter: the class
  std::string label;            // text beside the mark (kHeading: the text alone)
  std::string number;           // shorter text for a crowded legend
  int gap = 0;                  // extra space above it in the roomy layout
};

// Appends number to the list of an entry that names several, up to
// kGroupNames of them and then "..."; named counts the numbers listed.
void add_to_group(std::string *list, int *named, int number) {
  if (*named > kGroupNames) return;
  if (++*named > kGroupNames) {
    list->append(",...");
    return;
  }
  list->append(",").append(std::to_string(number));
}

// The marks and labels of the legend in drawing order.
std::vector<LegendEntry> legend_entries(int two_d) {
  std::vector<LegendEntry> entries;
  const int nclasses = A.plot_n_outputs;
  const int nlabels = plot_label_count(S.plot_labels);
  // A histogram is coloured by class whatever -color says; a cluster
  // model's regions are never coloured.
  const bool colored =
      (two_d == 0 && A.histogram_plot) || (A.show_color && !S.cluster_algorithm);
  const bool letters = !colored && A.internals_level > 1;
  const int marks = colored ? PLOT_NCLASS_COLORS : letters ? nclasses : kSymbols;
  bool numbered = false;  // an entry shows numbers where names are given
  for (int i = 0; i < std::min(nclasses, marks); i++) {
    LegendEntry e;
    if (colored) {
      e.mark = LegendEntry::kSquare;
      e.color = plot_class_color(i);
    } else {
      e.mark = letters ? LegendEntry::kLetter : LegendEntry::kSymbol;
      e.symbol = i;
    }
    e.number = std::to_string(i);
    if (i + marks < nclasses) {
      // Classes i, i + marks, ... look alike: the entry names them all.
      int named = 1;
      for (int c = i + marks; c < nclasses && named <= kGroupNames; c += marks)
        add_to_group(&e.number, &named, c);
      e.label = e.number;
      numbered = numbered || i < nlabels;
    } else {
      // A class with a mark of its own keeps its name.
      e.label = i < nlabels ? S.plot_labels[i + 1] : e.number;
    }
    entries.push_back(e);
  }
  if (numbered) {
    LegendEntry note;
    note.label = kNumbersNote;
    entries.insert(entries.begin(), note);
  }
  if (!S.cluster_algorithm && (A.show_misses || two_d == 0)) {
    LegendEntry e;
    e.mark = A.show_color ? LegendEntry::kSquare : LegendEntry::kPoint;
    e.color = two_d == 1 ? plot_class_color(A.plot_n_outputs) : "black";
    e.label = A.show_misses ? (A.show_color ? "Errors" : "Correct") : "Total";
    e.gap = 20;
    entries.push_back(e);
  }
  if (!S.legend_centres.empty()) {
    LegendEntry heading;
    heading.label = "Centres";
    heading.gap = 20;
    entries.push_back(heading);
    if (plot_centres_numbered()) {
      // One framed square of the strip's colour, with the numbers it shows.
      LegendEntry e;
      e.mark = LegendEntry::kFramed;
      e.color = plot_neutral_color;
      e.label = std::to_string(S.legend_centres.front() + 1);
      if (S.legend_centres.size() > 1)
        e.label.append("-").append(std::to_string(S.legend_centres.back() + 1));
      entries.push_back(e);
      return entries;
    }
    // Centres that share a colour share an entry that names them all,
    // numbered as the overlay numbers them.
    std::map<std::string, size_t> entry_of;  // colour -> index in entries
    std::map<size_t, int> named;             // index in entries -> numbers listed
    for (int c : S.legend_centres) {
      const char *color = plot_centre_color(c);
      const auto found = entry_of.find(color);
      if (found != entry_of.end()) {
        add_to_group(&entries[found->second].label, &named[found->second], c + 1);
        continue;
      }
      LegendEntry e;
      e.mark = LegendEntry::kSquare;
      e.color = color;
      e.label = std::to_string(c + 1);
      entry_of[color] = entries.size();
      named[entries.size()] = 1;
      entries.push_back(e);
    }
  }
  return entries;
}

// Whether entries end with the heading and the one entry of centres
// numbered on the profile's strip.
bool numbered_centres(const std::vector<LegendEntry> &entries) {
  return entries.size() >= 2 && entries.back().mark == LegendEntry::kFramed;
}

// Whether entries begin with the note that numbers stand for names.
bool has_numbers_note(const std::vector<LegendEntry> &entries) {
  return !entries.empty() && entries.front().mark == LegendEntry::kHeading &&
         entries.front().label == kNumbersNote;
}

// Whether the window prints its error block below the legend.
bool error_block_drawn(int two_d) {
  if (S.cluster_algorithm) return false;
  if (two_d) return A.scatter_plot && (A.region_plot || A.internals_plot);
  return A.histogram_plot && A.profile_plot;
}

// The lowest centre of a mark of half-size r: above the error block, or
// inside the window.
int legend_floor(int two_d, int r) { return error_block_drawn(two_d) ? S.vbot + 80 + r : r + 2; }

// Draws the mark of e centred on (u, v): squares of half-size r, symbols of
// half-size symbol_r.
void draw_mark(const LegendEntry &e, int u, int v, int r, int symbol_r) {
  switch (e.mark) {
    case LegendEntry::kSquare:
      uvmove(u, v);
      gcolor(e.color);
      gsymbol(6, r);
      gcolor("black");
      break;
    case LegendEntry::kFramed:
      uvmove(u, v);
      gcolor(e.color);
      gsymbol(6, r);
      gcolor("black");
      gsymbol(0, r);
      break;
    case LegendEntry::kSymbol:
      uvmove(u, v);
      gsymbol(e.symbol % kSymbols, symbol_r);
      break;
    case LegendEntry::kLetter:
      uvmove(u, v);
      plot_class_mark(e.symbol);
      break;
    case LegendEntry::kPoint:
      uvpoint(u, v);
      break;
    case LegendEntry::kHeading:
      break;
  }
}

// One column at the legend's x, 40 units a line: the layout of legends of a
// few classes.
bool roomy_legend(const std::vector<LegendEntry> &entries, int two_d) {
  int v = S.vtop - 80;
  for (size_t k = 0; k < entries.size(); k++) v -= (k > 0 ? 40 : 0) + entries[k].gap;
  if (!entries.empty() && v < legend_floor(two_d, 20)) return false;
  v = S.vtop - 80;
  for (size_t k = 0; k < entries.size(); k++) {
    const LegendEntry &e = entries[k];
    v -= (k > 0 ? 40 : 0) + e.gap;
    S.legend_y = v;
    if (e.mark == LegendEntry::kHeading) {
      uvprintf(S.legend_x, v, 1, "%s", e.label.c_str());
      continue;
    }
    draw_mark(e, S.legend_x, v, 20, 10);
    uvprintf(S.legend_x + 40, v, 1, "%s", e.label.c_str());
  }
  return true;
}

// The last entry of a legend that leaves n entries out.
std::string more_label(size_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "+%zu more", n);
  return text;
}

// How far a mark drawn as text reaches left and right of the point it is
// centred on, at char_units a character: centring puts its start 7 units
// left of the point and, from two characters on, half its characters
// further back.
struct Reach {
  int left, right;
};
Reach text_reach(size_t length, int char_units) {
  const int n = static_cast<int>(length);
  const int left = 7 + n / 2 * char_units;
  return {left, n * char_units - left};
}

// Smaller marks (half-size 8) in lines of 24 units, in as many columns as
// the labels leave room for beside the frame, each as wide as its widest
// mark and longest label; the numbers instead of the names when the names
// do not fit, and when even those do not, the first entries and how many
// more there are.
void crowded_legend(std::vector<LegendEntry> entries, int two_d) {
  const int r = 8, step = 24;
  const int left = S.utop + 12;  // left edge of the first column's marks
  int top = S.vtop - 64;         // centre of the first line, below "LEGEND"
  const int bottom = legend_floor(two_d, r);
  // The note that numbers stand for names takes a line of its own above
  // the columns, so that it widens none of them.
  bool note = has_numbers_note(entries);
  if (note) entries.erase(entries.begin());
  size_t lines = 0;
  auto count_lines = [&]() {
    const int first = note ? top - step : top;
    lines = first >= bottom ? static_cast<size_t>((first - bottom) / step + 1) : 0;
  };
  count_lines();
  if (lines == 0 || entries.empty()) return;

  bool numbers = false;
  auto text = [&](const LegendEntry &e) -> const std::string & {
    return numbers && !e.number.empty() ? e.number : e.label;
  };
  const bool letters = std::any_of(entries.begin(), entries.end(),
                                  [](const LegendEntry &e) { return e.mark == LegendEntry::kLetter; });
  const bool wide_marks = std::any_of(entries.begin(), entries.end(), [](const LegendEntry &e) {
    return e.mark == LegendEntry::kLetter && plot_class_mark_text(e.symbol).size() > 1;
  });
  const bool kept_spacing = A.plot_n_outputs < PLOT_NCLASS_COLORS || (letters && !wide_marks);
  const int char_units = kept_spacing ? kCharUnits : PLOT_LIVE_CHAR_UNITS;
  const int column_gap = kept_spacing ? kColumnGap : kLiveColumnGap;
  // How far the marks of the column of entries [first, end) reach left and
  // right of their centre line: squares and symbols r, a text its reach.
  auto mark_reach = [&](size_t first, size_t end) {
    Reach most{r, r};
    for (size_t k = first; k < end; k++) {
      if (entries[k].mark != LegendEntry::kLetter) continue;
      const Reach t = text_reach(plot_class_mark_text(entries[k].symbol).size(), char_units);
      most = {std::max(most.left, t.left), std::max(most.right, t.right)};
    }
    return most;
  };
  // Width of the column of entries [first, end) and the gap after it: a
  // heading starts at the marks' left edge, a label 6 units right of the
  // column's marks.
  auto column_width = [&](size_t first, size_t end) {
    const Reach reach = mark_reach(first, end);
    int most = 0;
    for (size_t k = first; k < end; k++) {
      const int mark = entries[k].mark == LegendEntry::kHeading ? 0 : reach.left + reach.right + 6;
      most = std::max(most, mark + static_cast<int>(text(entries[k]).size()) * char_units);
    }
    return most + column_gap;
  };
  // The entries of the whole columns that fit from the left.
  auto fitting = [&]() {
    size_t placed = 0;
    for (int u = left; placed < entries.size(); placed += lines) {
      const size_t end = std::min(entries.size(), placed + lines);
      const int width = column_width(placed, end);
      if (u + width - column_gap > kWindowRight) break;
      u += width;
    }
    return std::min(placed, entries.size());
  };
  size_t placed = fitting();
  if (placed < entries.size()) {
    numbers = true;
    // Numbers stand for the description's names from here: the legend
    // says so.
    if (plot_label_count(S.plot_labels) > 0 && !note) {
      note = true;
      count_lines();
      if (lines == 0) return;
    }
    placed = fitting();
  }
  if (placed < entries.size()) {
    // The last place of the columns that fit says how many entries are left
    // out; when that makes its column too wide, a column fewer. The entries
    // that say how the strip shows its centres are never left out: they
    // follow that place.
    const std::vector<LegendEntry> all = std::move(entries);
    const size_t tail = numbered_centres(all) ? 2 : 0;
    for (;;) {
      if (placed < tail + 1) return;
      const size_t head = placed - 1 - tail;  // entries kept from the start
      entries.assign(all.begin(), all.begin() + static_cast<long>(head));
      LegendEntry more;
      more.label = more_label(all.size() - head - tail);
      entries.push_back(more);
      entries.insert(entries.end(), all.end() - static_cast<long>(tail), all.end());
      if (fitting() == placed) break;
      placed -= std::min(placed, lines);
    }
  }
  if (note) {
    S.legend_y = top;
    uvprintf(left + 7, top, 1, "%s", kNumbersNote);
    top -= step;
  }
  int u = left;
  for (size_t first = 0; first < entries.size(); first += lines) {
    const size_t end = std::min(entries.size(), first + lines);
    const Reach reach = mark_reach(first, end);
    for (size_t k = first; k < end; k++) {
      const LegendEntry &e = entries[k];
      const int v = top - static_cast<int>(k - first) * step;
      S.legend_y = v;
      if (e.mark == LegendEntry::kHeading) {
        uvprintf(u + 7, v, 1, "%s", text(e).c_str());
        continue;
      }
      draw_mark(e, u + reach.left, v, r, r);
      uvprintf(u + reach.left + reach.right + 13, v, 1, "%s", text(e).c_str());
    }
    u += column_width(first, end);
  }
}

}  // namespace

const char *plot_class_color(int c) {
  if (c < 0 || (c == A.plot_n_outputs && !S.cluster_algorithm)) return plot_unknown_color;
  return plot_class_colors[static_cast<size_t>(c % PLOT_NCLASS_COLORS)];
}

bool plot_centres_numbered(void) { return S.strip_color_shift >= PLOT_NCLASS_COLORS; }

const char *plot_centre_color(int c) {
  if (c < 0) return plot_unknown_color;
  if (plot_centres_numbered()) return plot_neutral_color;
  const int first = S.strip_color_shift;
  return plot_class_color(first + c % (PLOT_NCLASS_COLORS - first));
}

std::string plot_class_mark_text(int c) {
  if (c >= 0 && c < kCapitals) return std::string(1, static_cast<char>('A' + c));
  if (c >= kCapitals && c < kLetters) return std::string(1, static_cast<char>('a' + c - kCapitals));
  char text[16];
  std::snprintf(text, sizeof text, "#%d", c);
  return text;
}

void plot_class_mark(int c) {
  const std::string text = plot_class_mark_text(c);
  if (text.size() == 1)
    gputc(1, text[0]);
  else
    gprintf(2, "%s", text.c_str());
}

void plot_legend(int two_d) {
  S.legend_x = S.utop + 40;
  uvprintf(S.legend_x, S.vtop - 40, 1, "LEGEND");
  gcolor("black");
  const std::vector<LegendEntry> entries = legend_entries(two_d);
  if (!roomy_legend(entries, two_d)) crowded_legend(entries, two_d);
}
