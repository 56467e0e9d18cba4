// make_genome: a test genome of an exact length, made by repeating the bases of a real one.
//
//   make_genome SOURCE.fasta BASES OUT.fasta
//
// The output has one header line and 70 bases per line; the same arguments give the same file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("Usage: make_genome SOURCE.fasta BASES OUT.fasta\n", stderr);
        return 2;
    }
    FILE* in = fopen(argv[1], "r");
    if (in == nullptr) {
        fprintf(stderr, "Error: Cannot open %s\n", argv[1]);
        return 1;
    }
    std::string bases;
    char line[4096];
    bool in_sequence = false;
    while (fgets(line, sizeof line, in) != nullptr) {
        if (line[0] == '>') {
            in_sequence = true;
            continue;
        }
        if (!in_sequence) {
            continue;
        }
        for (const char* p = line; *p != '\0'; ++p) {
            if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
                bases += *p;
            }
        }
    }
    fclose(in);
    unsigned long long total = strtoull(argv[2], nullptr, 10);
    if (bases.empty() || total == 0) {
        fputs("Error: nothing to repeat\n", stderr);
        return 1;
    }

    FILE* out = fopen(argv[3], "w");
    if (out == nullptr) {
        fprintf(stderr, "Error: Cannot create %s\n", argv[3]);
        return 1;
    }
    fprintf(out, ">test genome of %llu bases, repeated from %s\n", total, argv[1]);
    size_t from = 0;
    char row[72];
    for (unsigned long long written = 0; written < total;) {
        int n = 0;
        while (n < 70 && written < total) {
            row[n++] = bases[from];
            from = from + 1 == bases.size() ? 0 : from + 1;
            written++;
        }
        row[n++] = '\n';
        fwrite(row, 1, static_cast<size_t>(n), out);
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "Error: Cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
