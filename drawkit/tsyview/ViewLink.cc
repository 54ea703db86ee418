// Link reader and replies: records in, close echo and pointer replies out.
#include "ViewLink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <Xm/Xm.h>

#include "LinkRecord.h"
#include "Plot.h"
#include "PlotI.h"
#include "PlotLink.h"
#include "xpane.h"

namespace {

void Report(const char *what) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno)); }

// The plot stays as received: what is still batched is drawn (a polygon cut
// short by a vanished plot program is not).
void EndLink() {
  if (LinkSocket == -1) return;
  XtRemoveInput(LinkId);
  close(LinkSocket);
  LinkSocket = -1;
  PlotFlushPending(reinterpret_cast<PlotWidget>(plotWidget));
}

// True when the socket has bytes waiting to be read (or has ended).
bool Pending(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

void SetTitle(const char *text) {
  XmString s = XmStringCreateLocalized(const_cast<char *>(text));
  XtVaSetValues(titleWidget, XmNlabelString, s, nullptr);
  XmStringFree(s);
}

void SendPointer(int command, int x, int y, int buttons, unsigned modifiers, int timestamp,
                 const char *who) {
  PlotCmd reply{};
  reply.command = static_cast<signed char>(command);
  reply.args.pointer.x = static_cast<int16_t>(x);
  reply.args.pointer.y = static_cast<int16_t>(y);
  reply.args.pointer.buttons = static_cast<int16_t>(buttons);
  reply.args.pointer.modifiers = static_cast<int16_t>(modifiers & 0xffff);
  reply.args.pointer.timestamp = timestamp;
  // A plot program that has gone gives an error, not SIGPIPE.
  const int put = PlotSendFull(LinkSocket, &reply, sizeof reply);
  if (put == 0) return;
  if (put == -1) {
    char what[64];
    std::snprintf(what, sizeof what, "%s: write", who);
    Report(what);
  } else {
    std::fprintf(stderr, "%s: link write out of sync\n", who);
  }
  if (command == PLOT_POINTER_READ) EndLink();  // failed click replies keep the link
}

void PointerRead(const PlotCmd &req) {
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  int x = -1, y = -1;
  if (XQueryPointer(XtDisplay(plotWidget), XtWindow(plotWidget), &root, &child, &rx, &ry, &wx, &wy,
                    &mask))
    PlotTranslate(reinterpret_cast<PlotWidget>(plotWidget), wx, wy, &x, &y);
  SendPointer(PLOT_POINTER_READ, x, y, 0, mask, req.args.timestamp.timestamp, "LinkInput");
}

void CloseLink(PlotCmd &rec) {
  int command = rec.command;
  shutdown(LinkSocket, SHUT_RD);
  rec.command = PLOT_CLOSE;
  PlotSendFull(LinkSocket, &rec, sizeof rec);  // the plot program may be gone: no check
  EndLink();
  if (command == PLOT_CLOSE_EXIT) std::exit(0);
}

}  // namespace

void LinkConnect(XtAppContext app, const char *path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    Report("tsyview: can't open socket");
    std::exit(1);
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // print children must not hold the link open
  struct sockaddr_un addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  int result = -1;
  if (std::strlen(path) >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
  } else {
    std::strcpy(addr.sun_path, path);
    result = connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
  }
  if (result < 0) {
    Report("tsyview: connect failed");
    std::fprintf(stderr, "Error code: %d\n", result);
    std::exit(1);
  }
  LinkSocket = fd;
  LinkId = XtAppAddInput(app, fd, reinterpret_cast<XtPointer>(XtInputReadMask), LinkInput, nullptr);
}

void LinkInput(XtPointer, int *, XtInputId *id) {
  if (LinkSocket == -1) {
    XtRemoveInput(*id);
    return;
  }
  LinkRecord in;
  const int got = LinkReadRecord(LinkSocket, &in);
  if (got != LINK_RECORD_READ) {
    if (got != LINK_RECORD_ENDED) Report("LinkInput: read error");
    EndLink();
    return;
  }
  PlotCmd &rec = in.cmd;
  PlotWidget pw = reinterpret_cast<PlotWidget>(plotWidget);
  switch (rec.command) {
    case PLOT_CLOSE:
    case PLOT_CLOSE_EXIT:
      CloseLink(rec);
      return;
    case PLOT_POINTER_WAIT:
      LinkWaitTimestamp = rec.args.timestamp.timestamp;
      break;
    case PLOT_POINTER_READ:
      PointerRead(rec);
      break;
    case PLOT_TITLE:
      SetTitle(in.text);
      break;
    case 't':
    case 'C':
    case 'F':
      Plot(pw, &rec, in.text, in.length);
      break;
    default:
      Plot(pw, &rec, nullptr, 0);
      break;
  }
  // Draw the batch once the plot program has paused, so a live plot never
  // leaves its last lines unseen; a polygon still arriving is left whole.
  if (LinkSocket != -1 && !Pending(LinkSocket)) PlotFlushPending(pw);
}

void DoButton(Widget, XtPointer, XEvent *event) {
  if (LinkWaitTimestamp == 0 || !LinkMode || LinkSocket == -1) return;
  int x = -1, y = -1;
  PlotTranslate(reinterpret_cast<PlotWidget>(plotWidget), event->xbutton.x, event->xbutton.y, &x,
                &y);
  int stamp = LinkWaitTimestamp;
  LinkWaitTimestamp = 0;
  SendPointer(PLOT_POINTER_WAIT, x, y, static_cast<int>(event->xbutton.button), event->xbutton.state,
              stamp, "DoButton");
}
