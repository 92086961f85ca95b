// MovieHost: one movie opened through IQuickTimeFile, as any host opens it. The object comes from
// COM: on Windows by its ProgID from the registered ZepQuickTimeFile.dll, on Linux by its class
// identifier from libZepQuickTimeFile.so beside the program. Failures carry the component's error
// text.
#pragma once

#include <string>

#include "component/quicktime_file_interface.h"
#include "platform/bstr.h"
#include "platform/com_ptr.h"

namespace zep::tool {

// The Boolean parameters "--as-shown" sets to True before opening: pictures turned as the track
// matrix says, movies of sound alone opened for their sound, and the tracks read on the movie's
// timeline as their edit lists lay them out.
inline constexpr const char* kAsShownParams[] = {"AutoRotate", "SoundOnly", "ApplyEditLists"};

class MovieHost {
  public:
    // Creates the object and opens fileName (in the encoding of the command line); asShown sets
    // the additional parameters that read a movie as players show it first (kAsShownParams).
    // False with Error() set when either fails.
    bool Open(const std::string& fileName, bool asShown = false);
    // Creates an object with nothing open, to write a movie with. False with Error() set when it
    // cannot be created.
    bool Create();
    // True for a success; otherwise false with Error() set from the component's error object.
    bool Check(HRESULT hr) { return SUCCEEDED(hr) || Fail("the call", hr); }
    // A command-line argument (in the system's ANSI code page) as a BSTR; null for "".
    static Bstr Text(const std::string& text);

    IQuickTimeFile* File() const { return file_.Get(); }
    // The component's error text of the last failure (or its HRESULT when it gave none).
    const std::string& Error() const { return error_; }

  private:
    bool Fail(const char* what, HRESULT hr);

    ComPtr<IQuickTimeFile> file_;
    std::string error_;
};

}  // namespace zep::tool
