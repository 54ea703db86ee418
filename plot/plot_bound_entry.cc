// The main of every region-plot program: the driver runs the whole program.
#include "plot_bound.h"

int main(int argc, char **argv) { return plot_bound_main(argc, argv); }
