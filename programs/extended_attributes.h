// Carrying a file's extended attributes to its replacement: its access control list
// (system.posix_acl_access), security labels and user attributes.
#pragma once

// Gives the file open as to exactly the extended attributes that the file open as from has, as
// the caller can see them: each one set to the same value, any other one removed. false when any
// of them cannot be read, set or removed; true when the file system keeps none at all.
bool carry_extended_attributes(int from, int to);
