// The COM interfaces of the four codec components (MPEG-4 video, audio coding, MP3 and AAC encoder
// set-up) and of the audio clock, with their fixed class and interface identifiers. The client code
// of the movie component and the codec-components module both use these declarations; the type
// library compiled from codec_components.idl describes the same vtables (a Windows test checks that
// every slot agrees).
//
// Conventions of every method:
// - It returns an HRESULT. A failure sets the thread's error object (IErrorInfo) with the
//   interface identifier of the object that failed and a readable description; every object
//   answers ISupportErrorInfo for its interface.
// - Byte arrays are SAFEARRAYs of VT_UI1. An [in] array stays the caller's. An [out] array is
//   created by the component and destroyed by the caller with SafeArrayDestroy; on failure it is
//   null.
// - The objects are free-threaded ("Both"): each serialises the calls made on it.
#pragma once

#include "platform/win32.h"

namespace zep::codecs {

// {92A3401B-71E6-4C64-A88C-A8665C9E0076}: the type library "ZepCodecComponents", version 1.0.
inline constexpr GUID LIBID_ZepCodecComponents = {
    0x92a3401b, 0x71e6, 0x4c64, {0xa8, 0x8c, 0xa8, 0x66, 0x5c, 0x9e, 0x00, 0x76}};

inline constexpr IID IID_VideoCodecComponent = {
    0x8636f5e1, 0x2cf7, 0x4e20, {0x80, 0x57, 0x52, 0x1d, 0x31, 0xca, 0x57, 0xb2}};
inline constexpr IID IID_AudioCodecComponent = {
    0x580f28c2, 0x54fd, 0x428e, {0x9f, 0x29, 0x16, 0xcd, 0x8a, 0x6b, 0xcb, 0x17}};
inline constexpr IID IID_Mp3EncoderComponent = {
    0xe4e2ba36, 0x47b6, 0x4cd0, {0xba, 0x65, 0xe9, 0xe0, 0x9a, 0xae, 0x8a, 0xf4}};
inline constexpr IID IID_AacEncoderComponent = {
    0x0a0b8c9e, 0x2100, 0x452c, {0x91, 0x91, 0xe8, 0x04, 0xe0, 0x67, 0xbf, 0xe5}};
inline constexpr IID IID_AudioClock = {
    0xecc88b50, 0xc299, 0x4625, {0x99, 0x82, 0x79, 0x1c, 0x21, 0x9b, 0x40, 0xae}};
inline constexpr IID IID_AudioEncoderDelay = {
    0x2ab327ba, 0xfe35, 0x4223, {0x88, 0x78, 0x0b, 0x42, 0xa0, 0xb2, 0x7b, 0x62}};

inline constexpr IID IID_VideoPictureCopy = {
    0x6049585c, 0xcdd3, 0x464d, {0x81, 0x90, 0xa3, 0x7a, 0x6f, 0xd4, 0xbe, 0xb4}};

inline constexpr CLSID CLSID_VideoCodecComponent = {
    0x61a9ec7b, 0x5344, 0x4349, {0xa4, 0xbe, 0x1c, 0x46, 0xdd, 0x9f, 0x02, 0x1d}};
inline constexpr CLSID CLSID_AudioCodecComponent = {
    0x993aa8f9, 0x371c, 0x422e, {0x86, 0x0f, 0x78, 0x25, 0xbc, 0xca, 0x9e, 0x99}};
inline constexpr CLSID CLSID_Mp3EncoderComponent = {
    0x8fb754a2, 0x4d57, 0x4809, {0x90, 0xed, 0x18, 0xa6, 0xe9, 0xe8, 0x9b, 0x52}};
inline constexpr CLSID CLSID_AacEncoderComponent = {
    0x03db739e, 0x8726, 0x4b48, {0xaa, 0x8e, 0x6b, 0xfc, 0x2e, 0x21, 0x4e, 0x44}};

// Coding numbers of AudioCodecComponent::SelectCoding.
inline constexpr LONG kCodingMp3 =
    2;  // MPEG-1/2 layer 3 (LAME), settings of the attached MP3 encoder
inline constexpr LONG kCodingAmrFormat =
    16;  // AMR narrowband at 12.2 kbit/s (8000 Hz mono, input converted)
inline constexpr LONG kCodingPcm =
    20;  // signed 16-bit PCM at the SetPcmFormat format (reading and writing)
inline constexpr LONG kCodingAac =
    22;  // AAC low complexity in ADTS frames, settings of the attached AAC encoder
inline constexpr LONG kCodingAmr = 23;  // AMR narrowband at the SetAmrFormat mode

// Values of the video parameter "FrameType" after a frame was coded.
inline constexpr LONG kFrameTypeNone = 0;  // nothing coded yet, or the last frame gave no picture
inline constexpr LONG kFrameTypeKey = 1;   // intra-coded (key) frame
inline constexpr LONG kFrameTypePredicted = 2;
inline constexpr LONG kFrameTypeBidirectional = 3;

// MPEG-4 Part 2 video: decoding to and encoding from 32-bit pictures.
//
// A picture is a three-dimensional SAFEARRAY of VT_UI1 with the dimensions 4 x width x height:
// each pixel is blue, green, red and a fourth byte (255 in decoded pictures, ignored when
// encoding); rows are width x 4 bytes, the bottom row of the picture first.
//
// Named integer parameters (names compared without regard to case; an unknown name is an error):
//   "CodecType"        1 = the object is set up for encoding, 2 = for decoding. Start encoding
//                      refuses CodecType 2 and start decoding refuses 1 (0, the default, allows
//                      both).
//   "ProfileLevel"     0..255, the profile_and_level_indication written into the VOS header of
//                      encoded streams (default 244, Advanced Simple Profile level 4).
//   "MotionSearchType" 0..6, motion-estimation effort of the encoder: 0 none (zero vectors),
//                      1 small diamond with half-pel refinement, 2 and 3 finer sub-pel refinement
//                      and better comparisons, 4 rate-distortion aware macroblock decisions with
//                      four vectors per macroblock, 5 and 6 larger searches with trellis
//                      quantisation (default 4).
//   "EncoderQuant"     1..31, the fixed quantiser of every encoded frame (default 2).
//   "FrameType"        read-only: the kFrameType* value of the frame last encoded or decoded.
//   "PictureMatrix"    read-only: the YUV matrix the picture last decoded is converted with (or
//                      would be, with "DecodeOnly"), by its code in ITU-T H.273 (1 BT.709, 5 BT.470BG, 6 SMPTE 170M, 9 BT.2020,
//                      ...); -1 before any picture.
//   "PictureFullRange" read-only: 1 when that picture was read at full range, 0 otherwise.
//   "DecodeOnly"       0 or 1 (default 0). With 1, Decode decodes each frame as usual but gives
//                      an empty array instead of its picture (for frames decoded only on the way
//                      to a later one): "FrameType" tells whether a picture came, Width and Height
//                      its size.
struct VideoCodecComponent : IUnknown {
    // Opens an encoder with the width, height and frame rate set so far and the current parameters.
    // The stream has no B-frames; a key frame comes at least once per second of the frame rate.
    virtual HRESULT STDMETHODCALLTYPE StartEncoding() = 0;
    // Encodes one picture (a picture array as above; one of another size is scaled to the stream's
    // size) into one compressed frame: a raw VOP, preceded by the VOS, VO and VOL headers when it
    // is a key frame. "FrameType" then tells the frame's type.
    virtual HRESULT STDMETHODCALLTYPE Encode(SAFEARRAY* picture, SAFEARRAY** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopEncoding() = 0;
    // Prepares a decoder. The first Decode call after it may carry the stream's decoder
    // configuration in front of the first frame: an "esds" atom as a sample description stores it
    // (possibly followed by other atoms), the body of such an atom, or bare VOS/VO/VOL headers.
    virtual HRESULT STDMETHODCALLTYPE StartDecoding() = 0;
    // Decodes one compressed frame into one picture at the decoded size (Width and Height report it
    // afterwards). Frames go in decode order and come out in the same order, each call giving the
    // picture of the frame it was handed, so a stream with B-frames loses and repeats nothing: its
    // pictures arrive in decode order (a B-frame after the reference frames it depends on). A frame
    // that does not decode gives an empty array (no elements) and S_OK; the next good frame decodes
    // again. A VOP marked "not coded" repeats the previous picture.
    virtual HRESULT STDMETHODCALLTYPE Decode(SAFEARRAY* frame, SAFEARRAY** picture) = 0;
    virtual HRESULT STDMETHODCALLTYPE StopDecoding() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) = 0;
    // Answers a VT_I4 variant.
    virtual HRESULT STDMETHODCALLTYPE GetParameter(BSTR name, VARIANT* value) = 0;
    // Frames per second of the stream to encode (above 0, at most 1000).
    virtual HRESULT STDMETHODCALLTYPE SetFrameRate(double framesPerSecond) = 0;
    // The picture size: set before start encoding (1..8192, even), read after coding a frame.
    virtual HRESULT STDMETHODCALLTYPE get_Width(LONG* width) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Width(LONG width) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Height(LONG* height) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Height(LONG height) = 0;

  protected:
    ~VideoCodecComponent() = default;
};

struct Mp3EncoderComponent;
struct AacEncoderComponent;
struct AudioClock;

// Audio coding between wave blocks. A wave block is a one-dimensional byte array: an 18-byte
// little-endian wave-format header (format tag u16, channels u16, samples per second u32, average
// bytes per second u32, block alignment u16, bits per sample u16, extra size u16), its extra bytes,
// then audio data. Convert takes one block and gives one.
//
// Reading (SelectCoding(kCodingPcm)): the input block holds any coding a movie's sound track can
// have, the header telling which (PCM, AAC with its configuration in the extra bytes, MP3, IMA
// ADPCM, AMR narrowband, a QuickTime four-character code in a 0x0FA1 header, or Windows ADPCM, GSM,
// A-law and u-law tags); every frame in it is decoded and the output is signed 16-bit interleaved
// PCM at the SetPcmFormat rate and channel count. Decoder and resampler state carry across blocks.
//
// Writing (SelectCoding(2, 16, 22, 23), or 20 for PCM): the input block holds 16-bit PCM; the
// output holds whole coded frames only, with a header describing the coding. An output of the
// header alone means that the input was kept for the next call. An input block without data
// finishes the stream: what is still buffered is coded (padded to whole frames) and delivered.
struct AudioCodecComponent : IUnknown {
    // Chooses the output coding (kCoding*), starts a new stream and resets the clock.
    virtual HRESULT STDMETHODCALLTYPE SelectCoding(LONG coding) = 0;
    // S_OK with the converted block; S_FALSE with a block holding only the output header when the
    // input coding cannot be decoded; a failure for a malformed block (shorter than its header).
    virtual HRESULT STDMETHODCALLTYPE Convert(SAFEARRAY* input, SAFEARRAY** output) = 0;
    // The PCM output format: rate 1..384000 Hz, 1..8 channels, bitsPerSample 16; reserved is 0.
    virtual HRESULT STDMETHODCALLTYPE SetPcmFormat(LONG sampleRate, LONG channels,
                                                   LONG bitsPerSample, LONG reserved) = 0;
    // Records the host's PCM format for coding 16 (rate, channels, version 1). The audio that is
    // coded is always the one each input block's header describes, converted to what the coding
    // needs.
    virtual HRESULT STDMETHODCALLTYPE SetFormat(LONG sampleRate, LONG channels, LONG version) = 0;
    // The MP3 encoder set-up used by coding 2 (null detaches it; without one the input's rate and
    // channels at 128 kbit/s are used). The settings are read when the stream starts.
    virtual HRESULT STDMETHODCALLTYPE AttachMp3Encoder(Mp3EncoderComponent* encoder) = 0;
    // The AAC encoder set-up used by coding 22, as AttachMp3Encoder.
    virtual HRESULT STDMETHODCALLTYPE AttachAacEncoder(AacEncoderComponent* encoder) = 0;
    // AMR narrowband for coding 23: sampleRate must be 8000, mode 0..7 (4.75 to 12.2 kbit/s).
    virtual HRESULT STDMETHODCALLTYPE SetAmrFormat(LONG sampleRate, LONG mode) = 0;
    // A new clock object over this component's stream; the caller releases it.
    virtual HRESULT STDMETHODCALLTYPE GetClock(AudioClock** clock) = 0;
    // The initialisation call made right after creation; accepts 1 (and 0).
    virtual HRESULT STDMETHODCALLTYPE Initialize(LONG value) = 0;

  protected:
    ~AudioCodecComponent() = default;
};

// The audio time of an AudioCodecComponent stream: milliseconds of audio delivered by Convert since
// the stream started (the coded frames' duration when writing, the decoded samples' when reading).
struct AudioClock : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTime(LONGLONG* milliseconds) = 0;

  protected:
    ~AudioClock() = default;
};

// The encoder delay of an AudioCodecComponent's writing stream, answered by QueryInterface on the
// component: the priming samples (per channel, at the coded rate) that decoding the coded stream
// gives before the first input sample. A movie's edit list skips them.
struct AudioEncoderDelay : IUnknown {
    // S_OK with the delay of the current stream's encoder (0 for PCM, coding 20); S_FALSE with 0
    // before the stream's first block was converted.
    virtual HRESULT STDMETHODCALLTYPE GetEncoderDelay(LONG* samples) = 0;

  protected:
    ~AudioEncoderDelay() = default;
};

// The picture of a VideoCodecComponent's last Decode copied into the caller's memory, answered by
// QueryInterface on the component. With "DecodeOnly" 1, Decode then hands over no array: a
// caller that reads every picture into memory of its own spares a picture array each frame (on
// Windows one allocation from the system and a cleared copy of the whole picture). In process
// only (it takes a plain pointer): not in the type library, never marshalled.
struct VideoPictureCopy : IUnknown {
    // Writes the last decoded picture (the component's Width x Height, 32-bit, the bottom row
    // first, as Decode hands it over) to the first Width x Height x 4 bytes of destination.
    // E_POINTER for a null destination, E_INVALIDARG when size is smaller than the picture,
    // E_UNEXPECTED when the last Decode gave no picture or decoding has not started.
    virtual HRESULT STDMETHODCALLTYPE CopyPicture(BYTE* destination, ULONG size) = 0;

  protected:
    ~VideoPictureCopy() = default;
};

// MP3 encoder set-up: rate (Hz), channels (1 or 2), bit rate (kbit/s), then the mode (0 constant
// bit rate, 1 average bit rate). Unsupported rates are resampled to the nearest MP3 rate and bit
// rates rounded to the nearest the rate allows when the stream starts.
struct Mp3EncoderComponent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSampleRate(LONG sampleRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannels(LONG channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitRate(LONG kbitPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMode(LONG mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSampleRate(LONG* sampleRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannels(LONG* channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBitRate(LONG* kbitPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMode(LONG* mode) = 0;

  protected:
    ~Mp3EncoderComponent() = default;
};

// AAC encoder set-up: rate (Hz), channels (1 to 8, in the wave-format order of their default
// layouts: mono, stereo, 3.0, 4.0, 5.0, 5.1, 6.1, 7.1), bit rate (kbit/s). Rates that AAC does not
// know are resampled to the nearest it does when the stream starts.
struct AacEncoderComponent : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSampleRate(LONG sampleRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannels(LONG channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBitRate(LONG kbitPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSampleRate(LONG* sampleRate) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannels(LONG* channels) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBitRate(LONG* kbitPerSecond) = 0;

  protected:
    ~AacEncoderComponent() = default;
};

}  // namespace zep::codecs
