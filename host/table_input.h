// One genome of the table, made readable for init_engine: a regular file is handed over by its
// path; standard input ("-") and other streams are first copied aside, and a compressed genome
// is decompressed aside by its own program, as a pipe through zcat would hand it over.
#ifndef VELKOR_HOST_TABLE_INPUT_H
#define VELKOR_HOST_TABLE_INPUT_H

#include <stddef.h>

struct TableInput {
    const char* shown;     // the argument as given, "-" for standard input
    const char* path;      // what init_engine opens: the argument, or engine_path
    char engine_path[32];  // "/dev/fd/N" when the genome was copied or decompressed aside
    char error[512];       // why the genome cannot be handed over; empty when it can
};

// Scratch files reused from genome to genome: copy and plain hold a stream and its decompressed
// text, messages what a decompressor says on standard error.
struct TableScratch {
    int copy;
    int plain;
    int messages;
    int stdin_taken;  // standard input has been read by an earlier "-"
};

// Opens the three scratch files: 0, or -1.
int open_table_scratch(TableScratch* scratch);
void close_table_scratch(TableScratch* scratch);

// Prepares argument for init_engine: 0, or -1 with the reason in input->error. A path that
// cannot be opened is handed over as it is, so that the engine says what it says of it.
int prepare_table_input(const char* argument, TableScratch* scratch, TableInput* input);

// The text of the first header line as the engine keeps it (read in 4095-character pieces as the
// engine reads, without the '>', the line end and a CR before it), written to name; an empty
// name when the file has no header line or cannot be read.
void read_first_header(const char* path, char* name, size_t size);

#endif  // VELKOR_HOST_TABLE_INPUT_H
