#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// Opens files in the user's default application for their type.
class EditorLauncher {
  public:
    virtual ~EditorLauncher() = default;
    // The name of the application that would open a file of contentType (text files'
    // application when the type has none); absent when there is none.
    virtual std::optional<std::string> editorFor(const std::string& contentType) const = 0;
    // Starts that application on the file; false when it could not be started.
    virtual bool open(const std::filesystem::path& file, const std::string& contentType) const = 0;
};

// The default applications that GIO knows from the desktop's MIME associations.
class GioEditorLauncher : public EditorLauncher {
  public:
    std::optional<std::string> editorFor(const std::string& contentType) const override;
    bool open(const std::filesystem::path& file, const std::string& contentType) const override;
};

}  // namespace quorvel
