#include "platform/registration.h"

namespace zep::platform {

HRESULT RegisterInprocServer(const ClassRegistration&, const std::string&, bool) {
    return S_OK;
}
HRESULT UnregisterInprocServer(const ClassRegistration&, bool) {
    return S_OK;
}

}  // namespace zep::platform
