// The settings file's and folders' operations on the wide file API.
#pragma once

#include <optional>
#include <string>

#include "ports/System.h"

namespace zest::win {

class TWinFileSystem : public IFileSystem {
public:
    bool DirectoryExists(const TPath& path) const override;
    void CreateDirectory(const TPath& path) override;
    bool FileExists(const TPath& path) const override;
    // A folder is not a file; a file with the read-only attribute is kept
    // as its owner made it.
    TFileInfo Examine(const TPath& path) const override;
    std::string ReadFile(const TPath& path) const override;
    // Temporary file beside the target ("<name>.<process id>.tmp"), written
    // through and flushed, then moved over the target with MoveFileExW
    // (replace, write-through). Left-overs of that name, untouched for 30 s,
    // are removed first.
    void WriteFileAtomic(const TPath& path, const std::string& data) override;
    // WriteFileAtomic that reads the file again right before the move; no
    // file is expected with a move that does not replace.
    bool WriteFileIfUnchanged(const TPath& path, const std::string& data,
                              const std::optional<std::string>& expected) override;
    // MoveFileExW without MOVEFILE_REPLACE_EXISTING.
    bool RenameIfFree(const TPath& path, const TPath& newPath) override;
    void DeleteFile(const TPath& path) override;

private:
    bool Replace(const TPath& path, const std::string& data,
                 const std::optional<std::string>* expected);
};

}  // namespace zest::win
