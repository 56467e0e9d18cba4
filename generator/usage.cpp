/*
 * Holds the usage text and the version line as compile-time constants, joined in one ProgramInfo
 * record.
 */
#include "usage.h"

#ifndef HELIX_VERSION
#error "HELIX_VERSION (the project's release number) must be defined"
#endif

namespace {

// The defaults and exit codes are typed out by hand, not taken from the code that applies them, so
// a change there needs the same change here.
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

const ProgramInfo kHelixgenInfo = {kUsage, "helixgen " HELIX_VERSION "\n"};
