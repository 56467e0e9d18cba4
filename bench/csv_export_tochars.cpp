// Second reference CSV writer for the benchmarks: std::to_chars for every number, one fwrite per line.
// The columns and their forms are read, at compile time, from the same SPIRAL_CSV_LINE and
// SPIRAL_CSV_VALUES that helixgen's writer is made from, so the two write the same file.
#include "csv_export.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "geometry.h"

namespace {

// The printf conversions of the line form, as to_chars writes them.
enum class Form { kInteger, kFixed6, kScientific6, kChar, kString, kUnknown };

// A compile-time constant, so the functions below can pick each column's form while compiling and
// no format text is parsed per line.
constexpr std::string_view kLine = SPIRAL_CSV_LINE;

// Counts one column per percent sign, so the line form must hold no literal "%%".
constexpr size_t column_count() {
    size_t n = 0;
    for (char c : kLine) {
        n += c == '%' ? 1 : 0;
    }
    return n;
}

// Steps past the percent signs of the earlier columns, then takes the text from the next one up to
// a comma or newline. In "%d,%zu,%.6f\n", column 1 starts its last search at 1, finds the sign at
// 3 and the comma at 6, and so reads "%zu", an integer. The column must be below column_count().
constexpr Form form_of(size_t column) {
    size_t at = 0;
    for (size_t k = 0; k < column; ++k) {
        at = kLine.find('%', at) + 1;
    }
    at = kLine.find('%', at);
    std::string_view conversion = kLine.substr(at, kLine.find_first_of(",\n", at) - at);
    if (conversion == "%d" || conversion == "%zu" || conversion == "%u") {
        return Form::kInteger;
    }
    if (conversion == "%.6f") {
        return Form::kFixed6;
    }
    if (conversion == "%.6e") {
        return Form::kScientific6;
    }
    if (conversion == "%c") {
        return Form::kChar;
    }
    return conversion == "%s" ? Form::kString : Form::kUnknown;
}

// Text, or out unmoved when it does not fit, as to_chars leaves a number.
char* put_text(char* out, char* end, const char* text, size_t n) {
    if (static_cast<size_t>(end - out) < n) {
        // The same pointer to_chars gives when a number does not fit; later puts then find no room
        // and also return end.
        return end;
    }
    memcpy(out, text, n);
    return out + n;
}

template <Form F, typename T>
char* put(char* out, char* end, const T& value) {
    static_assert(F != Form::kUnknown, "a conversion of SPIRAL_CSV_LINE this writer has no form for");
    // The branches must be if constexpr: only the chosen one is compiled for T, and a string has
    // no to_chars overload.
    if constexpr (F == Form::kInteger) {
        return std::to_chars(out, end, value).ptr;
    } else if constexpr (F == Form::kFixed6) {
        return std::to_chars(out, end, value, std::chars_format::fixed, 6).ptr;
    } else if constexpr (F == Form::kScientific6) {
        return std::to_chars(out, end, value, std::chars_format::scientific, 6).ptr;
    } else if constexpr (F == Form::kChar) {
        return put_text(out, end, &value, 1);
    } else {
        return put_text(out, end, value, strlen(value));
    }
}

char* put_separator(char* out, char* end, char separator) {
    return put_text(out, end, &separator, 1);
}

template <typename Values, size_t... K>
char* put_columns(char* out, char* end, const Values& values, std::index_sequence<K...>) {
    // A column added to only one of the two macros stops the build here instead of shifting values
    // under the wrong conversion.
    static_assert(sizeof...(K) == std::tuple_size_v<Values>, "SPIRAL_CSV_LINE and SPIRAL_CSV_VALUES differ");
    ((out = put_separator(put<form_of(K)>(out, end, std::get<K>(values)), end,
                          K + 1 < sizeof...(K) ? ',' : '\n')),
     ...);
    return out;
}

void write_line(FILE* file, int strand, size_t index, const SpiralPoint& point, const char* name) {
    char line[2048];
    const auto values = std::forward_as_tuple(SPIRAL_CSV_VALUES(strand, index, point, name));
    // The column numbers 0 to column_count() - 1 become template arguments, which lets form_of run
    // at compile time for each.
    char* out = put_columns(line, line + sizeof line, values, std::make_index_sequence<column_count()>());
    // Neither to_chars nor put_text writes a terminating zero, so the length comes from the
    // pointers.
    fwrite(line, 1, static_cast<size_t>(out - line), file);
}

}  // namespace

// Has the same signature as the fprintf writer's function, so a program can link only one of them.
void export_csv(const SpiralState* state, const char* path) {
    FILE* file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "Error: Cannot create output file: %s\n", path);
        return;
    }
    fputs(kCsvHeader, file);
    for (size_t i = 0; i < state->count; ++i) {
        const char* name = kGeometries[state->strand1[i].geometry].name;
        write_line(file, 1, i, state->strand1[i], name);
        write_line(file, 2, i, state->strand2[i], name);
    }
    // write_line ignores what fwrite returns; the stream's error flag stays set after a failure,
    // so one look after the loop covers every line.
    bool failed = ferror(file) != 0;
    if (fclose(file) != 0 || failed) {
        fprintf(stderr, "Error: Failed to write output file: %s\n", path);
        return;
    }
    printf("Exported spiral to: %s\n", path);
}
