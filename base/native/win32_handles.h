/*
 * Gives Windows user-interface and drawing handles owners that release them with the matching
 * system call, all through UniqueNative.
 */
#pragma once

#include <windows.h>

#include "base/native/unique_native.h"

namespace base::native {

// The user-interface and drawing handles of Windows.
using UniqueWindow = UniqueNative<HWND, &::DestroyWindow>;
using UniqueMenu = UniqueNative<HMENU, &::DestroyMenu>;
using UniqueIcon = UniqueNative<HICON, &::DestroyIcon>;
using UniqueAccelerators = UniqueNative<HACCEL, &::DestroyAcceleratorTable>;
using UniqueHook = UniqueNative<HHOOK, &::UnhookWindowsHookEx>;
// Narrows DeleteObject, which takes any drawing object, to bitmaps. Deselect the bitmap from its
// device context first.
inline BOOL delete_bitmap(HBITMAP bitmap) {
  return ::DeleteObject(bitmap);
}
using UniqueBitmap = UniqueNative<HBITMAP, &delete_bitmap>;

}  // namespace base::native
