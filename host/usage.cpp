/*
 * Builds the two constant texts velkor_host can answer with, its usage text and its version line,
 * and joins them in kVelkorHostInfo. Both are put together at compile time from string literals
 * and version macros, so main can print them before any library is bound. The library release
 * shown therefore comes from velkor.h, not from the library that would be loaded.
 */
#include "usage.h"

#include "velkor.h"

#ifndef HELIX_VERSION
#error "HELIX_VERSION (the project's release number) must be defined"
#endif

namespace {

// The defaults and limits here are written by hand and repeat what parse_options in main.cpp sets,
// such as START 0 and frames.csv, so a change there needs one here too.
constexpr const char kUsage[] =
    "Usage: velkor_host FASTA [FRAMES [START [STEP [OUT.csv]]]]\n"
    "       velkor_host --table [--json] FASTA...\n"
    "       velkor_host -h | --help | --version\n"
    "\n"
    "Loads libvelkor as a visualiser does, runs init_engine on FASTA and prints the engine's report\n"
    "and its four getters; with FRAMES it also draws that many frames of cell 0 into a CSV file.\n"
    "\n"
    "Arguments:\n"
    "  FASTA    FASTA file to read; - reads standard input\n"
    "  FRAMES   frames to draw, 0 or more              default: none, and no file is written\n"
    "  START    start position of the first frame      default: 0\n"
    "  STEP     positions from one start to the next   default: points_per_frame\n"
    "  OUT.csv  CSV file to write                      default: frames.csv\n"
    "\n"
    "--table runs the engine on each FASTA in turn and writes one tab-separated row per genome\n"
    "after a header line (--json: one JSON object per line): the file, the first header line,\n"
    "the length, every figure of the report as printed, the four getters and an error column.\n"
    "A gzip, bzip2, xz or zstd file is decompressed on the way in, as a pipe through zcat would.\n"
    "\n"
    "Environment:\n"
    "  VELKOR_LIBRARY  the library to load; default: the libvelkor.so.1 installed or built with\n"
    "                  this program\n"
    "\n"
    "Output:\n"
    "  standard output  the engine's report, the getters, \"Wrote N frames to OUT.csv\"\n"
    "  standard error   lines beginning \"Error: \"\n"
    "  OUT.csv          a header line, then one line per vertex and strand\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the library cannot be loaded, init_engine fails, a frame is refused, or the CSV file\n"
    "     cannot be written; with --table, a genome cannot be read (its row says why)\n"
    "  2  a bad command line\n"
    "\n"
    "Example:\n"
    "  velkor_host data/lambda_phage.fasta 10 0 351 frames.csv\n";

}  // namespace

#define VELKOR_HOST_TEXT(x) #x
// The extra step expands x before # turns it into text: a macro defined as 7 gives "7", while
// VELKOR_HOST_TEXT alone would give the macro's name.
#define VELKOR_HOST_NUMBER(x) VELKOR_HOST_TEXT(x)

// The library's release as the header this host was built with gives it.
#define VELKOR_HOST_LIBRARY_VERSION          \
    VELKOR_HOST_NUMBER(VELKOR_VERSION_MAJOR) \
    "." VELKOR_HOST_NUMBER(VELKOR_VERSION_MINOR) "." VELKOR_HOST_NUMBER(VELKOR_VERSION_PATCH)

// Adjacent literals merge into one string, so HELIX_VERSION must itself be a quoted literal. The
// extern declaration in usage.h gives this const object external linkage.
const ProgramInfo kVelkorHostInfo = {
    kUsage, "velkor_host " HELIX_VERSION " (libvelkor " VELKOR_HOST_LIBRARY_VERSION ")\n"};
