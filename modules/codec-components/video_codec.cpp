// VideoCodecComponent: MPEG-4 Part 2 decoding and encoding of 32-bit bottom-up pictures.
#include <string>

#include "byte_arrays.h"
#include "codec_components.h"
#include "com_object.h"
#include "component_classes.h"
#include "mpeg4_decoder.h"
#include "mpeg4_encoder.h"
#include "named_parameter.h"
#include "picture_converter.h"

namespace zep::codecs {
namespace {

constexpr LONG kCodecTypeEncode = 1;
constexpr LONG kCodecTypeDecode = 2;

// Holds one encoder and one decoder behind a COM object, with settings and picture size shared by
// both directions. Encoding runs StartEncoding, Encode, StopEncoding; decoding runs StartDecoding,
// Decode, StopDecoding, with CopyPicture as a second way to fetch the picture Decode last
// produced. Bodies run inside CallGuard, and the code after each Fail relies on Fail not
// returning.
class VideoCodec final : public ComObject<VideoCodecComponent>, public VideoPictureCopy {
  public:
    VideoCodec() : ComObject(IID_VideoCodecComponent, "Zep.VideoCodecComponent") {}

    // IUnknown of both interfaces: one object, one reference count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        // The cast moves the pointer to the second base, whose vtable differs from the first
        // one's. A null object skips this branch and is left to the base class.
        if (object && IsEqualIID(riid, IID_VideoPictureCopy)) {
            *object = static_cast<VideoPictureCopy*>(this);
            AddRef();
            return S_OK;
        }
        return ComObject::QueryInterface(riid, object);
    }
    // Both bases declare AddRef and Release, so these overrides send calls made through either
    // interface to the one count in ComObject.
    ULONG STDMETHODCALLTYPE AddRef() override { return ComObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ComObject::Release(); }

    // Converts the decoder's own frame straight into the caller's memory, without a SAFEARRAY in
    // between. It needs a Decode that gave a picture since the last StartDecoding, and can be
    // repeated until the next Decode, StartDecoding or StopDecoding clears last_.
    HRESULT STDMETHODCALLTYPE CopyPicture(BYTE* destination, ULONG size) override {
        return CallGuard([&] {
            if (!destination) Fail(E_POINTER, "The destination pointer is null.");
            if (!decoding_ || !last_)
                Fail(E_UNEXPECTED, "The last frame decoded gave no picture to copy.");
            // Widened before multiplying so the product is not computed in int. A 720 x 576
            // picture needs 720 * 576 * 4 = 1658880 bytes; a larger buffer is accepted and a
            // smaller one refused before anything is written.
            const unsigned long long bytes =
                static_cast<unsigned long long>(last_->width) * last_->height * 4;
            if (size < bytes)
                Fail(E_INVALIDARG, "The destination holds " + std::to_string(size) +
                                       " bytes, fewer than the picture's " + std::to_string(bytes) +
                                       ".");
            if (!converter_.ToBottomUpBgra(last_, destination))
                Fail(E_FAIL, "The picture cannot be converted.");
            return S_OK;
        });
    }

    // Takes a snapshot of the settings: size, frame rate, motion search and profile level changed
    // later reach the encoder only at the next StartEncoding. A codecType_ of 0 (never set)
    // passes, since only the decoding value is refused.
    HRESULT STDMETHODCALLTYPE StartEncoding() override {
        return CallGuard([&] {
            if (codecType_ == kCodecTypeDecode)
                Fail(E_UNEXPECTED,
                     "\"CodecType\" is 2 (decoding): set it to 1 before start encoding.");
            Mpeg4EncoderSettings settings;
            settings.width = width_;
            settings.height = height_;
            settings.frameRate = frameRate_;
            settings.quantiser = quantiser_;
            settings.motionSearch = motionSearch_;
            settings.profileLevel = profileLevel_;
            encoder_.Start(settings);
            frameType_ = kFrameTypeNone;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE Encode(SAFEARRAY* picture, SAFEARRAY** frame) override {
        // Cleared before any check, so that a failed call leaves the caller a null array and not a
        // stale pointer.
        if (frame) *frame = nullptr;
        return CallGuard([&] {
            if (!frame) Fail(E_POINTER, "The output pointer is null.");
            if (!encoder_.Started())
                Fail(E_UNEXPECTED, "Start encoding must be called before encode.");
            int width = 0, height = 0;
            PictureArraySize(picture, width, height);
            ByteArrayView pixels(picture, "picture");
            // The converter reads whole rows by width and height, so an array of another length
            // would be read past its end. The source size comes from the array itself and may
            // differ from width_ and height_.
            if (pixels.size() != static_cast<std::size_t>(width) * height * 4)
                Fail(E_INVALIDARG, "The picture array does not hold width x height x 4 bytes.");
            bool key = false;
            // The quantiser is handed over with each picture, so an "EncoderQuant" set between two
            // Encode calls applies from the next one, without a restart.
            std::vector<std::uint8_t> bytes =
                encoder_.Encode(pixels.data(), width, height, quantiser_, key);
            // Replaces the kFrameTypeNone of StartEncoding; callers read it through the
            // "FrameType" parameter after the call.
            frameType_ = key ? kFrameTypeKey : kFrameTypePredicted;
            *frame = MakeByteVector(bytes.data(), bytes.size()).Detach();
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE StopEncoding() override {
        return CallGuard([&] {
            encoder_.Stop();
            return S_OK;
        });
    }

    // decoding_ chooses the path: the first start, or one after StopDecoding, resets the decoder,
    // while a start during decoding only restarts it.
    HRESULT STDMETHODCALLTYPE StartDecoding() override {
        return CallGuard([&] {
            if (codecType_ == kCodecTypeEncode)
                Fail(E_UNEXPECTED,
                     "\"CodecType\" is 1 (encoding): set it to 2 before start decoding.");
            // Started again while decoding (a seek): the decoder is kept for the same stream.
            if (decoding_) {
                decoder_.Restart();
            } else {
                decoder_.Reset();
            }
            // last_ points at a frame owned by the decoder, so it must not outlive a restart or
            // reset; CopyPicture then fails until a new picture is decoded.
            last_ = nullptr;
            decoding_ = true;
            frameType_ = kFrameTypeNone;
            return S_OK;
        });
    }

    // Gives one of three results, each with S_OK: a converted picture, an empty array for a
    // picture left unconverted under "DecodeOnly", or an empty array with kFrameTypeNone when
    // there is no picture to give. Callers tell the last two apart by "FrameType".
    HRESULT STDMETHODCALLTYPE Decode(SAFEARRAY* frame, SAFEARRAY** picture) override {
        if (picture) *picture = nullptr;
        return CallGuard([&] {
            if (!picture) Fail(E_POINTER, "The output pointer is null.");
            if (!decoding_) Fail(E_UNEXPECTED, "Start decoding must be called before decode.");
            ByteArrayView bytes(frame, "frame");
            // Dropped before the decoder runs, so that if decoding fails by an exception
            // CopyPicture cannot reach a frame the decoder may have reused.
            last_ = nullptr;
            const AVFrame* decoded = decoder_.Decode(bytes.data(), bytes.size());
            last_ = decoded;
            frameType_ = decoder_.LastFrameType();
            // Kept from the previous picture when this call gives none, so "PictureMatrix" and
            // "PictureFullRange" describe the last picture that was decoded.
            if (decoded) colours_ = ColoursOf(decoded);
            SafeArrayPtr out;
            // last_ is already set here, so CopyPicture can convert this picture later, and the
            // size is published first so that the caller can work out how large a buffer it needs.
            if (decoded && decodeOnly_) {
                // Decoded and not converted: an empty array, the frame type telling of the picture.
                width_ = decoded->width;
                height_ = decoded->height;
                out = SafeArrayPtr(SafeArrayCreateVector(VT_UI1, 0, 0));
                if (!out) throw std::bad_alloc();
                *picture = out.Detach();
                return S_OK;
            }
            if (decoded) {
                out = MakePictureArray(decoded->width, decoded->height);
                SafeArrayData access(out.Get());
                if (!access.Get() ||
                    !converter_.ToBottomUpBgra(decoded, access.As<std::uint8_t>())) {
                    out.Reset();
                } else {
                    width_ = decoded->width;
                    height_ = decoded->height;
                }
            }
            // Reached when the decoder gave no picture or the picture could not be converted. The
            // frame type taken from the decoder is overwritten, and width_ and height_ keep their
            // earlier values.
            if (!out) {
                frameType_ = kFrameTypeNone;
                out = SafeArrayPtr(SafeArrayCreateVector(VT_UI1, 0, 0));
                if (!out) throw std::bad_alloc();
            }
            *picture = out.Detach();
            return S_OK;
        });
    }

    // Clearing decoding_ makes the next StartDecoding a full reset, as for a new stream. Calling
    // it when nothing is being decoded does no more than reset the decoder again.
    HRESULT STDMETHODCALLTYPE StopDecoding() override {
        return CallGuard([&] {
            decoder_.Reset();
            last_ = nullptr;
            decoding_ = false;
            return S_OK;
        });
    }

    // Each value is checked before it is stored, so a refused one leaves the old setting in force.
    // Nothing is passed on to a running encoder or decoder here; the methods that use a setting
    // read it when they are called.
    HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) override {
        return CallGuard([&] {
            std::string key = ParameterName(name);
            if (SameName(key, "CodecType")) {
                LONG v = IntegerValue(value, key);
                if (v != kCodecTypeEncode && v != kCodecTypeDecode)
                    Fail(E_INVALIDARG, "\"CodecType\" must be 1 (encoding) or 2 (decoding), not " +
                                           std::to_string(v) + ".");
                codecType_ = v;
            } else if (SameName(key, "ProfileLevel")) {
                LONG v = IntegerValue(value, key);
                if (v < 0 || v > 255)
                    Fail(E_INVALIDARG,
                         "\"ProfileLevel\" must be 0..255, not " + std::to_string(v) + ".");
                profileLevel_ = v;
            } else if (SameName(key, "MotionSearchType")) {
                LONG v = IntegerValue(value, key);
                if (v < 0 || v > 6)
                    Fail(E_INVALIDARG,
                         "\"MotionSearchType\" must be 0..6, not " + std::to_string(v) + ".");
                motionSearch_ = v;
            } else if (SameName(key, "EncoderQuant")) {
                LONG v = IntegerValue(value, key);
                if (v < 1 || v > 31)
                    Fail(E_INVALIDARG,
                         "\"EncoderQuant\" must be 1..31, not " + std::to_string(v) + ".");
                quantiser_ = v;
            } else if (SameName(key, "DecodeOnly")) {
                LONG v = IntegerValue(value, key);
                if (v != 0 && v != 1)
                    Fail(E_INVALIDARG,
                         "\"DecodeOnly\" must be 0 or 1, not " + std::to_string(v) + ".");
                // Read by each Decode, so it can be switched between frames without starting
                // again.
                decodeOnly_ = v == 1;
            } else if (SameName(key, "FrameType")) {
                Fail(E_INVALIDARG, "\"FrameType\" is read-only.");
            } else {
                Fail(E_INVALIDARG, "Unknown parameter \"" + key + "\".");
            }
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE GetParameter(BSTR name, VARIANT* value) override {
        return CallGuard([&] {
            if (!value) Fail(E_POINTER, "The output pointer is null.");
            std::string key = ParameterName(name);
            // The value is looked up first and the VARIANT written after, so an unknown name
            // leaves the caller's variant untouched.
            LONG v = 0;
            if (SameName(key, "CodecType"))
                v = codecType_;
            else if (SameName(key, "ProfileLevel"))
                v = profileLevel_;
            else if (SameName(key, "MotionSearchType"))
                v = motionSearch_;
            else if (SameName(key, "EncoderQuant"))
                v = quantiser_;
            else if (SameName(key, "FrameType"))
                v = frameType_;
            else if (SameName(key, "PictureMatrix"))
                v = colours_.matrix;
            else if (SameName(key, "PictureFullRange"))
                v = colours_.fullRange ? 1 : 0;
            else if (SameName(key, "DecodeOnly"))
                v = decodeOnly_ ? 1 : 0;
            else
                Fail(E_INVALIDARG, "Unknown parameter \"" + key + "\".");
            // VariantInit does not free what the variant held before; a caller reusing one that
            // owns a string or array must clear it first.
            VariantInit(value);
            value->vt = VT_I4;
            value->lVal = v;
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE SetFrameRate(double framesPerSecond) override {
        return CallGuard([&] {
            // Written as a negated comparison so that NaN is refused too: NaN > 0 is false,
            // whereas a test for framesPerSecond <= 0 would let it through.
            if (!(framesPerSecond > 0) || framesPerSecond > 1000)
                Fail(E_INVALIDARG, "The frame rate must be above 0 and at most 1000.");
            frameRate_ = framesPerSecond;
            return S_OK;
        });
    }

    // Gives the width set by put_Width or that of the last picture Decode returned or left
    // unconverted, whichever came later; 0 until then.
    HRESULT STDMETHODCALLTYPE get_Width(LONG* width) override {
        return CallGuard([&] {
            if (!width) Fail(E_POINTER, "The output pointer is null.");
            *width = width_;
            return S_OK;
        });
    }
    // Sets the coded width that the next StartEncoding takes; a later Decode that gives a picture
    // overwrites it.
    HRESULT STDMETHODCALLTYPE put_Width(LONG width) override {
        return CallGuard([&] {
            if (width < 1 || width > 8192) Fail(E_INVALIDARG, "The width must be 1..8192.");
            width_ = width;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_Height(LONG* height) override {
        return CallGuard([&] {
            if (!height) Fail(E_POINTER, "The output pointer is null.");
            *height = height_;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_Height(LONG height) override {
        return CallGuard([&] {
            if (height < 1 || height > 8192) Fail(E_INVALIDARG, "The height must be 1..8192.");
            height_ = height;
            return S_OK;
        });
    }

  private:
    // 0 until "CodecType" is set, which lets both StartEncoding and StartDecoding through.
    LONG codecType_ = 0;
    LONG profileLevel_ = 0xF4;
    LONG motionSearch_ = 4;
    LONG quantiser_ = 2;
    LONG frameType_ = kFrameTypeNone;
    // Shared by both directions: the size to encode at, and the size of the last picture decoded.
    LONG width_ = 0;
    LONG height_ = 0;
    double frameRate_ = 25.0;
    bool decoding_ = false;
    bool decodeOnly_ = false;  // "DecodeOnly": Decode gives no pictures
    Mpeg4Decoder decoder_;
    const AVFrame* last_ = nullptr;  // the last Decode's picture (the decoder's), for CopyPicture
    Mpeg4Encoder encoder_;
    PictureConverter converter_;
    FrameColours colours_;  // of the picture last decoded
};

}  // namespace

// VideoCodec is local to this source file, so other code creates one through this function and
// sees only its interfaces.
HRESULT CreateVideoCodec(REFIID riid, void** object) {
    return CreateComObject<VideoCodec>(riid, object);
}

}  // namespace zep::codecs
