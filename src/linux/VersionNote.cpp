// The executable's version resource on ELF systems: a note in a section of its
// own, holding NUL-separated name and value pairs. Compiled into the
// executable itself (not a library) so that the linker always keeps it.
#include <cstdint>

#include "ZestVersion.h"

namespace {

#define ZEST_VERSION_NOTE_DESC "FileVersion\0" ZEST_FILE_VERSION

struct TVersionNote {
    uint32_t NameSize;
    uint32_t DescSize;
    uint32_t Type;
    char Name[12];
    char Desc[(sizeof(ZEST_VERSION_NOTE_DESC) + 3) / 4 * 4];
};

}  // namespace

extern "C" {
__attribute__((section(".note.zestwatch.version"), used, aligned(4)))
const TVersionNote ZestVersionNote = {10, sizeof(ZEST_VERSION_NOTE_DESC), 1, "Zestwatch",
                                      ZEST_VERSION_NOTE_DESC};
}
