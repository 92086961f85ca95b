// TemporaryFile: a new, uniquely named file in the system's temporary folder that is deleted when
// the object goes, whatever happened in between.
#pragma once

#include <string>

namespace zep {

class TemporaryFile {
  public:
    // Creates the file with the given name prefix (up to three characters). Valid() tells whether
    // that worked.
    explicit TemporaryFile(const char* prefix);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    bool Valid() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
};

}  // namespace zep
