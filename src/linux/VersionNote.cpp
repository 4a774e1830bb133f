// The executable's version resource on ELF systems: a note in a section of its
// own, holding NUL-separated name and value pairs. Compiled into the
// executable itself (not a library) so that the linker always keeps it.
#include <cstddef>
#include <cstdint>

#include "ZestVersion.h"
#include "linux/ElfVersionResource.h"

namespace {

#define ZEST_VERSION_NOTE_DESC "FileVersion\0" ZEST_FILE_VERSION

constexpr size_t Align4(size_t n) { return (n + 3) / 4 * 4; }

// An ELF note: the header's three words, then the owner name and the
// descriptor, each padded to four bytes.
struct TVersionNote {
    uint32_t NameSize;
    uint32_t DescSize;
    uint32_t Type;
    char Name[Align4(sizeof(zest::ZestVersionNoteName))];
    char Desc[Align4(sizeof(ZEST_VERSION_NOTE_DESC))];
};

constexpr TVersionNote MakeVersionNote() {
    TVersionNote note{};
    note.NameSize = sizeof(zest::ZestVersionNoteName);
    note.DescSize = sizeof(ZEST_VERSION_NOTE_DESC);
    note.Type = zest::ZestVersionNoteType;
    for (size_t i = 0; i < sizeof(zest::ZestVersionNoteName); ++i)
        note.Name[i] = zest::ZestVersionNoteName[i];
    for (size_t i = 0; i < sizeof(ZEST_VERSION_NOTE_DESC); ++i)
        note.Desc[i] = ZEST_VERSION_NOTE_DESC[i];
    return note;
}

}  // namespace

extern "C" {
__attribute__((section(".note.zestwatch.version"), used,
               aligned(4))) constinit const TVersionNote ZestVersionNote = MakeVersionNote();
}
