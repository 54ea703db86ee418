// Link records in: the 16-byte record, then a string chunk where one follows.
#include "LinkRecord.h"

#include "PlotLink.h"

int LinkReadRecord(int fd, LinkRecord *rec) {
  rec->length = 0;
  rec->text[0] = '\0';
  // A record split across reads is completed; only the end of the stream ends the link.
  const ssize_t got = PlotReadFull(fd, &rec->cmd, sizeof rec->cmd);
  if (got < 0) return LINK_RECORD_ERROR;
  if (got != static_cast<ssize_t>(sizeof rec->cmd)) return LINK_RECORD_ENDED;
  const int c = rec->cmd.command;
  if (c != PLOT_TITLE && c != 't' && c != 'C' && c != 'F') return LINK_RECORD_READ;
  unsigned char len;
  if (PlotReadFull(fd, &len, 1) != 1 || PlotReadFull(fd, rec->text, len) != len)
    return LINK_RECORD_NO_STRING;
  rec->text[len] = '\0';
  rec->length = len;
  return LINK_RECORD_READ;
}
