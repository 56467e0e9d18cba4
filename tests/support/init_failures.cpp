/*
 * Builds each bad input on disk and pairs its path with the exact standard error text expected for
 * it. Both come from the same path string, so the message holds for any dir. The missing file is
 * the one path under dir that is named but not made, so dir must not already hold it.
 */
#include "init_failures.h"

#include <sys/stat.h>

#include "scratch.h"

std::vector<InitFailure> make_init_failures(const std::string& dir, const std::string& fixtures) {
    const std::string missing = dir + "/missing.fasta";
    const std::string folder = dir + "/folder.fasta";
    const std::string no_bases = fixtures + "/no_bases.fasta";
    const std::string no_header = dir + "/no_header.fasta";
    const std::string empty = dir + "/empty.fasta";
    const std::string headers_only = dir + "/headers_only.fasta";
    const std::string gzip = dir + "/tiny.fasta.gz";
    mkdir(folder.c_str(), 0755);
    write_file(no_header, "ACGT\n");
    write_file(empty, "");
    write_file(headers_only, ">a\n>b\n\n");
    // Plain text follows the three gzip header bytes, so the file passes for gzip by its start
    // alone and would not decompress.
    write_file(gzip, "\x1F\x8B\x08" + read_file(fixtures + "/tiny.fasta"));
    return {
        {"a missing file", missing, "Error: Cannot open " + missing + "\n"},
        {"an empty path", "", "Error: Cannot open \n"},
        {"a directory", folder, "Error: Cannot read " + folder + "\n"},
        {"a record without bases", no_bases, "Error: No sequence data in " + no_bases + "\n"},
        {"a file without header line", no_header, "Error: No sequence data in " + no_header + "\n"},
        {"an empty file", empty, "Error: No sequence data in " + empty + "\n"},
        {"header lines only", headers_only, "Error: No sequence data in " + headers_only + "\n"},
        {"a compressed file", gzip, "Error: " + gzip + " is compressed (gzip), decompress it first\n"},
    };
}
