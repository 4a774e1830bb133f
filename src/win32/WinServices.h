// The system services of the ports, on Win32. Text crosses the ports as UTF-8
// and paths as UTF-8 TPath values; every system call here takes the wide
// (UTF-16) form, so folder and file names outside the system code page work.
#pragma once

#include "win32/WinControlChannel.h"
#include "win32/WinFileSystem.h"
#include "win32/WinFullscreenState.h"
#include "win32/WinKeyInput.h"
#include "win32/WinMouseHook.h"
#include "win32/WinStartupEntry.h"
#include "win32/WinSystem.h"
