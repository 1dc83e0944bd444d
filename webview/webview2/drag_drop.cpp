/*
 * Reports file drags over a container's child windows to a single FileDropHandler.
 * install_drop_targets enumerates the child windows and replaces each one's drop target with a
 * FileDropTarget, all of them sharing the handler. DragEnter decides whether the drag carries
 * files and which effect to show, and the later callbacks of that drag rely on its decision. The
 * returned DropTargetSet holds a reference to each target that was registered.
 */
#include "webview/webview2/drag_drop.h"

#include <shellapi.h>

#include <atomic>
#include <vector>

#include "base/callback_firewall.h"

namespace webview::webview2 {
namespace {

constexpr HRESULT kInvalidWindow = static_cast<HRESULT>(0x80040102);  // DRAGDROP_E_INVALIDHWND

// The paths of a drag's file list and the handle that must be released after use.
struct FileList {
  std::vector<std::filesystem::path> paths;
  STGMEDIUM medium{};
  bool has_medium = false;
  FileList() = default;
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  ~FileList() {
    if (has_medium) ReleaseStgMedium(&medium);
  }
};

// The file list of the data object; false when it carries none.
bool read_file_list(IDataObject* data, FileList& out) {
  if (!data) return false;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  if (FAILED(data->GetData(&format, &out.medium))) return false;
  // Set only after GetData succeeds, so the destructor never releases a medium that was not
  // filled.
  out.has_medium = true;
  auto drop = static_cast<HDROP>(out.medium.hGlobal);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  out.paths.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    // The reported length leaves out the terminating null, which the call still writes, so the
    // buffer gets one extra character and is cut back afterwards.
    std::wstring buffer(length + 1, L'\0');
    DragQueryFileW(drop, i, buffer.data(), length + 1);
    buffer.resize(length);
    out.paths.emplace_back(std::move(buffer));
  }
  return true;
}

// A COM object with its own reference count. files_present_ and effect_ are written only in
// DragEnter and read by the callbacks that follow it.
class FileDropTarget final : public IDropTarget {
 public:
  FileDropTarget(HWND window, std::shared_ptr<FileDropHandler> handler)
      : handler_(std::move(handler)), window_(window) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG left = --refs_;
    // The temporary unique_ptr deletes the object. The count is returned from left because no
    // member may be touched after this.
    if (left == 0) std::unique_ptr<FileDropTarget> destroy(this);
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point,
                                      DWORD* effect) noexcept override {
    base::callback_firewall("webview2", "file drag enter", [&] {
      FileList files;
      if (read_file_list(data, files)) {
        files_present_ = true;
        // The paths move into the event, while files itself keeps the medium until the handler has
        // returned.
        call(FileDropEnter{std::move(files.paths), client_position(point)});
        effect_ = DROPEFFECT_COPY;
      } else {
        files_present_ = false;
        effect_ = DROPEFFECT_NONE;
      }
    });
    if (effect) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) noexcept override {
    base::callback_firewall("webview2", "file drag over", [&] {
      // A drag without files produces no events; OLE just gets the DROPEFFECT_NONE chosen on
      // entry.
      if (files_present_) call(FileDropOver{client_position(point)});
    });
    if (effect) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() noexcept override {
    base::callback_firewall("webview2", "file drag leave", [&] {
      if (files_present_) call(FileDropLeave{});
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point,
                                 DWORD* effect) noexcept override {
    if (files_present_) {
      base::callback_firewall("webview2", "file drop", [&] {
        DropPosition position = client_position(point);
        FileList files;
        // Read again from the data object, since DragEnter gave its paths away. If the read fails,
        // the drop is still reported, with an empty list.
        read_file_list(data, files);
        call(FileDropDrop{std::move(files.paths), position});
      });
    }
    if (effect) *effect = effect_;
    return S_OK;
  }

 private:
  // OLE passes screen coordinates; the handler gets them relative to the window this target was
  // created for.
  DropPosition client_position(POINTL point) const {
    POINT p{point.x, point.y};
    ScreenToClient(window_, &p);
    return DropPosition{static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
  }
  // The handler's answer never changes the effect.
  void call(FileDropEvent event) {
    if (handler_ && *handler_) (void)(*handler_)(std::move(event));
  }

  std::shared_ptr<FileDropHandler> handler_;
  HWND window_;
  DWORD effect_ = DROPEFFECT_NONE;
  bool files_present_ = false;
  // Starts at 1 for the creator's reference, which file_drop_target_new hands to the ComPtr
  // through adopt without another AddRef.
  std::atomic<ULONG> refs_{1};
};

// Carries the shared handler into the enumeration callback and collects the registered targets on
// the way out.
struct Installation {
  std::shared_ptr<FileDropHandler> handler;
  DropTargetSet set;
};

BOOL CALLBACK register_child_drop_target(HWND window, LPARAM data) {
  auto* installation = reinterpret_cast<Installation*>(data);
  base::callback_firewall("webview2", "file drop registration", [&] {
    ComPtr<IDropTarget> target = file_drop_target_new(window, installation->handler);
    // RegisterDragDrop refuses a window that already has a target, so the old one is revoked
    // first. Only an invalid window ends the attempt; having had no target is fine.
    if (RevokeDragDrop(window) == kInvalidWindow) return;
    if (SUCCEEDED(RegisterDragDrop(window, target.get()))) {
      // Kept only on success; otherwise target releases its object on leaving the scope.
      installation->set.targets.push_back(std::move(target));
    }
  });
  // TRUE continues the enumeration, so one window that cannot be registered does not stop the
  // rest.
  return TRUE;
}

}  // namespace

ComPtr<IDropTarget> file_drop_target_new(HWND window, std::shared_ptr<FileDropHandler> handler) {
  return ComPtr<IDropTarget>::adopt(
      std::make_unique<FileDropTarget>(window, std::move(handler)).release());
}

DropTargetSet install_drop_targets(HWND container, FileDropHandler handler) {
  Installation installation{std::make_shared<FileDropHandler>(std::move(handler)), {}};
  // EnumChildWindows returns only after the last callback, so passing the address of a local is
  // valid. It also visits nested descendants, but not the container itself.
  EnumChildWindows(container, register_child_drop_target, reinterpret_cast<LPARAM>(&installation));
  // A member of a local is not moved implicitly, so std::move is needed to avoid copying the set.
  return std::move(installation.set);
}

}  // namespace webview::webview2
