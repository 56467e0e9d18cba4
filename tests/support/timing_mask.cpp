#include "timing_mask.h"

#include <cctype>
#include <cstring>

namespace {

// The length of a run of decimal digits at text[at], 0 when there is none.
size_t digits_at(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    return end - at;
}

bool has_at(const std::string& text, size_t at, const char* what) {
    return text.compare(at, strlen(what), what) == 0;
}

// The length of the number "[0-9]+\.[0-9]{3}" at text[at], or 0.
size_t elapsed_at(const std::string& text, size_t at) {
    size_t whole = digits_at(text, at);
    if (whole == 0 || !has_at(text, at + whole, ".")) {
        return 0;
    }
    size_t fraction = digits_at(text, at + whole + 1);
    return fraction == 3 ? whole + 1 + fraction : 0;
}

// The length of the rate "-?nan", "inf" or "[0-9]+" at text[at], or 0.
size_t rate_at(const std::string& text, size_t at) {
    if (has_at(text, at, "-nan")) {
        return 4;
    }
    if (has_at(text, at, "nan") || has_at(text, at, "inf")) {
        return 3;
    }
    return digits_at(text, at);
}

// Every "PREFIX<number>SUFFIX" in text, left to right, with its number replaced by mark.
std::string mask_number(const std::string& text, const char* prefix,
                        size_t (*number_at)(const std::string&, size_t), const char* suffix,
                        const char* mark) {
    std::string out;
    size_t from = 0;
    size_t at;
    while ((at = text.find(prefix, from)) != std::string::npos) {
        size_t start = at + strlen(prefix);
        size_t length = number_at(text, start);
        out.append(text, from, start - from);
        from = start;
        if (length > 0 && has_at(text, start + length, suffix)) {
            out += mark;
            from = start + length;
        }
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

// By hand rather than with <regex>, whose code draws false uninitialised-value warnings from g++
// in the sanitizer build.
std::string mask_timing(const std::string& report) {
    std::string masked = mask_number(report, "Generation complete: ", elapsed_at, " seconds\n", "<T>");
    return mask_number(masked, "Processing rate: ", rate_at, " points/sec\n", "<R>");
}
