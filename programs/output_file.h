// Writing a file in place of an earlier one: a failed or interrupted write keeps the earlier file.
#pragma once

#include <limits.h>
#include <stdio.h>

// Where the lines of one output file go.
//
// A regular file, or one that does not exist yet, is written aside in its own folder and renamed
// over it once complete: as an unnamed file (Linux's O_TMPFILE) that is given a name only at the
// commit, so that even SIGKILL during the write leaves nothing behind; where the file system has no such
// files, as a temporary ".helix-XXXXXXXX" beside it, which every signal that ends the process
// removes first (SIGKILL aside, and signals 32 and 33, which glibc keeps for itself). A symbolic
// link is followed: the file it names is replaced and the link stays. Other hard links to the
// earlier file keep its content: a rename replaces one name.
//
// The kernel opens an existing file first, with fopen(path, "w")'s flags, so that its rules hold:
// who may write the file, and which links it follows (fs.protected_symlinks, fs.protected_regular).
// Only that very file is replaced: the name found for it must name the same device and inode once
// its folder is open. The replacement takes everything the earlier file has: its owner, group and
// mode, its ACL and its extended attributes (security labels among them). A new file is made with
// the mode that open(O_CREAT, 0666) gives it there, under the umask or the folder's default ACL.
//
// It writes in place, as fopen(path, "w") writes, and without the promise:
// - a path that is not a regular file (a device, a FIFO, a terminal) or a dangling link;
// - a file in a folder that takes no new file from the caller (not writable);
// - a file whose rename the folder refuses (a sticky folder of another owner, and a file of
//   another owner, as in /tmp), or that no rename can replace (a file bind-mounted over, or a
//   folder that is append-only);
// - a file whose owner, group, mode, ACL or extended attributes a new file cannot be given
//   (another user's file that the caller may write);
// - a file whose name came to name another file after the kernel opened it: the file opened is
//   written, never the other one.
struct OutputFile {
    FILE* file;               // where the lines go
    int directory;            // the target's folder; -1 when the path is written in place
    char name[NAME_MAX + 1];  // the target's name in that folder, symbolic links followed
    char temp[NAME_MAX + 1];  // the temporary's name there; empty while it has none
};

// Opens a stream for path: 0, or -1 when it cannot be created, the kernel refuses to open it for
// writing, or no temporary can be made beside it for another reason than its folder's rights (no
// inode left): nothing made, the earlier file as it was.
int open_output_file(const char* path, OutputFile* out);

// Closes the stream and puts the file in place: 0 when every write, the close and the rename
// succeeded; otherwise -1, the temporary gone and the earlier file left as it was.
int commit_output_file(OutputFile* out);

// Closes the stream and removes the temporary; the earlier file is left as it was. Harmless once
// more.
void discard_output_file(OutputFile* out);
