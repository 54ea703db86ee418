// Main window, menus, keyboard commands, dialogs, saving and printing.
#include "ViewMenu.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xutil.h>
#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include "Plot.h"
#include "ViewFifo.h"
#include "ViewFiles.h"
#include "ViewLink.h"
#include "ViewOutput.h"
#include "outfile.h"
#include "xpane.h"

namespace {

std::string printer;   // current printer name, shown on the first Print item
std::string Pprinter;  // lpr's printer option: empty or "-P" and the name
// Each shell stays null until its command first builds it in Dispatch. Its form is managed by
// PopUp and unmanaged by PopDown, so the two always change together.
Widget savepop, printerpop, Helppop;
Widget saveform, printerform, helpform;
// savelabel also carries a failed save's reason. Dispatch puts "Filename:" back each time the save
// dialog opens.
Widget savetext, printertext, savelabel;
// The first item of the Print menu. PrinterCallback relabels it with the chosen name, or
// "(default)" when the name is empty.
Widget curprinter;
Widget messageWidget;  // one line under the plot: what is wrong with a file or a print
bool printFailureShown;  // the message line tells of a failed print

}  // namespace

// CreateHelpPopup builds this with XmStringCreateLtoR, so each newline starts a new line of the
// label.
const char HelpText[] =
    "tsyview - X tool for displaying plot(8) files\n"
    "\n"
    "Keyboard commands:\n"
    "h - print a HARDCOPY of the current plot on a postscript printer\n"
    "P - bring up PRINTER popup for chosing a postscript printer\n"
    "s - bring up SAVE popup for saving files\n"
    "c - CLEAR plot window\n"
    "n - display the NEXT plot\n"
    "p - display the PREVIOUS plot\n"
    "o - toggle the OVERLAY mode\n"
    "   When on, overlay mode permits display of multile plots.\n"
    "   Use n and p to add plots to the overlay display.\n"
    "q - QUIT tsyview\n"
    "? - display this help window\n";

namespace {

// plotWidget is only a Plot widget once CreateMainWindow has made it, so every caller here runs
// after that.
PlotWidget ThePlot() { return reinterpret_cast<PlotWidget>(plotWidget); }

// XmStringCreateLtoR turns each newline into a line break. The compound string is freed at once
// because the label keeps its own copy.
void SetLabel(Widget w, const char *text) {
  XmString s = XmStringCreateLtoR(const_cast<char *>(text),
                                  const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  XtVaSetValues(w, XmNlabelString, s, nullptr);
  XmStringFree(s);
}

// The title's text as one plain string; empty when it has none.
std::string TitleText() {
  XmString s = nullptr;
  // Motif hands back a copy of the label string, which is freed here once it has been turned into
  // text.
  XtVaGetValues(titleWidget, XmNlabelString, &s, nullptr);
  if (s == nullptr) return "";
  // The result is plain text parsed with no table. It is allocated by Motif and released with
  // XtFree, and a null result gives an empty string.
  char *text = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                   nullptr, 0, XmOUTPUT_ALL));
  XmStringFree(s);
  std::string out = text != nullptr ? text : "";
  XtFree(text);
  return out;
}

// Menu items and bottom buttons carry their command letter as client data. Routing them through
// Dispatch makes a button do exactly what its key does.
void DoCallback(Widget, XtPointer letter, XtPointer) {
  Dispatch(plotWidget, static_cast<int>(reinterpret_cast<intptr_t>(letter)));
}

// Enable passes 1 and Disable passes 0, which sets the mode outright, while the o key toggles it.
void OverlayCallback(Widget, XtPointer flag, XtPointer) {
  OverlayPlotMode = reinterpret_cast<intptr_t>(flag) != 0;
}

// Packs an int into the callback pointer through intptr_t. DoCallback and OverlayCallback unpack
// it the same way.
XtPointer Letter(int c) { return reinterpret_cast<XtPointer>(static_cast<intptr_t>(c)); }

// The button is created managed, and data reaches cb as its client data on every activation.
Widget Button(const char *name, Widget parent, const char *label, XtCallbackProc cb, int data) {
  XmString s = XmStringCreateLocalized(const_cast<char *>(label));
  Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, parent, XmNlabelString, s,
                                     nullptr);
  XmStringFree(s);
  XtAddCallback(b, XmNactivateCallback, cb, Letter(data));
  return b;
}

Widget Cascade(const char *name, Widget parent, const char *label, Widget pulldown) {
  XmString s = XmStringCreateLocalized(const_cast<char *>(label));
  Widget c = XtVaCreateManagedWidget(name, xmCascadeButtonWidgetClass, parent, XmNlabelString, s,
                                     XmNsubMenuId, pulldown, nullptr);
  XmStringFree(s);
  return c;
}

// ---- dialogs -----------------------------------------------------------------

void PopDown(Widget shell, Widget form) {
  XtUnmanageChild(form);
  XtPopdown(shell);
}

void PopUp(Widget shell, Widget form) {
  XtManageChild(form);
  XtPopup(shell, XtGrabNone);
}

// A dialog of the save/printer kind: label, text field, separator, buttons.
struct Dialog {
  // The widgets of one dialog, as MakeDialog lays them out from top to bottom. The buttons are
  // added later under sep.
  Widget shell, form, label, text, sep;
};

// The form is created unmanaged and is first managed by PopUp. XmUNMAP means closing the window
// from the window manager only hides the shell, so the same widgets are shown again next time.
Dialog MakeDialog(const char *shellName, const char *title, const char *formName,
                  const char *labelName, const char *labelText, const char *textName,
                  const char *sepName) {
  Dialog d;
  d.shell = XtVaCreatePopupShell(shellName, xmDialogShellWidgetClass, top, XmNtitle, title,
                                 XmNdeleteResponse, XmUNMAP, nullptr);
  d.form = XtVaCreateWidget(formName, xmFormWidgetClass, d.shell, nullptr);
  XmString s = XmStringCreateLocalized(const_cast<char *>(labelText));
  d.label = XtVaCreateManagedWidget(labelName, xmLabelWidgetClass, d.form, XmNlabelString, s,
                                    XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5,
                                    XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 10, nullptr);
  XmStringFree(s);
  d.text = XtVaCreateManagedWidget(textName, xmTextFieldWidgetClass, d.form, XmNtopAttachment,
                                   XmATTACH_WIDGET, XmNtopWidget, d.label, XmNleftAttachment,
                                   XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment,
                                   XmATTACH_FORM, XmNrightOffset, 10, XmNcolumns, 40, nullptr);
  d.sep = XtVaCreateManagedWidget(sepName, xmSeparatorWidgetClass, d.form, XmNtopAttachment,
                          XmATTACH_WIDGET, XmNtopWidget, d.text, XmNtopOffset, 10,
                          XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                          nullptr);
  return d;
}

// Places a row of buttons under the dialog's separator, 20 pixels apart.
void PlaceRow(const Dialog &d, Widget *buttons, int n) {
  for (int i = 0; i < n; i++) {
    XtVaSetValues(buttons[i], XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d.sep, XmNtopOffset,
                  10, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment,
                  i == 0 ? XmATTACH_FORM : XmATTACH_WIDGET, XmNleftOffset, 20, nullptr);
    // Only buttons after the first have a left neighbour to attach to.
    if (i > 0) XtVaSetValues(buttons[i], XmNleftWidget, buttons[i - 1], nullptr);
  }
}

void SaveCallback(Widget, XtPointer, XtPointer);
void SaveOntoFifo(int handle, int fd, const char *name);
// Cancel and Close do the same thing: they hide the dialog without saving.
void CancelSaveCallback(Widget, XtPointer, XtPointer) { PopDown(savepop, saveform); }
void PrinterCallback(Widget, XtPointer, XtPointer);
void CancelPrinterCallback(Widget, XtPointer, XtPointer) { PopDown(printerpop, printerform); }
void HelpCallback(Widget, XtPointer, XtPointer) { PopDown(Helppop, helpform); }

// Pressing Enter in the text field saves, just as the Save button does. The form, text and label
// go into the globals that SaveCallback and Dispatch read, and the shell is stored by Dispatch.
Widget CreateSavePopup() {
  Dialog d = MakeDialog("savePopup", "Save Plot...", "saveForm", "saveLabel", "Filename:",
                        "savePopupText", "saveSeparator");
  saveform = d.form;
  savetext = d.text;
  savelabel = d.label;
  Widget row[3] = {Button("savePopupSaveButton", d.form, "Save", SaveCallback, 0),
                   Button("savePopupCancelButton", d.form, "Cancel", CancelSaveCallback, 0),
                   Button("saveClosePBtn", d.form, "Close", CancelSaveCallback, 0)};
  PlaceRow(d, row, 3);
  XtAddCallback(d.text, XmNactivateCallback, SaveCallback, nullptr);
  return d.shell;
}

// Enter in the text field applies the name, as OK does. The printer text field is refilled by
// Dispatch each time the dialog opens.
Widget CreatePrinterPopup() {
  Dialog d = MakeDialog("printPopup", "Set Printer...", "printForm", "printerLabel",
                        "Printer Name:", "printerPopupText", "printerSeparator");
  printerform = d.form;
  printertext = d.text;
  Widget row[2] = {Button("printerOKButton", d.form, "OK", PrinterCallback, 0),
                   Button("printerClosePBtn", d.form, "Close", CancelPrinterCallback, 0)};
  PlaceRow(d, row, 2);
  XtAddCallback(d.text, XmNactivateCallback, PrinterCallback, nullptr);
  return d.shell;
}

// The help text is a left-aligned label, with one Close button at the right under a separator.
Widget CreateHelpPopup() {
  Widget shell = XtVaCreatePopupShell("helpPopup", xmDialogShellWidgetClass, top, XmNtitle,
                                      "Tsyview Help...", XmNdeleteResponse, XmUNMAP, nullptr);
  helpform = XtVaCreateWidget("helpForm", xmFormWidgetClass, shell, nullptr);
  XmString s = XmStringCreateLtoR(const_cast<char *>(HelpText),
                                  const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
  Widget label = XtVaCreateManagedWidget(
      "helpLabel", xmLabelWidgetClass, helpform, XmNlabelString, s, XmNalignment,
      XmALIGNMENT_BEGINNING, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, XmNleftAttachment,
      XmATTACH_FORM, XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10,
      nullptr);
  XmStringFree(s);
  Widget sep = XtVaCreateManagedWidget("helpSeparator", xmSeparatorWidgetClass, helpform,
                                       XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label,
                                       XmNtopOffset, 10, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
  Widget close = Button("helpClosePBtn", helpform, "Close", HelpCallback, 0);
  XtVaSetValues(close, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sep, XmNtopOffset, 10,
                XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNrightAttachment,
                XmATTACH_FORM, XmNrightOffset, 10, nullptr);
  return shell;
}

// A failed save keeps the dialog up and says why in it.
void SaveFailed(const std::string &why) {
  // The label is narrow: the reason without the writer's prefixes.
  size_t cut = why.rfind(": ");
  // For example, "can't create a file in folder /x: Permission denied" is cut after its last ": "
  // and shows as "Save failed: Permission denied". A reason with no ": " is shown whole.
  std::string text = "Save failed: " + (cut == std::string::npos ? why : why.substr(cut + 2));
  SetLabel(savelabel, text.c_str());
}

// Saves as every writer of the system does (outfile.h): the plot goes to a
// temporary file beside the name, which replaces the old file only once it is
// complete and on the disk, keeping its mode and owner, so a failed save
// leaves the old file as it was. A FIFO that no process reads is refused at
// once: waiting for a reader would freeze the window. A FIFO with a reader
// gets the plot as the reader takes it, from the event loop; a new save ends
// that transfer.
void SaveCallback(Widget, XtPointer, XtPointer) {
  // An empty or missing name closes the dialog and saves nothing.
  char *name = XmTextFieldGetString(savetext);
  if (name == nullptr || name[0] == '\0') {
    XtFree(name);
    PopDown(savepop, saveform);
    return;
  }
  FifoStopSave();
  int fd = -1;
  // A negative handle means nothing was opened. fd is then never used: neither fstat nor the copy
  // below touches it.
  const int handle = outfile_open_nowait(name, &fd);
  struct stat st;
  // fstat tells whether the name led to a FIFO. That path hands everything to SaveOntoFifo, which
  // closes the dialog or reports the failure itself.
  if (handle >= 0 && fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
    SaveOntoFifo(handle, fd, name);
    XtFree(name);
    return;
  }
  // The stream writes a copy of the descriptor: the replacement syncs and
  // closes its own once the stream is closed.
  const int copy = handle >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  FILE *fp = copy >= 0 ? fdopen(copy, "w") : nullptr;
  if (fp == nullptr) {
    // errno is read first, before the calls below can change it. It belongs to whichever of the
    // open, the copy or fdopen failed.
    std::string why = std::strerror(errno);
    const std::string folder = outfile_failed_folder();
    // When the open failed, a folder adds context to the reason, and a refusal text from outfile
    // replaces the reason entirely, since it is checked last.
    if (handle < 0 && !folder.empty()) why = "can't create a file in folder " + folder + ": " + why;
    if (handle < 0 && outfile_refusal()[0] != '\0') why = outfile_refusal();
    // The copy is closed and the handle aborted, so nothing is left half-made beside the name.
    if (copy >= 0) close(copy);
    outfile_abort(handle);
    std::fprintf(stderr, "%s: can't open %s: %s\n", ProgName, name, why.c_str());
    SaveFailed(why);
    XtFree(name);
    return;
  }
  // status is nonzero when the dump fails, and DumpPlotError then holds its reason.
  int status = DumpPlot(ThePlot(), fp, 1);
  std::string why = status != 0 ? DumpPlotError(ThePlot()) : "";
  int err = 0;
  // A close error counts only after a good dump, so the dump's own reason is not replaced.
  if (std::fclose(fp) != 0 && status == 0) err = errno;
  // The file is committed only when both the dump and the close succeeded. Any earlier failure
  // aborts instead, which leaves the old file in place.
  if (status == 0 && err == 0) {
    err = outfile_commit(handle);
  } else {
    outfile_abort(handle);
  }
  // A commit or close error replaces the reason and marks the save failed.
  if (err != 0) {
    why = std::strerror(err);
    std::fprintf(stderr, "%s: can't write %s: %s\n", ProgName, name, why.c_str());
    status = -1;
  }
  XtFree(name);
  // On failure the dialog stays up with the reason in it; it closes only after a save that worked.
  if (status != 0) {
    SaveFailed(why);
    return;
  }
  PopDown(savepop, saveform);
}

// The plot goes into memory first, then onto the FIFO as its reader takes
// it.
void SaveOntoFifo(int handle, int fd, const char *name) {
  char *buf = nullptr;
  size_t size = 0;
  // open_memstream grows buf as the dump writes, so after fclose, buf and size hold the whole
  // plot.
  FILE *fp = open_memstream(&buf, &size);
  int status = fp != nullptr ? DumpPlot(ThePlot(), fp, 1) : -1;
  // The reason depends on the failure: errno when no stream could be made, the dump's own error
  // when the dump failed, and nothing otherwise.
  std::string why = fp == nullptr ? std::strerror(errno) : status != 0 ? DumpPlotError(ThePlot()) : "";
  if (fp != nullptr && std::fclose(fp) != 0 && status == 0) {
    why = std::strerror(errno);
    status = -1;
  }
  std::string bytes = status == 0 && buf != nullptr ? std::string(buf, size) : "";
  // buf is freed whatever happened, because the stream may have allocated it even when the dump
  // failed.
  std::free(buf);
  // A failure aborts the handle and keeps the dialog up with the reason, as the file path does.
  if (status != 0 || fp == nullptr) {
    outfile_abort(handle);
    std::fprintf(stderr, "%s: can't write %s: %s\n", ProgName, name, why.c_str());
    SaveFailed(why);
    return;
  }
  // The dialog closes before the transfer starts. FifoSave then takes the handle, the descriptor
  // and the bytes, and the event loop feeds them to the reader.
  PopDown(savepop, saveform);
  FifoSave(handle, fd, name, std::move(bytes));
}

void PrinterCallback(Widget, XtPointer, XtPointer) {
  // A null string leaves the printer as it was, but the dialog still closes.
  char *name = XmTextFieldGetString(printertext);
  if (name != nullptr) {
    printer = name;
    // An empty name gives the spooler's default printer back.
    Pprinter = printer.empty() ? "" : "-P" + printer;
    SetLabel(curprinter, printer.empty() ? "(default)" : printer.c_str());
    XtFree(name);
  }
  PopDown(printerpop, printerform);
}

// ---- commands ------------------------------------------------------------------

// A failed print says so in the message line, as a failed save does in its
// dialog; standard error has the reason too.
void ShowPrintFailure(const std::string &why) {
  // The message line has a fixed size, so a long reason is cut at the window's edge.
  SetLabel(messageWidget, ("Print failed: " + why).c_str());
  printFailureShown = true;
}

// What a print job reports on its pipe: the reason it failed, read until
// the job has ended (nothing when it succeeded).
struct PrintReport {
  std::string text;
};

// Runs each time the report pipe is readable. Data is gathered until end of file or an error, and
// end of file comes once the print job has closed its end.
void PrintReportInput(XtPointer client, int *fd, XtInputId *id) {
  auto *report = static_cast<PrintReport *>(client);
  // The toolkit frees what fd and id point into when the input is removed.
  const int source = *fd;
  char buf[256];
  const ssize_t n = read(source, buf, sizeof buf);
  if (n > 0) {
    report->text.append(buf, static_cast<size_t>(n));
    return;
  }
  // An interrupted read leaves the input registered, so the callback simply runs again.
  if (n < 0 && errno == EINTR) return;
  XtRemoveInput(*id);
  close(source);
  // Only the first line is shown. For example, "lpr exited with status 1\n" becomes "lpr exited
  // with status 1", and an empty report means the job succeeded.
  std::string why = report->text.substr(0, report->text.find('\n'));
  // PrintPlot allocates the report for this input, and it is deleted here, exactly once, after the
  // input is removed.
  delete report;
  if (why.empty()) return;
  std::fprintf(stderr, "%s: print failed: %s\n", ProgName, why.c_str());
  ShowPrintFailure(why);
}

void PrintPlot() {
  // A new print clears what the last one said; other messages stay.
  if (printFailureShown) {
    SetLabel(messageWidget, " ");
    printFailureShown = false;
  }
  char name[] = "/tmp/xpaneXXXXXX";
  int fd = mkstemp(name);
  // fdopen takes over fd. If fdopen fails, the descriptor is closed and the temporary file removed
  // by hand.
  FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
  if (fp == nullptr) {
    if (fd >= 0) {
      close(fd);
      unlink(name);
    }
    std::fprintf(stderr, "%s: can't open temp file %s.\n", ProgName, name);
    ShowPrintFailure(std::string("can't open temp file ") + name);
    return;
  }
  // The whole recording, as a saved plot holds it: the converter draws
  // colours and filled shapes as well.
  int status = DumpPlot(ThePlot(), fp, 1);
  // ftell is read before fclose: a position of 0 after a good dump means nothing was written.
  const bool empty = status == 0 && std::ftell(fp) == 0;
  // A failed dump or close removes the temporary file, so no job ever runs on a partial plot.
  if (std::fclose(fp) != 0 || status != 0) {
    std::fprintf(stderr, "%s: can't write temp file %s.\n", ProgName, name);
    ShowPrintFailure(std::string("can't write temp file ") + name);
    unlink(name);
    return;
  }
  // A cleared plot gives the converter nothing to draw: no page is made.
  if (empty) {
    std::fprintf(stderr, "%s: print failed: the plot is empty\n", ProgName);
    ShowPrintFailure("the plot is empty");
    unlink(name);
    return;
  }
  int report[2] = {-1, -1};
  // The report pipe has O_CLOEXEC so neither end leaks into programs that are exec'd. If the pipe
  // cannot be made, the print still goes ahead with no report, and StartPrintJob gets -1.
  if (pipe2(report, O_CLOEXEC) != 0) report[0] = report[1] = -1;
  const int job = StartPrintJob(ProgName, name, Pprinter.c_str(), report[1]);
  // Once the parent's write end is closed, only the print job holds it, so end of file on the read
  // end marks the job's end.
  if (report[1] >= 0) close(report[1]);
  if (job < 0) {  // the file stays, as reported
    if (report[0] >= 0) close(report[0]);
    ShowPrintFailure("fork failed");
    return;
  }
  // The PrintReport is owned by this input from here on, until PrintReportInput deletes it.
  if (report[0] >= 0)
    XtAppAddInput(AppContext, report[0], reinterpret_cast<XtPointer>(XtInputReadMask),
                  PrintReportInput, new PrintReport);
}

// For example, stepping back from position 0 gives -1, and stepping on from NumPlotFiles - 1
// reaches NumPlotFiles. Both ring the bell, as does any step while the link is in use.
void NextPrev(int step) {
  const int at = FifoPosition();
  if (LinkMode || at + step < 0 || at + step >= NumPlotFiles) {
    XBell(XtDisplay(plotWidget), 100);
    return;
  }
  // Files that cannot be shown are passed over with a message; when none
  // can, the plot shown stays.
  FifoShowFrom(at + step, step);
}

}  // namespace

// From the top, the form holds the menu bar, the title and the plot. From the bottom, it holds the
// buttons, a separator and the message line, and the plot stretches between the title and the
// message line. XmRESIZE_GROW lets the form grow but never shrink.
void CreateMainWindow(Widget shell, const char *title, const char *file) {
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, XmNresizePolicy,
                                        XmRESIZE_GROW, nullptr);
  Widget bar = XmCreateMenuBar(form, const_cast<char *>("controls"), nullptr, 0);
  XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                XmNrightAttachment, XmATTACH_FORM, XmNborderWidth, 0, nullptr);

  Widget filePull = XmCreatePulldownMenu(bar, const_cast<char *>("filePull"), nullptr, 0);
  Cascade("fileCascade", bar, "File", filePull);
  Widget printPull = XmCreatePulldownMenu(filePull, const_cast<char *>("printPull"), nullptr, 0);
  Cascade("printCascade", filePull, "Print", printPull);
  curprinter = Button("cur-printer", printPull, "(default)", DoCallback, 'h');
  Button("printer", printPull, "Printer...", DoCallback, 'P');
  Button("save", filePull, "Save...", DoCallback, 's');
  Button("quit", filePull, "Quit", DoCallback, 'q');

  Widget overlayPull = XmCreatePulldownMenu(bar, const_cast<char *>("overlayPull"), nullptr, 0);
  Cascade("overlay", bar, "Overlay", overlayPull);
  Button("enable", overlayPull, "Enable", OverlayCallback, 1);
  Button("disable", overlayPull, "Disable", OverlayCallback, 0);

  Widget helpPull = XmCreatePulldownMenu(bar, const_cast<char *>("helpPull"), nullptr, 0);
  Widget helpCascade = Cascade("helpCascade", bar, "Help", helpPull);
  Button("help", helpPull, "Help", DoCallback, '?');
  // XmNmenuHelpWidget places the Help cascade at the right end of the bar.
  XtVaSetValues(bar, XmNmenuHelpWidget, helpCascade, nullptr);
  XtManageChild(bar);

  XmString s = XmStringCreateLocalized(const_cast<char *>(title));
  titleWidget = XtVaCreateManagedWidget(
      "title", xmLabelWidgetClass, form, XmNlabelString, s, XmNtopAttachment, XmATTACH_WIDGET,
      XmNtopWidget, bar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
      XmNborderWidth, 0, nullptr);
  XmStringFree(s);

  Widget clear = Button("clear", form, "Clear", DoCallback, 'c');
  Widget next = Button("next", form, "Next", DoCallback, 'n');
  Widget prev = Button("prev", form, "Prev", DoCallback, 'p');
  Widget close = Button("close", form, "Close", DoCallback, 'q');
  // Each bottom button has XmNtraversalOn set to False, so keyboard traversal never moves focus
  // onto it.
  XtVaSetValues(clear, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment,
                XmATTACH_FORM, XmNleftOffset, 20, XmNtraversalOn, False, nullptr);
  XtVaSetValues(next, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment,
                XmATTACH_WIDGET, XmNleftWidget, clear, XmNleftOffset, 20, XmNtraversalOn, False,
                nullptr);
  XtVaSetValues(prev, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10, XmNleftAttachment,
                XmATTACH_WIDGET, XmNleftWidget, next, XmNleftOffset, 20, XmNtraversalOn, False,
                nullptr);
  XtVaSetValues(close, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10,
                XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10, XmNtraversalOn, False,
                nullptr);
  Widget sep = XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, form,
                                       XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, close,
                                       XmNbottomOffset, 10, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
  // One line that keeps its size: a long message is cut at the window's
  // edge (standard error has it whole).
  s = XmStringCreateLocalized(const_cast<char *>(" "));
  messageWidget = XtVaCreateManagedWidget(
      "message", xmLabelWidgetClass, form, XmNlabelString, s, XmNalignment, XmALIGNMENT_BEGINNING,
      XmNrecomputeSize, False, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, sep,
      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNborderWidth, 0,
      nullptr);
  XmStringFree(s);

  // Seven fixed arguments plus the optional file fill all eight slots.
  Arg args[8];
  Cardinal n = 0;
  XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); n++;
  XtSetArg(args[n], XmNtopWidget, titleWidget); n++;
  XtSetArg(args[n], XmNbottomAttachment, XmATTACH_WIDGET); n++;
  XtSetArg(args[n], XmNbottomWidget, messageWidget); n++;
  XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
  XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
  XtSetArg(args[n], XmNborderWidth, 0); n++;
  // Without a file, the Plot widget is created with no XtNfile.
  if (file != nullptr) {
    XtSetArg(args[n], XtNfile, file);
    n++;
  }
  plotWidget = XtCreateManagedWidget("plot", plotWidgetClass, form, args, n);
}

// CurPlotFile changes even when the overlay open fails. The error names the listed file, not path,
// which may be a FIFO's copy.
void ShowPlotFile(int index, const char *path) {
  CurPlotFile = index;
  const char *file = PlotFiles[CurPlotFile];
  if (!OverlayPlotMode) {
    XtVaSetValues(plotWidget, XtNfile, path, nullptr);
    SetLabel(titleWidget, file);
    return;
  }
  FILE *fp = std::fopen(path, "r");
  if (fp == nullptr) {
    std::fprintf(stderr, "%s: unable to open plot %s\n", ProgName, file);
    return;
  }
  OverlayPlot(ThePlot(), fp);
  std::fclose(fp);
  SetLabel(titleWidget, "Overlaid Plot");
}

// The null check lets file messages come before the window exists; they then appear on standard
// error only.
void ShowMessageLine(const std::string &text) {
  if (messageWidget != nullptr) SetLabel(messageWidget, text.c_str());
}

// For example, messages {"a", "b"} with said 1 and state "s" print only "b" on standard error and
// show "a; b; s" in the line. With nothing at all, the line is emptied with " ".
void ReportFileMessages(const std::vector<std::string> &messages, size_t said,
                        const std::string &state) {
  std::string line;
  for (size_t i = 0; i < messages.size(); i++) {
    if (i >= said) std::fprintf(stderr, "%s: %s\n", ProgName, messages[i].c_str());
    line += (line.empty() ? "" : "; ") + messages[i];
  }
  if (!state.empty()) line += (line.empty() ? "" : "; ") + state;
  ShowMessageLine(line.empty() ? " " : line);
}

void Dispatch(Widget plot, int letter) {
  if (plot == nullptr || letter == 0) return;
  switch (letter) {
    case '?':
      // The help dialog is built on first use and reused afterwards.
      if (Helppop == nullptr) Helppop = CreateHelpPopup();
      PopUp(Helppop, helpform);
      break;
    case 'P':
      if (printerpop == nullptr) printerpop = CreatePrinterPopup();
      // The field is refilled with the current printer, so edits from an earlier Close are not
      // kept.
      XmTextFieldSetString(printertext, const_cast<char *>(printer.c_str()));
      PopUp(printerpop, printerform);
      break;
    case 's': {
      if (savepop == nullptr) savepop = CreateSavePopup();
      std::string title = TitleText();
      // The proposal comes from the title's first word. For example, "run.3 data" gives
      // "run.plot", and no title gives "unnamed.plot". Resetting the label clears a reason left by
      // an earlier failed save.
      std::string proposal = ProposeSaveName(title.c_str());
      XmTextFieldSetString(savetext, const_cast<char *>(proposal.c_str()));
      SetLabel(savelabel, "Filename:");
      PopUp(savepop, saveform);
      break;
    }
    case 'c':
      ClearPlot(ThePlot());
      SetLabel(titleWidget, "Unnamed Plot");
      break;
    case 'h':
      PrintPlot();
      break;
    case 'n':
      NextPrev(1);
      break;
    case 'p':
      NextPrev(-1);
      break;
    case 'o':
      OverlayPlotMode = !OverlayPlotMode;
      break;
    case 'q':
      // Any FIFO transfer and the temporary file are ended before exit. exit does not return, so
      // no break is needed.
      FifoStopSave();
      RemoveTempFile();
      ClearPlot(ThePlot());
      std::exit(0);
    default:
      break;
  }
}

// Only key releases run commands. A key that gives no characters, such as Shift, yields 0 and does
// nothing.
void DoEvent(Widget w, XtPointer client_data, XEvent *event, Boolean *cont) {
  if (event->type == KeyRelease) {
    char buf[128];
    KeySym sym;
    int n = XLookupString(&event->xkey, buf, sizeof buf, &sym, nullptr);
    // The first byte is taken as unsigned char, so bytes above 127 never become negative letters.
    if (n >= 1) Dispatch(plotWidget, static_cast<unsigned char>(buf[0]));
  } else if (event->type == ButtonPress) {
    DoButton(w, client_data, event);
  }
  *cont = True;
}
