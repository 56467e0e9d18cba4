// What the programs' output writer makes beside a file while it writes it, as the tests look for
// it: a named temporary ".helix-XXXXXXXX", or an unnamed file that the kernel shows as
// "#INODE (deleted)" in the folder.
#ifndef HELIX_WRITER_TEMPORARIES_H
#define HELIX_WRITER_TEMPORARIES_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"

inline bool is_named_temporary(const std::string& name) {
    return name.rfind(".helix-", 0) == 0;
}

// The named temporaries anywhere under dir.
inline std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (is_named_temporary(entry.path().filename().string())) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// The temporary that process pid is writing in dir (named or unnamed) once it holds at least
// bytes; an empty path while there is none.
inline OpenFile temporary_being_written(int pid, const std::string& dir, uint64_t bytes) {
    const std::string deleted = " (deleted)";
    for (const OpenFile& file : open_files_of(pid)) {
        std::filesystem::path shown(file.path);
        std::string name = shown.filename().string();
        bool unnamed = name[0] == '#' && name.size() > deleted.size() &&
                       name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0;
        if (shown.parent_path() == std::filesystem::path(dir) && (unnamed || is_named_temporary(name)) &&
            file.size >= bytes) {
            return file;
        }
    }
    return OpenFile{"", 0};
}

#endif  // HELIX_WRITER_TEMPORARIES_H
