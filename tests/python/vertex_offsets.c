/* Prints the FrameVertex record as the public header lays it out, for the layout test: the
 * record's size, then one line per field in the header's order: name, offsetof, sizeof and the
 * element type. */
#include <stddef.h>
#include <stdio.h>

#include "velkor.h"

#define ELEMENT_TYPE(e) \
    _Generic((e), float : "float32", int32_t : "int32", char : "char", uint8_t : "uint8", default : "other")
#define FIELD(name, element) \
    printf("%s %zu %zu %s\n", #name, offsetof(FrameVertex, name), sizeof v.name, ELEMENT_TYPE(element))

int main(void) {
    FrameVertex v = {0};
    printf("FrameVertex %zu\n", sizeof v);
    FIELD(x, v.x);
    FIELD(y, v.y);
    FIELD(z, v.z);
    FIELD(color, v.color[0]);
    FIELD(dimension, v.dimension);
    FIELD(base, v.base);
    FIELD(tetramer, v.tetramer);
    FIELD(padding, v.padding[0]);
    FIELD(transition_row, v.transition_row[0]);
    return 0;
}
