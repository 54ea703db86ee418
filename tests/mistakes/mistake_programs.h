// The programs the mistakes tests run: the file the build made and the name
// a run gives it as argv[0].
#ifndef TESTS_MISTAKES_MISTAKE_PROGRAMS_H
#define TESTS_MISTAKES_MISTAKE_PROGRAMS_H

namespace mistake_programs {

struct Program {
  const char *path;
  const char *name;
};

inline const Program splitter = {SPLITTER_PROGRAM, "splitter"};
inline const Program vanguard = {VANGUARD_PROGRAM, "vanguard"};
inline const Program centerregions = {CENTERREGIONS_PROGRAM, "centerregions"};
inline const Program codebookregions = {CODEBOOKREGIONS_PROGRAM, "codebookregions"};
inline const Program binregions = {BINREGIONS_PROGRAM, "binregions"};
inline const Program blendview = {BLENDVIEW_PROGRAM, "blendview"};
inline const Program bellview = {BELLVIEW_PROGRAM, "bellview"};
inline const Program layerexport = {LAYEREXPORT_PROGRAM, "layerexport"};
inline const Program tallyexport = {TALLYEXPORT_PROGRAM, "tallyexport"};
inline const Program abstainview = {ABSTAINVIEW_PROGRAM, "abstainview"};
inline const Program spikegen = {SPIKEGEN_PROGRAM, "spikegen"};
inline const Program plot2ps = {PLOT2PS_PROGRAM, "plot2ps"};

}  // namespace mistake_programs

#endif  // TESTS_MISTAKES_MISTAKE_PROGRAMS_H
