#include "usage.h"

#include <cstdio>
#include <cstring>

#ifndef HELIX_VERSION
#error "HELIX_VERSION (the project's release number) must be defined"
#endif

namespace {

constexpr const char kUsage[] =
    "Usage: helixgen [fasta_path [point_count [csv_path]]]\n"
    "       helixgen -h | --help | --version\n"
    "\n"
    "Reads a FASTA genome, computes two strands of a golden-angle spiral (one point per base and\n"
    "strand), prints a report and writes every point to a CSV file.\n"
    "\n"
    "Arguments, taken by position (a fourth and later ones are ignored):\n"
    "  fasta_path   FASTA file to read; - reads standard input    default: ecoli_k12.fasta\n"
    "  point_count  points per strand, read as C's atoi reads it  default: 8000\n"
    "  csv_path     CSV file to write                             default: spiral_output.csv\n"
    "\n"
    "Output:\n"
    "  standard output  the report: genome name and length, timing, statistics, first 8 points\n"
    "  standard error   lines beginning \"Error: \" or \"Fatal: \"\n"
    "  csv_path         a header line, then one line per point: strand 1, then strand 2, per base\n"
    "\n"
    "Exit status:\n"
    "  0  a complete run, also when the CSV file cannot be created\n"
    "  1  the genome cannot be loaded, or the strands cannot be allocated\n"
    "\n"
    "Example:\n"
    "  helixgen data/lambda_phage.fasta 48502 lambda.csv\n";

}  // namespace

bool is_info_request(int argc, char** argv) {
    if (argc != 2) {
        return false;
    }
    return strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "--version") == 0;
}

int print_info(const char* request) {
    if (strcmp(request, "--version") == 0) {
        fputs("helixgen " HELIX_VERSION "\n", stdout);
    } else {
        fputs(kUsage, stdout);
    }
    // A text that never arrived (a full disk, a closed pipe) must not end with status 0.
    if (fflush(stdout) != 0 || ferror(stdout) != 0) {
        fprintf(stderr, "Error: Cannot write to standard output\n");
        return 1;
    }
    return 0;
}
