// Scratch files and folders of the running test, so that tests may run in parallel and in any
// order, and whole files read and written as bytes.
#ifndef HELIX_SCRATCH_H
#define HELIX_SCRATCH_H

#include <string>

// A path under the temporary directory unique to the running test and process; nothing is made.
std::string scratch_path(const std::string& suffix);

// A fresh, empty folder at scratch_path(suffix).
std::string scratch_folder(const std::string& suffix = "dir");

// Writes content to scratch_path(suffix) and returns that path.
std::string write_scratch_file(const std::string& suffix, const std::string& content);

std::string read_file(const std::string& path);  // empty when it cannot be read
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

#endif  // HELIX_SCRATCH_H
