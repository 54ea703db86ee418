// The viewer's user side: main window, menus, keys, dialogs, saving, printing.
#ifndef TSYVIEW_VIEWMENU_H
#define TSYVIEW_VIEWMENU_H

#include <string>
#include <vector>

#include <X11/Intrinsic.h>

// Builds the main window in the shell: menu bar, title label showing title,
// the Plot widget (reading file when not null), the message line and the
// bottom buttons. Sets titleWidget and plotWidget. Cannot fail (toolkit
// errors end the program).
void CreateMainWindow(Widget shell, const char *title, const char *file);

// The help dialog's text: the keyboard commands, one per line. -help prints
// it too.
extern const char HelpText[];

// Tells what is wrong with plot files: each message from index said on, on
// standard error after the program name (the ones before it were told
// already), and all of them (or nothing, when there are none) in the
// window's message line once the window exists, followed by state when it
// is not empty. Cannot fail.
void ReportFileMessages(const std::vector<std::string> &messages, size_t said = 0,
                        const std::string &state = "");

// Shows plot file index of PlotFiles, read from path (the file itself, or
// the copy of a FIFO's plot), as n and p do: alone, or laid over the plot in
// overlay mode; the title names the file. CurPlotFile becomes index.
void ShowPlotFile(int index, const char *path);

// Puts text in the message line (" " empties it); nothing on standard
// error. Cannot fail.
void ShowMessageLine(const std::string &text);

// Runs one command letter (? P s c h n p o q); others do nothing. A null
// widget or letter 0 does nothing.
void Dispatch(Widget plot, int letter);

// Event handler on the Plot widget: key releases dispatch their first
// character, button presses go to the link's click reply.
void DoEvent(Widget w, XtPointer client_data, XEvent *event, Boolean *cont);

#endif
