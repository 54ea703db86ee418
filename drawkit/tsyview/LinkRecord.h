// Reading the plot link: one command record and, for the commands that carry
// one, its string chunk. No X: the viewer's link input and the tests use it.
#ifndef TSYVIEW_LINKRECORD_H
#define TSYVIEW_LINKRECORD_H

#include "PlotI.h"

// One record as it came over the link.
struct LinkRecord {
  PlotCmd cmd;                     // the record, in host byte order
  char text[PLOT_CHUNK_MAX + 2];   // the string of PLOT_TITLE, 't', 'C', 'F', NUL-ended
  int length;                      // bytes of text before the added NUL (0 without a string)
};

// Results of LinkReadRecord.
enum : int {
  LINK_RECORD_ENDED = 0,      // the link ended (or cut a record short)
  LINK_RECORD_READ = 1,       // *rec holds the next record
  LINK_RECORD_ERROR = -1,     // reading the record failed (errno tells why)
  LINK_RECORD_NO_STRING = -2  // the record's string chunk could not be read whole
};

// Reads the next record from fd, and its string chunk when the command has
// one (a length byte, then that many bytes). Returns one of the results above.
int LinkReadRecord(int fd, LinkRecord *rec);

#endif
