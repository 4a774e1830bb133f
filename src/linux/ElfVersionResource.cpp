/*
 * Looks up a string by name in a table kept in a note section of a 64-bit ELF file. ReadString
 * checks the identification bytes, goes through the section headers, loads each note section it
 * meets and walks its notes until owner and type match. TFileReader checks every range against the
 * available bytes, and a range that does not fit throws through Fail. The first matching note
 * decides the result.
 */
#include "linux/ElfVersionResource.h"

#include <elf.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace zest {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("Cannot read the version resource of \"" + file.string() +
                             "\": " + why + ".");
}

// Reads parts of a file by offset, checking each against the file's size.
class TFileReader {
public:
    explicit TFileReader(const std::filesystem::path& file)
        : FFile(file), FIn(file, std::ios::binary) {
        if (!FIn) Fail(FFile, std::strerror(errno));
        FIn.seekg(0, std::ios::end);
        const std::streamoff size = FIn.tellg();
        if (size < 0) Fail(FFile, "cannot find its size");
        FSize = static_cast<uint64_t>(size);
    }

    uint64_t Size() const { return FSize; }

    // `size` bytes from `offset`; fails with `why` when the file ends earlier.
    std::vector<char> Read(uint64_t offset, uint64_t size, const char* why) {
        // Written as a subtraction because offset + size could wrap around; the first test keeps
        // the subtraction from going below zero. It also limits the allocation below to the file's
        // size.
        if (offset > FSize || FSize - offset < size) Fail(FFile, why);
        std::vector<char> data(size);
        FIn.seekg(static_cast<std::streamoff>(offset));
        FIn.read(data.data(), static_cast<std::streamsize>(size));
        if (!FIn) Fail(FFile, why);
        return data;
    }

    template <typename T>
    T Read(uint64_t offset, const char* why) {
        return At<T>(Read(offset, sizeof(T), why), 0, why);
    }

    template <typename T>
    T At(const std::vector<char>& data, uint64_t offset, const char* why) const {
        if (offset > data.size() || data.size() - offset < sizeof(T)) Fail(FFile, why);
        T value;
        // Copied instead of cast, since the offset may not be aligned for T.
        std::memcpy(&value, data.data() + offset, sizeof(T));
        return value;
    }

private:
    // A reference, so the path must outlive the reader.
    const std::filesystem::path& FFile;
    std::ifstream FIn;
    uint64_t FSize = 0;
};

// Rounds up to a multiple of 4: 8 stays 8, 10 becomes 12.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

ElfVersionResource::ElfVersionResource(std::filesystem::path executable)
    : FExecutable(std::move(executable)) {}

std::string ElfVersionResource::ReadString(const std::string& name) {
    // Only the headers and the note sections are read, not the whole file.
    TFileReader file(FExecutable);
    const std::vector<char> ident = file.Read(0, EI_NIDENT, "not an ELF file");
    if (std::memcmp(ident.data(), ELFMAG, SELFMAG) != 0) Fail(FExecutable, "not an ELF file");
    // Checked before the header is read, because the 32-bit header has a different layout.
    if (ident[EI_CLASS] != ELFCLASS64) Fail(FExecutable, "not a 64-bit ELF file");

    const auto header = file.Read<Elf64_Ehdr>(0, "truncated file");
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = file.Read<Elf64_Shdr>(
            header.e_shoff + uint64_t{i} * header.e_shentsize, "truncated file");
        if (section.sh_type != SHT_NOTE) continue;
        const std::vector<char> data =
            file.Read(section.sh_offset, section.sh_size, "truncated note");
        uint64_t offset = 0;
        // Fewer bytes left than a note header end the walk without an error.
        while (offset + sizeof(Elf64_Nhdr) <= data.size()) {
            const auto note = file.At<Elf64_Nhdr>(data, offset, "truncated note");
            const uint64_t nameAt = offset + sizeof(Elf64_Nhdr);
            const uint64_t descAt = nameAt + Align4(note.n_namesz);
            // The sums are 64-bit, so the 32-bit sizes cannot wrap them. At offset 0, a name of 10
            // bytes and a description of 30 give nameAt 12, descAt 24 and next 56.
            const uint64_t next = descAt + Align4(note.n_descsz);
            if (next > data.size()) Fail(FExecutable, "truncated note");
            // n_namesz counts the terminating NUL, which is dropped for the comparison; the test
            // for 0 avoids an underflow.
            const std::string owner(data.data() + nameAt, note.n_namesz ? note.n_namesz - 1 : 0);
            if (owner == ZestVersionNoteName && note.n_type == ZestVersionNoteType) {
                // NUL-separated name, value, name, value...
                const char* p = data.data() + descAt;
                const char* const stop = p + note.n_descsz;
                while (p < stop) {
                    // strnlen stops at the end of the description, so text without a final NUL is
                    // not read past it.
                    const std::string key(p, strnlen(p, stop - p));
                    p += key.size() + 1;
                    // A last name without a value is ignored.
                    if (p >= stop) break;
                    const std::string value(p, strnlen(p, stop - p));
                    p += value.size() + 1;
                    if (key == name) return value;
                }
                // Later notes are not searched once the matching one lacks the name.
                return {};
            }
            offset = next;
        }
    }
    return {};
}

}  // namespace zest
