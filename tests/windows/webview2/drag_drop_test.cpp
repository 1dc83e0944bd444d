// File drag and drop with real OLE registrations and data objects carrying CF_HDROP.
#include <gmock/gmock.h>
#include <shlobj.h>

#include <atomic>

#include "tests/windows/webview2/fake_runtime.h"
#include "webview/webview2/drag_drop.h"

namespace webview::webview2::testing {
namespace {

using ::testing::ElementsAre;

// A data object that offers a file list in CF_HDROP (or nothing, when `files` is empty).
class FileDataObject final : public IDataObject {
 public:
  // A missing list and an empty one differ: with nullopt GetData refuses the format, while an
  // empty vector still offers CF_HDROP, only without names.
  explicit FileDataObject(std::optional<std::vector<std::wstring>> files)
      : files_(std::move(files)) {}
  // Public so that a test can withdraw the list in the middle of a drag.
  std::optional<std::vector<std::wstring>> files_;

  // Follows the COM contract: a pointer handed out carries its own reference, and an unsupported
  // interface leaves null in the out parameter.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    // The temporary owner deletes the object at the end of this statement, so the count is
    // returned from the local copy and no member is touched afterwards.
    if (left == 0) std::unique_ptr<FileDataObject> destroy(this);
    return left;
  }
  // Builds a new memory block on each call and leaves it to the caller to free. The caller must
  // accept global memory, or the format is refused.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (!files_ || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) {
      return DV_E_FORMATETC;
    }
    // For the single name C:\a.txt this gives 2 + 8 + 1 = 11 characters. An empty list still has
    // its two terminators.
    size_t chars = 2;  // the list ends with an empty name
    for (auto& f : *files_)
      chars += f.size() + 1;
    // GHND zero-fills the block, and the code below relies on that for every terminator.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset in bytes from the start of the structure to the first name.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    for (auto& f : *files_) {
      // copy writes no terminator. Stepping one character past the name leaves a zero from the
      // allocation in place.
      f.copy(text, f.size());
      text += f.size() + 1;
    }
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object, ReleaseStgMedium frees the memory block itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Refused even for CF_HDROP, so a drop target has to call GetData to learn whether files are
  // offered.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  // Starts at one for the creator, the reference that data_object adopts.
  std::atomic<ULONG> refs_{1};
};

ComPtr<FileDataObject> data_object(std::optional<std::vector<std::wstring>> files) {
  return ComPtr<FileDataObject>::adopt(
      std::make_unique<FileDataObject>(std::move(files)).release());
}

// Turns an event into one line that tests can compare, such as "enter [C:\a.txt] 1,1". The
// brackets keep names with spaces apart, and a drop shows no position.
std::string describe(const FileDropEvent& event) {
  auto paths = [](const std::vector<std::filesystem::path>& list) {
    std::string out;
    for (auto& p : list)
      out += "[" + p.string() + "]";
    return out;
  };
  return std::visit(
      [&](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, FileDropEnter>) {
          return "enter " + paths(e.paths) + " " + std::to_string(e.position.x) + "," +
                 std::to_string(e.position.y);
        } else if constexpr (std::is_same_v<T, FileDropOver>) {
          return "over " + std::to_string(e.position.x) + "," + std::to_string(e.position.y);
        } else if constexpr (std::is_same_v<T, FileDropDrop>) {
          return "drop " + paths(e.paths);
        } else {
          return "leave";
        }
      },
      event);
}

class DragDropTest : public FakeRuntimeTest {
 protected:
  void SetUp() override {
    FakeRuntimeTest::SetUp();
    parent = make_window(300, 200);
    container = child(parent, 0, 0, 300, 200);
    // Offset by 10,20 inside the container, so a position reported relative to the wrong window
    // would not match the expected numbers.
    engine = child(container, 10, 20, 200, 100);
    nested = child(engine, 0, 0, 50, 50);
  }
  HWND child(HWND owner, int x, int y, int w, int h) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, x, y, w, h, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  // The handler records into the fixture's events and gives the same answer each time. It captures
  // the fixture, so it must not be called after the test ends.
  DropTargetSet install(bool answer = true) {
    return install_drop_targets(container, [this, answer](FileDropEvent e) {
      events.push_back(describe(e));
      return answer;
    });
  }
  // OLE passes drag positions in screen coordinates. Tests give client coordinates, and the target
  // has to convert them back.
  POINTL screen_point(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return POINTL{p.x, p.y};
  }

  HWND parent = nullptr, container = nullptr, engine = nullptr, nested = nullptr;
  std::vector<std::string> events;
};

TEST_F(DragDropTest, EveryWindowBelowTheContainerGetsATarget) {
  DropTargetSet set = install();
  // One target each for engine and nested, the child and the grandchild. The container gets none,
  // and a window without children yields an empty set.
  EXPECT_EQ(set.targets.size(), 2u);
  HWND empty = child(parent, 0, 0, 5, 5);
  DropTargetSet none = install_drop_targets(empty, [](FileDropEvent) { return true; });
  EXPECT_TRUE(none.targets.empty());
  // OLE holds the registration and a reference to the target until it is revoked.
  RevokeDragDrop(engine);
  RevokeDragDrop(nested);
}

TEST_F(DragDropTest, FileDragReportsEnterOverDropWithCopyEffects) {
  // The handler's answer must not change the effects or the events, so both passes expect the same
  // results.
  for (bool answer : {true, false}) {
    events.clear();
    DropTargetSet set = install(answer);
    ASSERT_FALSE(set.targets.empty());
    IDropTarget* target = set.targets[0].get();
    auto files = data_object(std::vector<std::wstring>{L"C:\\a.txt", L"D:\\b c\\d.png"});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(files.get(), 0, screen_point(engine, 5, 6), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    // A move is put in beforehand to show that the target overwrites it. DragOver receives no data
    // object, so the target must remember from DragEnter that files are being dragged.
    effect = DROPEFFECT_MOVE;
    target->DragOver(0, screen_point(engine, 7, 8), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    effect = DROPEFFECT_MOVE;
    target->Drop(files.get(), 0, screen_point(engine, 9, 9), &effect);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_THAT(events, ElementsAre("enter [C:\\a.txt][D:\\b c\\d.png] 5,6", "over 7,8",
                                    "drop [C:\\a.txt][D:\\b c\\d.png]"));
    // The next pass registers targets on the same windows, which OLE refuses while the old ones
    // stand.
    RevokeDragDrop(engine);
    RevokeDragDrop(nested);
  }
}

TEST_F(DragDropTest, LeavingAndDragsWithoutFiles) {
  DropTargetSet set = install();
  IDropTarget* target = set.targets[0].get();
  auto files = data_object(std::vector<std::wstring>{L"C:\\a.txt"});
  DWORD effect = 0;
  target->DragEnter(files.get(), 0, screen_point(engine, 1, 1), &effect);
  target->DragLeave();
  // A drag without a file list. Each effect is preset to copy below, so the expected none must
  // come from the target.
  auto text = data_object(std::nullopt);
  effect = DROPEFFECT_COPY;
  target->DragEnter(text.get(), 0, screen_point(engine, 1, 1), &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
  effect = DROPEFFECT_COPY;
  target->DragOver(0, screen_point(engine, 2, 2), &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
  effect = DROPEFFECT_COPY;
  target->Drop(text.get(), 0, screen_point(engine, 2, 2), &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});
  // Leaving after a drag without files stays silent, so the events hold just the one leave from
  // the file drag.
  target->DragLeave();
  EXPECT_THAT(events, ElementsAre("enter [C:\\a.txt] 1,1", "leave"));
  RevokeDragDrop(engine);
  RevokeDragDrop(nested);
}

TEST_F(DragDropTest, EmptyListsLongPathsAndVanishingData) {
  DropTargetSet set = install();
  IDropTarget* target = set.targets[0].get();
  auto empty = data_object(std::vector<std::wstring>{});
  DWORD effect = 0;
  target->DragEnter(empty.get(), 0, screen_point(engine, 0, 0), &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});

  // 307 characters, more than MAX_PATH (260), so a fixed buffer of that size would cut the name
  // short.
  std::wstring long_path = L"C:\\" + std::wstring(300, L'x') + L".txt";
  auto files = data_object(std::vector<std::wstring>{long_path});
  target->DragEnter(files.get(), 0, screen_point(engine, 0, 0), &effect);
  files->files_.reset();  // the source stops offering its list before the drop
  // The drop still answers copy because DragEnter saw files, but the names are read again at the
  // drop, so the event carries none.
  effect = 0;
  target->Drop(files.get(), 0, screen_point(engine, 0, 0), &effect);
  EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
  // How many names an empty list yields is the system's answer (Wine reports one empty name);
  // it is a file drag either way.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].starts_with("enter ") && events[0].ends_with(" 0,0"));
  EXPECT_EQ(events[1], "enter [C:\\" + std::string(300, 'x') + ".txt] 0,0");
  EXPECT_EQ(events[2], "drop ");
  RevokeDragDrop(engine);
  RevokeDragDrop(nested);
}

TEST_F(DragDropTest, RegistrationIsRealOle) {
  DropTargetSet set = install();
  // A second registration on the same window is refused by OLE, which proves the first stands.
  auto probe = file_drop_target_new(engine, std::make_shared<FileDropHandler>());
  EXPECT_EQ(RegisterDragDrop(engine, probe.get()), DRAGDROP_E_ALREADYREGISTERED);
  // Revoking succeeds only for a registered window, so these two results show that engine and
  // nested both had a target.
  EXPECT_EQ(RevokeDragDrop(engine), S_OK);
  EXPECT_EQ(RevokeDragDrop(nested), S_OK);
}

}  // namespace
}  // namespace webview::webview2::testing
