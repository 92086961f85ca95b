// The subset of Win32, COM and OLE Automation that the system uses, under the platform's own names.
// On Windows this is the real platform; elsewhere it is our own implementation of the same calls,
// written from their documented behaviour (src/platform/posix). Code outside src/platform includes
// only this header for platform calls and never tests _WIN32 itself.
#pragma once

#ifdef _WIN32
#include <oaidl.h>
#include <objbase.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>
#else
#include "platform/posix/com.h"
#include "platform/posix/errors.h"
#include "platform/posix/guid.h"
#include "platform/posix/kernel.h"
#include "platform/posix/oleauto.h"
#include "platform/posix/types.h"
#endif

// Calling convention and export of a module's COM entry points (DllGetClassObject and friends).
#ifdef _WIN32
#define ZEP_EXPORT extern "C" __declspec(dllexport)
#else
#define ZEP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
