// Where tests find the real-world movies of the shared folder and the build folder's fixture cache.
#pragma once

#include <cstdlib>
#include <string>

namespace zep::test {

// The shared folder beside the checkout (ZEP_SHARED_DIR, set by CTest), or "" when unknown.
inline std::string SharedDir() {
    const char* dir = std::getenv("ZEP_SHARED_DIR");
    return dir ? dir : "";
}

// The path of a real-world movie in the shared folder, for example RealMovie("rw01_...mp4").
inline std::string RealMovie(const std::string& name) {
    return SharedDir() + "/media/real/" + name;
}

// The path of a movie of today's phones and cameras in the shared folder ("td12_...mp4").
inline std::string TodayMovie(const std::string& name) {
    return SharedDir() + "/media/today/" + name;
}

// The build folder (ZEP_BUILD_DIR, set by CTest), where fixtures made at test time are cached.
inline std::string BuildDir() {
    const char* dir = std::getenv("ZEP_BUILD_DIR");
    return dir ? dir : ".";
}

}  // namespace zep::test
