// XY graphs with automatic linear and log10 axes: a framed graph with ticks or
// grid, labels and titles, the axis computation alone, and axes with parts
// left out.
#ifndef TESSALY_XYGRAPH_H
#define TESSALY_XYGRAPH_H

// The 30 parameters shared by the three calls, in order:
// - xinput, yinput: [npoints] data (xinput is not read with auto_abscissas;
//   the x values are then auto_xmin + i * auto_xstep).
// - symbol_mode 0 no markers, 1 the text symbol_string at each point, 2 marker
//   symbol_type (a gsymbol shape) of half-size symbol_radius; any other value
//   is fatal "xygraph: symbol_mode can be 0 to 2 not %d".
// - line_type 0 no connecting line, 1..5 a polyline of gtexture type
//   line_type - 1.
// - grid_type 0 only the data; 1 frame with tick marks; 2 frame with a dashed
//   grid; any other value frame and labels without ticks or grid.
// - graph_label: title above the frame ("" none; drawn as plain text).
// - height_fract, width_fract, xoffset_fract, yoffset_fract: frame size and
//   offset as fractions of the 672-unit graph square (83..755 on both axes).
// - per axis: xlog/ylog non-zero for a log10 axis; auto_xaxis/auto_yaxis
//   exactly 1 for limits and step from the data, else the caller's
//   min, max and step are used as given; xlabel/ylabel the axis title ("" none).
// - color: colour of the data (null or empty: the current colour); frame and
//   labels use the colour current at the call, which is current afterwards.
// Data that is not finite is left out of automatic limits and of the drawing;
// an automatic axis without finite data gets the limits -1 and 1, an
// automatic log axis whose limits are not both positive becomes linear; each
// of these two prints a warning (drawkit_warning) naming the axis and goes on.
// Fatal (graphics ended, status 255): a bad symbol_mode; fixed log limits that
// are not both positive; fixed limits and step that do not span a positive
// range in the step's direction, or an axis range that is not finite
// ("xygraph: auto x or y axis is bad; ..."); more than 50 ticks on an axis.

// Draws the complete graph. Returns 0.
int xygraph(const float *xinput, const float *yinput, int npoints, int symbol_mode, const char *symbol_string,
            int symbol_type, int symbol_radius, int line_type, int grid_type, const char *graph_label,
            int auto_abscissas, float auto_xmin, float auto_xstep, float height_fract, float width_fract,
            float xoffset_fract, float yoffset_fract, int xlog, int auto_xaxis, float xmin, float xmax, float xstep,
            const char *xlabel, int ylog, int auto_yaxis, float ymin, float ymax, float ystep, const char *ylabel,
            const char *color);

// Draws nothing: stores the frame edges in plot units (ubot, utop on x; vbot,
// vtop on y) and the chosen limits and steps in data units. Returns 0.
int xygraph_scale(const float *xinput, const float *yinput, int npoints, int symbol_mode,
                  const char *symbol_string, int symbol_type, int symbol_radius, int line_type, int grid_type,
                  const char *graph_label, int auto_abscissas, float auto_xmin, float auto_xstep,
                  float height_fract, float width_fract, float xoffset_fract, float yoffset_fract, int xlog,
                  int auto_xaxis, float xmin, float xmax, float xstep, const char *xlabel, int ylog, int auto_yaxis,
                  float ymin, float ymax, float ystep, const char *ylabel, const char *color, int *ubot, int *vbot,
                  int *utop, int *vtop, float *axis_xmin, float *axis_xmax, float *axis_xstep, float *axis_ymin,
                  float *axis_ymax, float *axis_ystep);

// As xygraph; each non-zero switch leaves out the tick marks of one frame edge
// (a grid line needs both its edges), all x or all y labels (tick labels, end
// values and axis title), or one end value. Returns 0.
int xygraph_advanced(const float *xinput, const float *yinput, int npoints, int symbol_mode,
                     const char *symbol_string, int symbol_type, int symbol_radius, int line_type, int grid_type,
                     const char *graph_label, int auto_abscissas, float auto_xmin, float auto_xstep,
                     float height_fract, float width_fract, float xoffset_fract, float yoffset_fract, int xlog,
                     int auto_xaxis, float xmin, float xmax, float xstep, const char *xlabel, int ylog,
                     int auto_yaxis, float ymin, float ymax, float ystep, const char *ylabel, const char *color,
                     int no_xbotticks, int no_xtopticks, int no_xlabels, int no_yleftticks, int no_yrightticks,
                     int no_ylabels, int no_xbotlabel, int no_xtoplabel, int no_ybotlabel, int no_ytoplabel);

#endif
