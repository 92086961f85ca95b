// What DllRegisterServer and DllUnregisterServer do: the module's registry scripts (REGISTRY 101,
// the AppID script; REGISTRY 102, the class script) run by the system's registrar with the
// replacements APPID and MODULE, and its type library.
#pragma once

#include "platform/registration.h"

namespace zep::server {

// Runs the AppID script, then the class script, then registers the type library with the module's
// folder as help folder; stops at the first failure and returns it (steps done stay done). With
// perUser the same keys go under HKEY_CURRENT_USER\Software\Classes, nothing machine-wide.
HRESULT RegisterServer(bool perUser = false);
// Runs the class script in unregistering mode and unregisters the type library, then the AppID
// script; stops at the first failure. While the server of the other bitness stays registered
// (64-bit Windows), removes only this bitness's class key and type library entry.
HRESULT UnregisterServer(bool perUser = false);

// The MODULE replacement for a module path: every single quote doubled, as the script syntax
// quotes it.
platform::OleString QuotedForScript(const platform::OleString& text);

}  // namespace zep::server
