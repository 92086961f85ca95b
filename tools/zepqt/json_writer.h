// JsonWriter: builds one flat JSON object, member by member, with strings escaped as JSON requires
// (so names and codec names from a file can never break the object).
#pragma once

#include <string>
#include <vector>

namespace zep::tool {

class JsonWriter {
  public:
    void Integer(const std::string& key, long long value);
    void Real(const std::string& key, double value);  // non-finite values are written as null
    void Boolean(const std::string& key, bool value);
    void Text(const std::string& key, const std::string& utf8);
    void IntegerList(const std::string& key, const std::vector<long>& values);
    // The object, on one line, followed by a newline.
    std::string Finish() const;

    static std::string Quote(const std::string& utf8);

  private:
    void Member(const std::string& key, const std::string& value);
    std::string body_;
};

}  // namespace zep::tool
