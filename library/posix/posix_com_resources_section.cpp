// Places the resource section's contents, made at build time, into the object under the name
// `.rkres`. "R" keeps the section when the linker drops unreferenced ones: nothing refers to it.
#ifndef RK_RESOURCE_SECTION_IMAGE
#error "RK_RESOURCE_SECTION_IMAGE names the file that the build writes the section's bytes to"
#endif

// clang-format off
asm(".pushsection .rkres, \"aR\", @progbits\n"
    ".balign 4\n"
    ".incbin \"" RK_RESOURCE_SECTION_IMAGE "\"\n"
    ".popsection\n");
// clang-format on
