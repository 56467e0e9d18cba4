// velkor_host --table: one row per genome with the engine's figures, as tab-separated text or
// as JSON lines.
#ifndef VELKOR_HOST_GENOME_TABLE_H
#define VELKOR_HOST_GENOME_TABLE_H

#include "velkor_binding.h"

// Runs the engine on each of count files in turn and writes the header line (TSV only) and one
// row per file to standard output. Returns the exit status: 0, or 1 when a genome could not be
// read (its row names the error) or the rows could not be written.
int write_genome_table(const VelkorApi* api, int count, char** files, bool json);

#endif  // VELKOR_HOST_GENOME_TABLE_H
