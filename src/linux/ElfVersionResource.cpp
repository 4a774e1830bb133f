#include "linux/ElfVersionResource.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zest {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("Cannot read the version resource of \"" + file.string() +
                             "\": " + why + ".");
}

template <typename T>
T At(const std::vector<char>& data, uint64_t offset, const std::filesystem::path& file) {
    if (offset > data.size() || data.size() - offset < sizeof(T)) Fail(file, "truncated file");
    T value;
    std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

ElfVersionResource::ElfVersionResource(std::filesystem::path executable)
    : FExecutable(std::move(executable)) {}

std::string ElfVersionResource::ReadString(const std::string& name) {
    std::ifstream in(FExecutable, std::ios::binary);
    if (!in) Fail(FExecutable, std::strerror(errno));
    const std::vector<char> data{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0)
        Fail(FExecutable, "not an ELF file");
    if (data[EI_CLASS] != ELFCLASS64) Fail(FExecutable, "not a 64-bit ELF file");

    const auto header = At<Elf64_Ehdr>(data, 0, FExecutable);
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section =
            At<Elf64_Shdr>(data, header.e_shoff + uint64_t{i} * header.e_shentsize, FExecutable);
        if (section.sh_type != SHT_NOTE) continue;
        uint64_t offset = section.sh_offset;
        const uint64_t end = section.sh_offset + section.sh_size;
        if (end > data.size() || end < offset) Fail(FExecutable, "truncated note");
        while (offset + sizeof(Elf64_Nhdr) <= end) {
            const auto note = At<Elf64_Nhdr>(data, offset, FExecutable);
            const uint64_t nameAt = offset + sizeof(Elf64_Nhdr);
            const uint64_t descAt = nameAt + Align4(note.n_namesz);
            const uint64_t next = descAt + Align4(note.n_descsz);
            if (next > end) Fail(FExecutable, "truncated note");
            const std::string owner(data.data() + nameAt, note.n_namesz ? note.n_namesz - 1 : 0);
            if (owner == ZestVersionNoteName && note.n_type == ZestVersionNoteType) {
                // NUL-separated name, value, name, value...
                const char* p = data.data() + descAt;
                const char* const stop = p + note.n_descsz;
                while (p < stop) {
                    const std::string key(p, strnlen(p, stop - p));
                    p += key.size() + 1;
                    if (p >= stop) break;
                    const std::string value(p, strnlen(p, stop - p));
                    p += value.size() + 1;
                    if (key == name) return value;
                }
                return {};
            }
            offset = next;
        }
    }
    return {};
}

}  // namespace zest
