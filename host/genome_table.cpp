// The genome table. Every figure is cut from the text the engine printed (its report, its
// start-up line) or velkor_host prints (the getters), so a row holds each value byte for byte as
// the report shows it.
#include "genome_table.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#include "getter_lines.h"
#include "scratch_text.h"
#include "table_input.h"

namespace {

enum ColumnSource { kFromArgument, kFromHeader, kFromPrinted, kFromError };

// A printed figure is the text between prefix and suffix on the line that has both.
struct TableColumn {
    const char* name;
    ColumnSource source;
    const char* prefix;
    const char* suffix;
};

// The table's columns, in order: the one declaration that the header, the rows and the JSON keys
// are written from.
static const TableColumn kTableColumns[] = {
    {"file", kFromArgument, nullptr, nullptr},
    {"name", kFromHeader, nullptr, nullptr},
    {"length", kFromPrinted, "Velkor initialized: ", " bases (TRUE 100% FASTA-GENERATED)"},
    {"points_per_frame", kFromPrinted, "  Points/frame: ", ""},
    {"max_cells", kFromPrinted, "  Max cells: ", ""},
    {"window_size", kFromPrinted, "  Window size: ", ""},
    {"core_radius", kFromPrinted, "  Core radius: ", ""},
    {"strand_separation", kFromPrinted, "  Strand separation: ", ""},
    {"geometries", kFromPrinted, "  Geometries: ", ""},
    {"melting_temp", kFromPrinted, "  Melting temp: ",
     "\xc2\xb0"
     "C"},
    {"free_energy", kFromPrinted, "  Free energy: ", " kcal/mol"},
    {"get_genome_length", kFromPrinted, "genome_length: ", ""},
    {"get_points_per_frame", kFromPrinted, "points_per_frame: ", ""},
    {"get_max_cells", kFromPrinted, "max_cells: ", ""},
    {"get_core_radius", kFromPrinted, "core_radius: ", ""},
    {"error", kFromError, nullptr, nullptr},
};
constexpr int kColumnCount = static_cast<int>(sizeof kTableColumns / sizeof kTableColumns[0]);

struct TableRow {
    const char* file;
    char name[4096];
    char figures[kColumnCount][64];  // the printed figures, by column
    char error[1024];                // empty when the genome was read
};

struct InitCall {
    const VelkorApi* api;
    const char* path;
};

int run_init(void* context) {
    const InitCall* call = static_cast<const InitCall*>(context);
    return call->api->init_engine(call->path);
}

// The figure of column in printed, copied to figure: 0, or -1 when no line has it.
int cut_figure(const TableColumn& column, const char* printed, char* figure, size_t size) {
    size_t prefix = strlen(column.prefix);
    size_t suffix = strlen(column.suffix);
    for (const char* line = printed; *line != '\0';) {
        size_t length = strcspn(line, "\n");
        if (length >= prefix + suffix && strncmp(line, column.prefix, prefix) == 0 &&
            strncmp(line + length - suffix, column.suffix, suffix) == 0 && length - prefix - suffix < size) {
            memcpy(figure, line + prefix, length - prefix - suffix);
            figure[length - prefix - suffix] = '\0';
            return 0;
        }
        line += length + (line[length] == '\n' ? 1 : 0);
    }
    return -1;
}

// text with each occurrence of from replaced by to, written to out.
void replace_all(const char* text, const char* from, const char* to, char* out, size_t size) {
    size_t from_length = strlen(from);
    size_t used = 0;
    while (*text != '\0' && used + 1 < size) {
        if (from_length > 0 && strncmp(text, from, from_length) == 0) {
            int n = snprintf(out + used, size - used, "%s", to);
            used += n < 0 ? 0 : static_cast<size_t>(n);
            used = used < size ? used : size - 1;
            text += from_length;
        } else {
            out[used++] = *text++;
        }
    }
    out[used] = '\0';
}

// The engine's error lines as one error text, without their "Error: " and with the path the
// engine was given shown as the file the user named.
void engine_error(const char* said, const TableInput* input, char* error, size_t size) {
    char joined[1024];
    size_t used = 0;
    joined[0] = '\0';
    for (const char* line = said; *line != '\0';) {
        size_t length = strcspn(line, "\n");
        const char* text = strncmp(line, "Error: ", 7) == 0 ? line + 7 : line;
        size_t text_length = length - static_cast<size_t>(text - line);
        if (text_length > 0 && used + text_length + 3 < sizeof joined) {
            used += static_cast<size_t>(snprintf(joined + used, sizeof joined - used, "%s%.*s",
                                                 used > 0 ? "; " : "", static_cast<int>(text_length), text));
        }
        line += length + (line[length] == '\n' ? 1 : 0);
    }
    if (used == 0) {
        snprintf(joined, sizeof joined, "init_engine could not load a genome from %s", input->shown);
    }
    if (input->engine_path[0] != '\0') {
        replace_all(joined, input->engine_path, input->shown, error, size);
    } else {
        snprintf(error, size, "%s", joined);
    }
}

// Cuts every printed figure from the engine's text, with the getters' lines added to it, into
// row; an error and no figure at all when one is missing. Returns the text, to be freed.
char* cut_figures(const VelkorApi* api, char* printed, const char* file, TableRow* row) {
    size_t used = strlen(printed);
    char getters[256];
    format_getter_lines(api, getters, sizeof getters);
    char* all = static_cast<char*>(realloc(printed, used + sizeof getters));
    if (all == nullptr) {
        snprintf(row->error, sizeof row->error, "Out of memory");
        return printed;
    }
    memcpy(all + used, getters, strlen(getters) + 1);
    for (int c = 0; c < kColumnCount; ++c) {
        const TableColumn& column = kTableColumns[c];
        if (column.source == kFromPrinted &&
            cut_figure(column, all, row->figures[c], sizeof row->figures[c]) != 0) {
            snprintf(row->error, sizeof row->error, "The engine printed no \"%s\" line for %s", column.prefix,
                     file);
            memset(row->figures, 0, sizeof row->figures);
            break;
        }
    }
    return all;
}

// Runs the engine on one genome and fills row; the engine is back in its fresh state afterwards.
void read_genome(const VelkorApi* api, const char* file, TableScratch* scratch, int out_fd, int err_fd,
                 TableRow* row) {
    memset(row, 0, sizeof *row);
    row->file = file;
    TableInput input;
    if (prepare_table_input(file, scratch, &input) != 0) {
        snprintf(row->error, sizeof row->error, "%s", input.error);
        return;
    }
    read_first_header(input.path, row->name, sizeof row->name);
    InitCall call = {api, input.path};
    if (clear_scratch_fd(out_fd) != 0 || clear_scratch_fd(err_fd) != 0) {
        snprintf(row->error, sizeof row->error, "Cannot capture the engine's report");
        return;
    }
    int status = call_capturing(run_init, &call, out_fd, err_fd);
    size_t length = 0;
    char* printed = read_scratch_text(out_fd, &length);
    char* said = read_scratch_text(err_fd, &length);
    if (status != 0) {
        engine_error(said != nullptr ? said : "", &input, row->error, sizeof row->error);
    } else if (printed == nullptr) {
        snprintf(row->error, sizeof row->error, "Cannot capture the engine's report");
    } else {
        printed = cut_figures(api, printed, file, row);
    }
    free(printed);
    free(said);
    api->cleanup_engine();
}

// ─── output ──────────────────────────────────────────────────────────────────

// A text field of a TSV row: tab, line ends and the backslash written as \t, \n, \r and \\.
void put_tsv_text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '\t':
                fputs("\\t", stdout);
                break;
            case '\n':
                fputs("\\n", stdout);
                break;
            case '\r':
                fputs("\\r", stdout);
                break;
            case '\\':
                fputs("\\\\", stdout);
                break;
            default:
                putchar(*p);
        }
    }
}

// A JSON string; other control characters as \u00XX. Other bytes pass as they are.
void put_json_text(const char* text) {
    putchar('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') {
            putchar('\\');
            putchar(*p);
        } else if (*p < 0x20) {
            printf("\\u%04x", *p);
        } else {
            putchar(*p);
        }
    }
    putchar('"');
}

const char* row_text(const TableRow* row, int c) {
    switch (kTableColumns[c].source) {
        case kFromArgument:
            return row->file;
        case kFromHeader:
            return row->name;
        case kFromError:
            return row->error;
        case kFromPrinted:
            return row->figures[c];
    }
    return "";
}

void write_tsv_header(void) {
    for (int c = 0; c < kColumnCount; ++c) {
        printf("%s%s", c > 0 ? "\t" : "", kTableColumns[c].name);
    }
    putchar('\n');
}

void write_tsv_row(const TableRow* row) {
    for (int c = 0; c < kColumnCount; ++c) {
        if (c > 0) {
            putchar('\t');
        }
        put_tsv_text(row_text(row, c));
    }
    putchar('\n');
}

// The figures as JSON numbers, written as the engine printed them; null on an error row, and the
// error null on a row without one.
void write_json_row(const TableRow* row) {
    bool failed = row->error[0] != '\0';
    for (int c = 0; c < kColumnCount; ++c) {
        printf("%s\"%s\": ", c > 0 ? ", " : "{", kTableColumns[c].name);
        const char* text = row_text(row, c);
        ColumnSource source = kTableColumns[c].source;
        if (source == kFromPrinted) {
            fputs(failed ? "null" : text, stdout);
        } else if (source == kFromError && !failed) {
            fputs("null", stdout);
        } else {
            put_json_text(text);
        }
    }
    fputs("}\n", stdout);
}

}  // namespace

int write_genome_table(const VelkorApi* api, int count, char** files, bool json) {
    TableScratch scratch;
    int out_fd = open_scratch_fd();
    int err_fd = open_scratch_fd();
    int status = 0;
    if (out_fd < 0 || err_fd < 0 || open_table_scratch(&scratch) != 0) {
        fprintf(stderr, "Error: Cannot create a scratch file\n");
        for (int fd : {out_fd, err_fd}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return 1;
    }
    if (!json) {
        write_tsv_header();
    }
    TableRow* row = static_cast<TableRow*>(malloc(sizeof(TableRow)));
    for (int i = 0; row != nullptr && i < count; ++i) {
        read_genome(api, files[i], &scratch, out_fd, err_fd, row);
        if (row->error[0] != '\0') {
            fprintf(stderr, "Error: %s\n", row->error);
            status = 1;
        }
        if (json) {
            write_json_row(row);
        } else {
            write_tsv_row(row);
        }
    }
    if (row == nullptr) {
        fprintf(stderr, "Error: Out of memory\n");
        status = 1;
    }
    free(row);
    close_table_scratch(&scratch);
    close(out_fd);
    close(err_fd);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "Error: Cannot write to standard output\n");
        status = 1;
    }
    return status;
}
