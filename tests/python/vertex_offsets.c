/* Prints the FrameVertex record as the public header lays it out, for the layout test: the
 * record's size, then one line per field in the record's order: name, offsetof, sizeof and the
 * element type. */
#include <stddef.h>
#include <stdio.h>

#include "frame_vertex_fields.h"
#include "velkor.h"

/* An array field is read as a pointer to its first element. */
#define ELEMENT_TYPE(e) \
    _Generic((e), float : "float32", float* : "float32", int32_t : "int32", int32_t* : "int32", char : "char", \
             char* : "char", uint8_t : "uint8", uint8_t* : "uint8", default : "other")
#define FIELD(name) \
    printf("%s %zu %zu %s\n", #name, offsetof(FrameVertex, name), sizeof v.name, ELEMENT_TYPE(v.name));

int main(void) {
    FrameVertex v = {0};
    printf("FrameVertex %zu\n", sizeof v);
    VELKOR_FRAME_VERTEX_FIELDS(FIELD)
    return 0;
}
