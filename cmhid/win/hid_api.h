#pragma once
// hid.dll's headers, which this toolchain ships without C linkage.

#include <windows.h>

// clang-format off
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
#include <hidclass.h>
// clang-format on
