// The Windows headers, without the macros that would rename the ports'
// methods (MessageBox, CreateDirectory, DeleteFile). Code here calls the wide
// functions by their W names.
#pragma once

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <knownfolders.h>
// clang-format on

#undef MessageBox
#undef CreateDirectory
#undef DeleteFile
