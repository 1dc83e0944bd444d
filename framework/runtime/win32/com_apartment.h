#pragma once

#include <windows.h>
#include <objbase.h>
#include <ole2.h>

namespace hostkit::win32 {

// COM on the calling thread for as long as the object lives; given back only when this object
// took it (a thread already in another apartment keeps its own).
class ComApartment {
 public:
  explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED)
      : result_(CoInitializeEx(nullptr, model)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

// OLE (clipboard, drag and drop) on the calling thread for as long as the object lives.
class OleSession {
 public:
  OleSession() : result_(OleInitialize(nullptr)) {}
  ~OleSession() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  HRESULT result_;
};

}  // namespace hostkit::win32
