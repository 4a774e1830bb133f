// A stand-in file system until LinuxFileSystem is wired in: plain std::filesystem
// and streams, with the atomic write done as a rename of a temporary file.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "ports/System.h"

namespace zest {

// Answers file queries, reads, writes and deletions straight from std::filesystem and binary
// streams, keeping no state between calls. Queries, directory creation and deletion swallow their
// errors, so a caller sees false or nothing at all, while reading and writing throw
// std::runtime_error with the path. A write that fails leaves whatever stood at the real path as
// it was.
class TempFileSystem : public IFileSystem {
public:
    bool DirectoryExists(const std::filesystem::path& path) const override {
        std::error_code error;
        return std::filesystem::is_directory(path, error);
    }
    void CreateDirectory(const std::filesystem::path& path) override {
        std::error_code error;
        std::filesystem::create_directory(path, error);
    }
    bool FileExists(const std::filesystem::path& path) const override {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    }
    std::string ReadFile(const std::filesystem::path& path) const override {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("Cannot read the file \"" + path.string() + "\".");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFileAtomic(const std::filesystem::path& path, const std::string& data) override {
        // The temporary is a sibling of the target, so the rename stays in one directory: a.ini is
        // written as a.ini.tmp.
        const std::filesystem::path temporary = path.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << data;
            out.flush();
            // Buffered data may fail only at the flush, so the test comes after it; it also
            // catches a failed open.
            if (!out) {
                std::error_code error;
                std::filesystem::remove(temporary, error);
                throw std::runtime_error("Cannot write the file \"" + path.string() + "\".");
            }
        }
        std::error_code error;
        // The inner scope has closed the stream by now, so the renamed file is complete.
        std::filesystem::rename(temporary, path, error);
        if (error) {
            std::filesystem::remove(temporary, error);
            throw std::runtime_error("Cannot write the file \"" + path.string() + "\".");
        }
    }
    void DeleteFile(const std::filesystem::path& path) override {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
};

}  // namespace zest
