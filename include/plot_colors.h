// The colours of the region plots: the X colour names classes are drawn in,
// and the colour of the unknown (unclassified) class, which no class gets;
// nor does the page's own white.
#ifndef TESSALY_PLOT_COLORS_H
#define TESSALY_PLOT_COLORS_H

#include <array>
#include <string_view>

// Entries in the colour table.
constexpr int PLOT_NCOLORS = 38;

// X colour names of the region plots, in the order classes take them.
inline constexpr const char *plot_color_names[PLOT_NCOLORS] = {
    "red",          "LightGoldenrod", "violet",
    "blue",         "salmon",         "LimeGreen",
    "SteelBlue",    "brown",          "PaleVioletRed",
    "OliveDrab",    "DeepSkyBlue",    "HotPink",
    "turquoise",    "yellow",         "MediumBlue",
    "maroon",       "chocolate",      "LightSlateGray",
    "DarkSeaGreen", "orange",         "LightBlue",
    "purple",       "gray",           "MediumSeaGreen",
    "cyan",         "DeepPink",       "tan",
    "pink",         "DarkOliveGreen", "SkyBlue",
    "VioletRed",    "DarkOrange",     "LightSlateBlue",
    "goldenrod",    "SpringGreen",    "LightGrey",
    "white",        "black",
};

// The colour of unclassified points and cells.
inline constexpr const char plot_unknown_color[] = "gray";

// Whether a colour of the table is the unknown class's or looks like it.
constexpr bool plot_looks_unknown(std::string_view name) {
  return name == plot_unknown_color || name == "LightGrey";
}

// Whether a colour of the table would not show on the white page (or the
// viewer's white plot area).
constexpr bool plot_invisible(std::string_view name) { return name == "white"; }

// Distinct class colours: the table without the colours that look like the
// unknown class's and without white. Skipping them keeps every class before
// the first one skipped in the colour it always had.
constexpr int PLOT_NCLASS_COLORS = PLOT_NCOLORS - 3;

// Class c is drawn in plot_class_colors[c % PLOT_NCLASS_COLORS], so that no
// class looks unclassified or vanishes on the page.
inline constexpr std::array<const char *, PLOT_NCLASS_COLORS> plot_class_colors = [] {
  std::array<const char *, PLOT_NCLASS_COLORS> colors{};
  size_t k = 0;
  for (const char *name : plot_color_names)
    if (!plot_looks_unknown(name) && !plot_invisible(name) && k < colors.size()) colors[k++] = name;
  return colors;
}();
static_assert(plot_class_colors.back() != nullptr, "every class colour is set");

// The fill of a cluster model's centres on the profile strip when the
// classes take every class colour: runs of no class colour, framed and
// numbered in black.
inline constexpr const char plot_neutral_color[] = "white";

// Whether marks and names drawn in the foreground (black on the viewer and
// on paper) vanish on a cell of this colour: the last class colour's.
constexpr bool plot_hides_marks(std::string_view name) { return name == "black"; }

// The colour marks and names take over such a cell.
inline constexpr const char plot_contrast_ink[] = "white";

#endif
