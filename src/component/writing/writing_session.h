// WritingSession: one movie being written. It owns the movie writer with its video and sound
// tracks, the video encoder, the counters of the frame-rate conversion (host pictures received,
// frames queued for the track) and the store of pictures brought to the track's size. Finish
// codes what the audio encoder still holds and writes the movie header; ending the session (its
// destructor) finishes a movie that was not finished, so that a host that releases the object
// without CloseFile keeps its movie. The sound track's edit skips the priming the encoder reports
// and lasts exactly the samples the host gave.
#pragma once

#include <cstdint>
#include <memory>

#include "codec_components.h"
#include "coding/video_encoder.h"
#include "container/movie_writer.h"
#include "owned_frame.h"

namespace zep {

class WritingSession {
  public:
    // audioCodec codes the sound at rate and channels; it must outlive the session.
    WritingSession(codecs::AudioCodecComponent* audioCodec, LONG rate, LONG channels)
        : audioCodec_(audioCodec), audioRate_(rate), audioChannels_(channels) {}
    WritingSession(const WritingSession&) = delete;
    WritingSession& operator=(const WritingSession&) = delete;
    ~WritingSession() { Finish(); }

    // Every call answers as the component's members do: S_OK, or a failed HRESULT with the
    // component's error object raised.

    // Codes what the audio encoder still holds, adds it, and finishes the movie (once). S_OK, or
    // "File access error." when those writes or the header could not be written.
    HRESULT Finish();

    // Adds one write of the host's samples to the sound track, defining the track's format from
    // the first coded audio. S_OK; "Invalid operation." when coding failed; "File access error."
    // when the file could not be written.
    HRESULT WriteSamples(const std::int16_t* samples, std::size_t count);

    // Encodes picture (the track's size, bottom-up) once for each output frame it stands for and
    // adds each coded frame as one sample of the video track. S_OK (a picture the encoder cannot
    // code is left out); "File access error." when the file could not be written.
    HRESULT WritePicture(const std::uint8_t* picture, std::uint32_t size, std::int64_t copies);

    MovieWriter writer;
    int videoTrack = -1;
    int audioTrack = -1;
    std::unique_ptr<VideoEncoder> encoder;
    // The video track's format, the one owner of the writing format while the movie is written:
    // the component's choice at CreateFile, at the picture size the encoder reports, with the
    // extension the encoder's first frame gives.
    VideoFormat format;

    std::uint64_t hostFrames = 0;    // pictures received from the host
    std::uint64_t queuedFrames = 0;  // output frames the conversion gave the track
    OwnedFrame resized;              // a picture brought to the track's size

  private:
    // These two answer the movie writer's HRESULT, not raised: the calls above raise it.
    HRESULT AddCoded(const std::uint8_t* bytes, std::size_t size, const WaveFormat& format);
    // Before the first frame is added, the track's description takes the extension the encoder
    // gives for it (its own configuration, from the headers in front of that frame).
    HRESULT Describe(const EncodedFrame& frame);

    codecs::AudioCodecComponent* audioCodec_;
    LONG audioRate_;
    LONG audioChannels_;
    std::uint64_t hostSamples_ = 0;  // sample frames the host gave, at audioRate_
    std::uint32_t codedRate_ = 0;    // the sound track's rate
    bool audioFormatDefined_ = false;
    bool videoDescribed_ = false;
    bool finished_ = false;
};

}  // namespace zep
