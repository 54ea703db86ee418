// Files of a plot run that must not outlive it: the temporary recording and
// the link's socket file while the viewer is awaited. They are held by the
// shared removal of outfile.h: removed when the program exits in any way that
// runs exit handlers (a fatal error included) and when a signal ends it.
#ifndef TESSALY_G_CLEANUP_H
#define TESSALY_G_CLEANUP_H

enum GGCleanupSlot {
  GG_CLEANUP_RECORDING = 0,  // the hardcopy recorder's temporary file
  GG_CLEANUP_LINK = 1,       // the plot link's socket file
};

// Holds path (copied; at most 4095 characters) in slot, in place of what the
// slot held before: it will be removed at exit or on a signal that ends the
// program, unless dropped first. An ignored signal (a hang-up under nohup)
// stays ignored, and the program still ends the way the signal ends it. Only
// the process that held the path removes it, never a child forked meanwhile.
// A path that cannot be held (too long, or the shared table full) is left
// unheld. Cannot fail.
void gcleanup_hold(int slot, const char *path);

// Forgets the path of slot (its owner has removed it). Cannot fail.
void gcleanup_drop(int slot);

#endif
