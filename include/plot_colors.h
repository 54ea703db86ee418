// The colours of the region plots: class c is drawn in colour c modulo
// PLOT_NCOLORS.
#ifndef TESSALY_PLOT_COLORS_H
#define TESSALY_PLOT_COLORS_H

// Entries in the colour table.
constexpr int PLOT_NCOLORS = 38;

// X colour names by class number modulo PLOT_NCOLORS. The driver works on a
// copy in which the entry of the unknown class is "gray".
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

#endif
