// The library's own resources, placed as notes in its loaded image (see moduleresources.h): resource
// 10000 of type 256 is the build script named in the name table.
#ifndef RESOURCEPACK_SCRIPT_FILE
#error RESOURCEPACK_SCRIPT_FILE must name the script to embed
#endif

asm(".pushsection .note.lumresource,\"a\",@note\n"
    ".balign 4\n"
    ".long 2f - 1f\n"          // name size, NUL included
    ".long 4f - 3f\n"          // descriptor size: id and bytes
    ".long 256\n"              // the resource type
    "1: .asciz \"LumResource\"\n"
    "2: .balign 4\n"
    "3: .long 10000\n"         // the resource id
    ".incbin \"" RESOURCEPACK_SCRIPT_FILE "\"\n"
    "4: .balign 4\n"
    ".popsection\n");
