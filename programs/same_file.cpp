/*
 * Compares device and inode numbers from stat, so different paths and hard links to one file
 * match.
 */
#include "same_file.h"

bool names_file(const char* path, const struct stat& info) {
    struct stat found;
    return stat(path, &found) == 0 && found.st_dev == info.st_dev && found.st_ino == info.st_ino;
}

bool same_file(const char* a, const char* b) {
    struct stat first;
    return stat(b, &first) == 0 && names_file(a, first);
}
