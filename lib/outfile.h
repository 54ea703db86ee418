// Files that must not outlive the process, and output files that replace an
// old file only once they are complete and on the disk. The one
// implementation of both for the foundation library, the graphics library
// and the viewer: it needs nothing but the C library.
#ifndef TESSALY_OUTFILE_H
#define TESSALY_OUTFILE_H

// Holds path (copied; at most 4095 characters) for removal: it is removed
// when the process exits in any way that runs exit handlers and when it is
// ended by a signal whose default action ends a process (hang-up, interrupt,
// quit, broken pipe, alarm, termination, the user signals, file-size and
// CPU limits, the timers, abort, the trap, the stack fault, the real-time
// signals and the faults of a program). The first call registers the exit
// handler and catches those signals that are not ignored; after removing the
// files the handler gives the signal to the action that was there before, so
// the process still ends the way that signal ends it. Only the process that
// held a path removes it, never a child forked meanwhile. Returns an id for
// outfile_drop, or -1 with errno set when the path is too long or 32 paths
// are held already.
int outfile_hold(const char *path);

// Forgets the path of id (its owner has renamed or removed it); -1 is
// ignored. Cannot fail.
void outfile_drop(int id);

// Removes every held path of this process now (a process about to end
// without exit handlers). Safe in a signal handler. Cannot fail.
void outfile_remove_held(void);

// Starts the replacement of target and puts the descriptor to write into
// *fd. A regular file (or a name that does not exist yet) is written as a
// temporary file ".<name>.XXXXXX" beside it, held for removal, which
// outfile_commit renames over it: until then, and after any failure, target
// keeps its old content. A symbolic link is followed, also to a file that does
// not exist yet, and stays a link: its final target is the file replaced; a
// link in a sticky, world-writable folder, met anywhere in the name (a
// folder's name included), is followed only when it belongs to the
// effective user or to the folder's owner (else EACCES), whatever the
// system's own setting. The new file takes the old file's owner and group
// where the process may, its permission bits, access list and extended
// attributes; where the group cannot be kept, the group gets no more than
// the old file gave others. Where the owner cannot be kept, the new content,
// once complete, is copied into the old file in place at outfile_commit
// instead, so that the file keeps its owner and everything else. A new name
// gets 0666 less the umask. Another name of the old file (a hard link)
// keeps the old contents, unless the file is copied in place. Refused at
// once, before any work: an existing file that the process may not write
// (EACCES), as writing it in place would be; another user's file in a
// sticky folder, which the process may write but not replace (EPERM); a
// regular file or FIFO in a sticky, world-writable folder that belongs
// neither to the effective user nor to the folder's owner (EACCES, for
// root too; a FIFO is not opened); an append-only or immutable file, or a
// file in an append-only or immutable folder (EPERM); a file whose access
// list or extended attributes cannot be copied (the system's error). A name
// of one of the descriptors the process had when it started (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N) is written through that descriptor, after
// what is already there (standard output and error flushed first); the
// name of a descriptor opened since is refused (EBADF); a name that is no
// regular file (a device, a FIFO, a terminal) is opened and written
// directly. Returns a handle, or -1 with
// errno set; when the temporary file could not be made,
// outfile_failed_folder() names the folder, and outfile_refusal() says why
// a link, a sticky folder or an attribute stopped it.
int outfile_open(const char *target, int *fd);

// As outfile_open, but a FIFO that no process reads is refused at once
// (ENXIO, outfile_refusal() saying so) instead of waiting for a reader; the
// writes to a FIFO opened so wait for the reader as usual.
int outfile_open_nowait(const char *target, int *fd);

// Opens target for appending (a file written by several runs, each adding
// lines), under the rules of outfile_open: links are followed by the same
// rule, at every step of the name; a name of a descriptor is written
// through that descriptor; another user's file or FIFO in a sticky,
// world-writable folder is refused. A new file gets 0666 less the umask.
// Returns a descriptor open in append mode, or -1 with errno set and
// outfile_refusal() saying why where the system error alone does not.
int outfile_open_append(const char *target);

// Checks at the start of a run, before any work, that target may be written
// as outfile_open (append 0) or outfile_open_append (append 1) would write
// it: the same rules for links, descriptors and files planted in sticky
// folders; a file or folder whose append-only or immutable attribute keeps
// it from being replaced or appended to; a file or folder the process may
// not write; for a replacement, a temporary file is made beside target and
// removed again, so that a folder that takes none or an attribute that
// cannot be copied shows now. Nothing else is written. Returns 0, or -1
// with errno set and outfile_failed_folder() and outfile_refusal() set as
// the open would set them.
int outfile_check(const char *target, int append);

// The folder in which the last failed outfile_open could not make its
// temporary file ("." for the current one); "" when it failed otherwise. The
// module owns the text, which the next outfile_open overwrites.
const char *outfile_failed_folder(void);

// Why the last failed outfile_open refused its target, where the system
// error alone does not say it (a link not followed in a sticky folder, a
// file that may not be replaced there, an attribute that cannot be copied, a
// FIFO without a reader); "" otherwise. The module owns the text, which the
// next outfile_open overwrites.
const char *outfile_refusal(void);

// Completes the replacement of handle: the data is synced to the disk, the
// descriptor closed, the temporary file renamed over the target and the
// folder synced as far as the system lets; or, where the owner could not be
// kept, the data copied into the target in place and synced, and the
// temporary file removed. A directly written file is only closed. Returns 0, or the system error of the failing step, after which the
// temporary file is gone and the target as it was. The handle is freed
// either way.
int outfile_commit(int handle);

// Gives up the replacement of handle: closes its descriptor and removes the
// temporary file; the target stays as it was. Cannot fail.
void outfile_abort(int handle);

#endif
