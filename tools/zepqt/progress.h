// A progress line on standard error for work that takes more than a second; nothing for quick work.
#pragma once

#include <chrono>
#include <string>

namespace zep::tool {

class Progress {
  public:
    explicit Progress(std::string what)
        : what_(std::move(what)), start_(std::chrono::steady_clock::now()) {}
    ~Progress() { Finish(); }
    // Reports done of total (total 0: unknown), at most a few times a second.
    void Update(long long done, long long total);
    // Ends the line when one was shown.
    void Finish();

  private:
    std::string what_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

}  // namespace zep::tool
