// Reading a command's options ("--name value" and flags) with clear messages for what is wrong.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zep::tool {

class Options {
  public:
    // Splits args into options and positional arguments. withValue names the options that take a
    // value, flags those that do not; anything else starting with "--" is an error, as is a missing
    // value. "--" ends the options.
    Options(const std::vector<std::string>& args, const std::set<std::string>& withValue,
            const std::set<std::string>& flags);

    // The first error met, empty when none.
    const std::string& Error() const { return error_; }
    const std::vector<std::string>& Positional() const { return positional_; }
    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::string Text(const std::string& name) const;

    // A whole number in [min, max]; nullopt (and Error() set) when the option's value is not one.
    // Absent options give fallback.
    std::optional<long long> Integer(const std::string& name, long long fallback, long long min,
                                     long long max);
    // A finite number above 0.
    std::optional<double> Positive(const std::string& name, double fallback);
    // WIDTHxHEIGHT, each 1..16384.
    bool Size(const std::string& name, long& width, long& height);

  private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
    std::string error_;
};

}  // namespace zep::tool
