// Reads the version resource that the build stamps into an ELF executable.
#pragma once

#include <filesystem>
#include <string>

#include "ports/System.h"

namespace zest {

// The note's owner name and type, as the build writes them.
constexpr char ZestVersionNoteName[] = "Zestwatch";
constexpr uint32_t ZestVersionNoteType = 1;

class ElfVersionResource : public IVersionResource {
public:
    // `executable`: the file to read; by default the running executable.
    explicit ElfVersionResource(std::filesystem::path executable = "/proc/self/exe");
    // Reads the file afresh on every call. Throws std::runtime_error when the
    // file cannot be read or is not an ELF file; an absent entry gives "".
    std::string ReadString(const std::string& name) override;

private:
    std::filesystem::path FExecutable;
};

}  // namespace zest
