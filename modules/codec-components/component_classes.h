// Creation functions of the module's four classes, used by the class factory.
#pragma once

#include "platform/win32.h"

namespace zep::codecs {

HRESULT CreateVideoCodec(REFIID riid, void** object);
HRESULT CreateAudioCodec(REFIID riid, void** object);
HRESULT CreateMp3Encoder(REFIID riid, void** object);
HRESULT CreateAacEncoder(REFIID riid, void** object);

}  // namespace zep::codecs
