// Files of a plot run that must not outlive it: the temporary recording, a
// plot file being saved and the link's socket file while the viewer is
// awaited. They are removed when
// the program exits in any way that runs exit handlers (the foundation
// library's fatal error included) and when it is ended by an interrupt,
// termination or hang-up signal.
#ifndef TESSALY_G_CLEANUP_H
#define TESSALY_G_CLEANUP_H

enum GGCleanupSlot {
  GG_CLEANUP_RECORDING = 0,  // the hardcopy recorder's temporary file
  GG_CLEANUP_LINK = 1,       // the plot link's socket file
  GG_CLEANUP_SAVE = 2,       // a plot file's temporary copy until it is renamed
};

// Holds path (copied; at most 4095 characters) in slot: it will be removed at
// exit or on one of the three signals, unless dropped first. The first call
// registers the exit handler and catches those signals that are not ignored
// (an ignored hang-up under nohup stays ignored); after removing the files the
// handler gives the signal to the action that was there before (the default
// ends the program by the same signal; another module's clean-up runs too). Only the process
// that held the path removes it, never a child forked meanwhile. Cannot fail.
void gcleanup_hold(int slot, const char *path);

// Forgets the path of slot (its owner has removed it). Cannot fail.
void gcleanup_drop(int slot);

#endif
