// OLE drag and drop: the data object offering a kit package, the drag container reading
// one back, the drop target's calls and effects, the drop source, and shell links.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qpngui/lib/cdropsource.h"
#include "qpngui/lib/platform/win32/win32dataobject.h"
#include "qpngui/lib/platform/win32/win32dragcontainer.h"
#include "qpngui/lib/platform/win32/win32frame.h"
#include "window_fixtures.h"

namespace QPNGUI {
namespace {

// One package entry held by value, so that a whole package can be compared with an expected list.
struct Item {
  IDataPackage::Type type;
  std::string bytes;
};

// Sizes are passed explicitly, so zero bytes inside an item survive and an empty string becomes an
// entry of length 0.
SharedPointer<CDropSource> packageOf(const std::vector<Item>& items) {
  auto package = makeOwned<CDropSource>();
  for (const Item& item : items)
    package->add(item.bytes.data(), static_cast<uint32_t>(item.bytes.size()), item.type);
  return package;
}

// Copies a package into a list and checks on the way that getData agrees with getDataSize and
// getDataType for each index. The byte count comes from getData, so embedded zeros are kept.
std::vector<Item> itemsOf(IDataPackage* package) {
  std::vector<Item> items;
  for (uint32_t i = 0; i < package->getCount(); ++i) {
    const void* bytes = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    const uint32_t size = package->getData(i, bytes, type);
    EXPECT_EQ(size, package->getDataSize(i));
    EXPECT_EQ(type, package->getDataType(i));
    items.push_back({type, std::string(static_cast<const char*>(bytes), size)});
  }
  return items;
}

bool operator==(const Item& a, const Item& b) { return a.type == b.type && a.bytes == b.bytes; }

// Deleter for unique_ptr that gives back a COM reference instead of deleting the object, whose own
// count decides when it dies.
struct ComObject {
  template <typename T>
  void operator()(T* object) const {
    object->Release();
  }
};
using DataObjectPtr = std::unique_ptr<Win32DataObject, ComObject>;

// Asks for the content aspect as a whole (index -1) in a global memory block, the storage kind
// that dataOf unpacks.
FORMATETC formatOf(CLIPFORMAT format) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// The bytes GetData gives for a format; the result through *result.
std::string dataOf(IDataObject* object, CLIPFORMAT format, HRESULT* result) {
  FORMATETC f = formatOf(format);
  STGMEDIUM medium{};
  *result = object->GetData(&f, &medium);
  if (*result != S_OK)
    return {};
  EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  // The length comes from the block rather than from a terminator, so the tests can see the
  // closing zeros as well.
  const SIZE_T size = GlobalSize(medium.hGlobal);
  std::string bytes(static_cast<const char*>(GlobalLock(medium.hGlobal)), size);
  GlobalUnlock(medium.hGlobal);
  // The bytes were copied above, since this call frees the block.
  ReleaseStgMedium(&medium);
  return bytes;
}

// Declared first in a test so that it is destroyed last, after the COM objects that need OLE have
// been released.
class OleScope {
public:
  OleScope() { OleInitialize(nullptr); }
  ~OleScope() { OleUninitialize(); }
};

TEST(Win32DataObject, FileListOfTwoShortPathsIs32Bytes) {
  auto package = packageOf({{IDataPackage::kFilePath, "a"}, {IDataPackage::kFilePath, "bc"}});
  DataObjectPtr object(new Win32DataObject(package));
  HRESULT result = E_FAIL;
  const std::string block = dataOf(object.get(), CF_HDROP, &result);
  ASSERT_EQ(result, S_OK);
  // 20-byte header + 2 x ((1 + 1) + (2 + 1)) characters + 2 for the final zero = 32.
  ASSERT_EQ(block.size(), 32u);
  // The header is copied out instead of cast in place, as the bytes of a string need not be
  // aligned for DROPFILES.
  DROPFILES header;
  std::memcpy(&header, block.data(), sizeof(header));
  EXPECT_EQ(header.pFiles, 20u);
  EXPECT_EQ(header.pt.x, 0);
  EXPECT_EQ(header.fNC, FALSE);
  EXPECT_EQ(header.fWide, TRUE);
  // The 12 bytes behind the header are 6 UTF-16 units: a, zero, b, c, zero and the final zero. The
  // length is explicit because the list contains zeros.
  const std::wstring list(reinterpret_cast<const wchar_t*>(block.data() + 20), 6);
  EXPECT_EQ(list, std::wstring(L"a\0bc\0\0", 6));
}

// Of six paths four must vanish without cutting the list short. In the last bad one 0xC3 opens a
// two-byte UTF-8 sequence that the bracket cannot continue.
TEST(Win32DataObject, ABadPathIsLeftOutOfTheFileListAndTheLaterOnesKept) {
  // Empty, only a zero, a zero inside, not UTF-8: none can stand in the list.
  auto package = packageOf({{IDataPackage::kFilePath, "a"},
                            {IDataPackage::kFilePath, ""},
                            {IDataPackage::kFilePath, std::string(1, '\0')},
                            {IDataPackage::kFilePath, std::string("x\0y", 3)},
                            {IDataPackage::kFilePath, "\xC3("},
                            {IDataPackage::kFilePath, "bc"}});
  DataObjectPtr object(new Win32DataObject(package));
  HRESULT result = E_FAIL;
  const std::string block = dataOf(object.get(), CF_HDROP, &result);
  ASSERT_EQ(result, S_OK);
  ASSERT_EQ(block.size(), 32u);  // as for "a" and "bc" alone
  const std::wstring list(reinterpret_cast<const wchar_t*>(block.data() + 20), 6);
  EXPECT_EQ(list, std::wstring(L"a\0bc\0\0", 6));

  // Only bad paths: no list at all.
  auto bad = packageOf({{IDataPackage::kFilePath, ""}});
  DataObjectPtr none(new Win32DataObject(bad));
  // A package whose paths are all unusable must fail the request, not hand out an empty list.
  EXPECT_EQ(dataOf(none.get(), CF_HDROP, &result), "");
  EXPECT_EQ(result, E_UNEXPECTED);
}

TEST(Win32DataObject, OffersTheFirstTextAndAnswersOnlyFormatsItHas) {
  // The leading empty text must be skipped and the third text ignored, which leaves the middle one
  // as the text on offer.
  auto package = packageOf({{IDataPackage::kText, ""},
                            {IDataPackage::kText, "caf\xC3\xA9"},
                            {IDataPackage::kText, "second"}});
  DataObjectPtr object(new Win32DataObject(package));
  HRESULT result = E_FAIL;
  // The first non-empty text: CF_TEXT as UTF-8 with a zero at the end, CF_UNICODETEXT as UTF-16.
  EXPECT_EQ(dataOf(object.get(), CF_TEXT, &result), std::string("caf\xC3\xA9\0", 6));
  EXPECT_EQ(result, S_OK);
  // The four characters and their zero are 5 UTF-16 units, 10 bytes, hence the division by 2
  // below. The same text takes 6 bytes in UTF-8, because the accented letter needs two.
  const std::string wide = dataOf(object.get(), CF_UNICODETEXT, &result);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(wide.data()), wide.size() / 2),
            std::wstring(L"caf\u00E9\0", 5));

  const struct {
    CLIPFORMAT format;
    HRESULT query;
    HRESULT get;
  } cases[] = {
      {CF_TEXT, S_OK, S_OK},
      {CF_UNICODETEXT, S_OK, S_OK},
      {CF_HDROP, DV_E_FORMATETC, E_UNEXPECTED},
      {kByteBlockClipboardFormat, DV_E_FORMATETC, E_UNEXPECTED},
      {CF_BITMAP, DV_E_FORMATETC, E_UNEXPECTED},
  };
  // The two calls refuse an absent format with different codes, so both are checked against the
  // table. CF_BITMAP stands for a format that no kind of package item maps to here.
  for (const auto& c : cases) {
    FORMATETC f = formatOf(c.format);
    EXPECT_EQ(object->QueryGetData(&f), c.query) << c.format;
    dataOf(object.get(), c.format, &result);
    EXPECT_EQ(result, c.get) << c.format;
  }
  // Starts as a non-null pointer, so the null found afterwards proves that the failed query
  // cleared it.
  void* out = &result;
  EXPECT_EQ(object->QueryInterface(IID_IDropTarget, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->EnumFormatEtc(DATADIR_GET, nullptr), E_NOTIMPL);
}

TEST(Win32DragContainer, PackageRoundTripKeepsEveryItem) {
  OleScope ole;
  // Each package holds items of a single kind, since a container reads back just one kind. The
  // samples cover non-ASCII text, a dotted folder name, a path with a three-byte character and
  // binary data with a zero inside.
  const std::vector<std::vector<Item>> packages = {
      {{IDataPackage::kText, "Gr\xC3\xBC\xC3\x9F" "e"}},
      {{IDataPackage::kFilePath, "C:\\one.txt"},
       {IDataPackage::kFilePath, "C:\\dir.with.dots\\two"},
       {IDataPackage::kFilePath, "C:\\\xE2\x82\xAC\\three.wav"}},
      {{IDataPackage::kBinary, std::string("\x01\x00\xFF\x7F", 4)}},
  };
  for (const auto& items : packages) {
    auto package = packageOf(items);
    DataObjectPtr object(new Win32DataObject(package));
    auto container = owned(new WinDragContainer(object.get()));
    EXPECT_EQ(itemsOf(container), items) << items[0].bytes;
    // The index equal to the count is the first one past the end. It must answer with the error
    // type and size 0.
    EXPECT_EQ(container->getDataType(container->getCount()), IDataPackage::kError);
    EXPECT_EQ(container->getDataSize(container->getCount()), 0u);
  }
}

TEST(Win32DragContainer, PrefersTextThenFilesThenBytes) {
  OleScope ole;
  // The order of adding is the reverse of the expected preference, so a container that took the
  // first item it met would fail.
  auto mixed = packageOf({{IDataPackage::kBinary, "xyz"},
                          {IDataPackage::kFilePath, "C:\\f"},
                          {IDataPackage::kText, "first"},
                          {IDataPackage::kText, "second"}});
  DataObjectPtr object(new Win32DataObject(mixed));
  auto container = owned(new WinDragContainer(object.get()));
  // Of the two texts just the first arrives, because the data object offers a single text.
  EXPECT_EQ(itemsOf(container), (std::vector<Item>{{IDataPackage::kText, "first"}}));

  auto noText = packageOf({{IDataPackage::kBinary, "xyz"}, {IDataPackage::kFilePath, "C:\\f"}});
  DataObjectPtr second(new Win32DataObject(noText));
  auto files = owned(new WinDragContainer(second.get()));
  EXPECT_EQ(itemsOf(files), (std::vector<Item>{{IDataPackage::kFilePath, "C:\\f"}}));

  // A null data object must give a usable container with no items.
  auto none = owned(new WinDragContainer(nullptr));
  EXPECT_EQ(none->getCount(), 0u);
}

TEST(Win32DragContainer, PathsLongerThan1024CharactersAreReadWhole) {
  OleScope ole;
  // Three characters of prefix and 1500 letters make 1503, well over 1024. The short path after it
  // shows that the next entry is still read correctly.
  const std::string longPath = "C:\\" + std::string(1500, 'p');
  auto package = packageOf({{IDataPackage::kFilePath, longPath}, {IDataPackage::kFilePath, "C:\\short"}});
  DataObjectPtr object(new Win32DataObject(package));
  auto container = owned(new WinDragContainer(object.get()));
  EXPECT_EQ(itemsOf(container), (std::vector<Item>{{IDataPackage::kFilePath, longPath},
                                                   {IDataPackage::kFilePath, "C:\\short"}}));
}

// Another program's data object: one format, its bytes as given, in memory or as a stream.
class ForeignDataObject : public IDataObject {
public:
  // The storage kind is chosen by the test, so a caller that asks for memory can be handed a
  // stream instead.
  ForeignDataObject(CLIPFORMAT format, std::string bytes, DWORD tymed = TYMED_HGLOBAL)
      : format(format), bytes(std::move(bytes)), tymed(tymed) {}
  virtual ~ForeignDataObject() = default;

  STDMETHODIMP QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is ever deleted: the object lives on the test's stack and has
  // to outlive the container that reads it.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetData(FORMATETC* f, STGMEDIUM* medium) override {
    // Only the format id is compared. The storage kind the caller asked for is ignored on purpose
    // of the stream cases, which test how the reader treats an unexpected medium.
    if (f->cfFormat != format)
      return DV_E_FORMATETC;
    *medium = STGMEDIUM{};
    if (tymed == TYMED_ISTREAM) {
      medium->tymed = TYMED_ISTREAM;
      // The stream holds its own copy of the bytes, and the receiver of the medium becomes
      // responsible for releasing it.
      medium->pstm = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
      return S_OK;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // A movable block of size 0 has no memory behind it and locks to null, so an empty payload
    // skips the copy.
    if (!bytes.empty())
      std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    return S_OK;
  }
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC* f) override { return f->cfFormat == format ? S_OK : DV_E_FORMATETC; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
  CLIPFORMAT format;
  std::string bytes;
  DWORD tymed;
};

// A file list block: the header (list offset, wide flag) and the list bytes.
std::string dropFiles(DWORD offset, bool wide, const std::string& list) {
  // The offset is written as given even when it is false. The list itself is placed directly
  // behind the 20-byte header in all cases.
  DROPFILES header{};
  header.pFiles = offset;
  header.fWide = wide;
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + list;
}

TEST(Win32DragContainer, ForeignDataIsReadWithinItsBlock) {
  const std::string ab("a\0b\0", 4);
  // Read as UTF-16 these four bytes are the two letters of "ab" with no zero after them; read as
  // narrow characters they would be two strings.
  const struct {
    CLIPFORMAT format;
    std::string bytes;
    DWORD tymed;
    std::vector<Item> items;
  } cases[] = {
      // Unicode text without a terminating zero ends with its block; an odd byte is dropped.
      {CF_UNICODETEXT, ab, TYMED_HGLOBAL, {{IDataPackage::kText, "ab"}}},
      {CF_UNICODETEXT, ab + "c", TYMED_HGLOBAL, {{IDataPackage::kText, "ab"}}},
      {CF_UNICODETEXT, std::string("a\0\0\0b\0", 6), TYMED_HGLOBAL, {{IDataPackage::kText, "a"}}},
      {CF_UNICODETEXT, "", TYMED_HGLOBAL, {}},
      {kByteBlockClipboardFormat, "", TYMED_HGLOBAL, {}},
      {kByteBlockClipboardFormat, std::string("\0\1", 2), TYMED_HGLOBAL,
       {{IDataPackage::kBinary, std::string("\0\1", 2)}}},
      // Storage other than a memory block is not read.
      {CF_UNICODETEXT, ab, TYMED_ISTREAM, {}},
      {CF_HDROP, std::string(24, '\0'), TYMED_ISTREAM, {}},
      // File lists: wide and narrow paths end with an empty one inside the block.
      {CF_HDROP, dropFiles(20, true, std::string("a\0\0\0b\0\0\0\0\0", 10)), TYMED_HGLOBAL,
       {{IDataPackage::kFilePath, "a"}, {IDataPackage::kFilePath, "b"}}},
      {CF_HDROP, dropFiles(20, false, std::string("ab\0\0", 4)), TYMED_HGLOBAL, {{IDataPackage::kFilePath, "ab"}}},
      {CF_HDROP, dropFiles(20, true, std::string("\0\0", 2)), TYMED_HGLOBAL, {}},
      // A list that starts past the block, a block shorter than its header, or a list that
      // runs off the end is not read.
      {CF_HDROP, dropFiles(0x10000000, true, std::string("a\0\0\0", 4)), TYMED_HGLOBAL, {}},
      {CF_HDROP, dropFiles(24, true, std::string("a\0\0\0", 4)), TYMED_HGLOBAL, {}},
      {CF_HDROP, dropFiles(8, true, std::string("a\0\0\0", 4)), TYMED_HGLOBAL, {}},
      {CF_HDROP, std::string(8, '\0'), TYMED_HGLOBAL, {}},
      {CF_HDROP, dropFiles(20, true, std::string("a\0b\0", 4)), TYMED_HGLOBAL, {}},
      {CF_HDROP, dropFiles(20, false, std::string("ab\0c", 4)), TYMED_HGLOBAL, {}},
  };
  // The offsets probe the borders of the block. With 4 list bytes the block is 24 bytes long, so
  // offset 24 starts exactly at its end and offset 8 points into the header; both must give no
  // items. A list without its closing empty path is dropped whole, including the paths that were
  // complete.
  for (const auto& c : cases) {
    // Declared before the container so that it is destroyed after it.
    ForeignDataObject object(c.format, c.bytes, c.tymed);
    auto container = owned(new WinDragContainer(&object));
    EXPECT_EQ(itemsOf(container), c.items) << c.format << " " << c.bytes.size() << " " << c.tymed;
  }
}

TEST(Win32ShellLink, KnownByTheFileNamesOwnExtension) {
  // Only the extension of the last path component counts, in any letter case and behind either
  // kind of slash. A folder called dir.lnk does not make its files links, and neither .lnk.txt nor
  // .lnkx passes.
  const struct {
    const wchar_t* path;
    bool link;
  } cases[] = {
      {L"C:\\dir\\file.lnk", true},        {L"C:\\dir\\FILE.LNK", true},
      {L"C:\\dir.d\\file.lnk", true},      {L"C:\\dir.lnk\\file.txt", false},
      {L"C:\\dir.lnk\\file", false},       {L"C:\\dir\\file.lnk.txt", false},
      {L"C:/dir.x/file.Lnk", true},        {L"file.lnkx", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isShellLinkPath(c.path), c.link) << std::string(c.path, c.path + wcslen(c.path));
  // Given a known value first, so the last check can show that neither failure touched it: a path
  // that is no link, and a link file that does not exist.
  std::wstring target = L"unchanged";
  EXPECT_FALSE(resolveShellLink(L"C:\\dir\\file.txt", target));
  EXPECT_FALSE(resolveShellLink(L"C:\\nowhere\\missing.lnk", target));
  EXPECT_EQ(target, L"unchanged");
}

// Brings a path to its long form, because the temp folder and resolved links may come with short
// 8.3 names that would not compare equal. The path must exist; otherwise the call fails and the
// result is empty.
std::wstring longPathOf(const std::wstring& path) {
  wchar_t buffer[2048] = {};
  GetLongPathNameW(path.c_str(), buffer, 2048);
  return buffer;
}

// Writes a real link file through the shell: the link object gets its target, and its IPersistFile
// interface saves it. COM must already be initialised on this thread, which the OleScope of the
// calling test does.
bool makeLink(const std::wstring& linkPath, const std::wstring& target) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return false;
  link->SetPath(target.c_str());
  IPersistFile* file = nullptr;
  // When the interface is refused, file stays unused and the link object is still released below.
  bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
  if (ok) {
    ok = SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    file->Release();
  }
  link->Release();
  return ok;
}

std::string utf8Of(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  // n includes the terminating zero because of the length -1, so it is cut off here. An empty
  // input gives n = 1 and an empty string.
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

TEST(Win32ShellLink, DroppedLinkArrivesAsItsTargetAlsoInADottedFolder) {
  OleScope ole;
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The temp path ends with a backslash, so file and folder names are appended directly.
  const std::wstring base = longPathOf(temp);
  const std::wstring targetPath = base + L"xh_link_target.txt";
  // The target has to exist, both for the link to resolve to it and for longPathOf to give a
  // result. An empty file is enough.
  HANDLE file = CreateFileW(targetPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);

  // The second folder has a dot in its name, so looking for the extension from the first dot of
  // the path would miss the link there.
  for (const wchar_t* folder : {L"xh_links", L"xh.links"}) {
    const std::wstring dir = base + folder;
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring linkPath = dir + L"\\target.lnk";
    ASSERT_TRUE(makeLink(linkPath, targetPath));

    // The package carries the path of the link itself; the container made from it must already
    // hold the target.
    auto package = packageOf({{IDataPackage::kFilePath, utf8Of(linkPath)}});
    DataObjectPtr object(new Win32DataObject(package));
    auto container = owned(new WinDragContainer(object.get()));
    ASSERT_EQ(container->getCount(), 1u);
    const void* bytes = nullptr;
    IDataPackage::Type type = IDataPackage::kError;
    const uint32_t size = container->getData(0, bytes, type);
    // Copied into a string to get the terminating zero that the conversion with length -1 relies
    // on.
    const std::string dropped(static_cast<const char*>(bytes), size);
    const int n = MultiByteToWideChar(CP_UTF8, 0, dropped.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, dropped.c_str(), -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    // The resolved path is brought to its long form like targetPath was, so differing spellings of
    // the same folder do not matter.
    EXPECT_EQ(longPathOf(wide), targetPath) << dropped;

    // The link goes first, since a folder can be removed only when it is empty.
    DeleteFileW(linkPath.c_str());
    RemoveDirectoryW(dir.c_str());
  }
  DeleteFileW(targetPath.c_str());
}

TEST(Win32DropTarget, PassesTheDragToTheFrameAndChoosesTheEffect) {
  test::HostWindow host;
  test::RecordingFrameCallback callback;
  auto frame = owned(new Win32Frame(&callback, CRect(0, 0, 100, 50), host.hwnd, PlatformType::kHWND));
  auto* target = new CDropTarget(frame);
  // This is the sole reference the test holds. The Release at the end must bring the count to 0.
  target->AddRef();

  auto package = packageOf({{IDataPackage::kFilePath, "C:\\a"}, {IDataPackage::kFilePath, "C:\\b"}});
  DataObjectPtr object(new Win32DataObject(package));
  const POINTL point{0, 0};
  // Starts with permitted effects so that the change to none is visible. A drag without a data
  // object is accepted with S_OK but must not reach the frame.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(target->DragEnter(nullptr, 0, point, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(target->DragOver(0, point, &effect), S_OK);  // no drag: nothing
  EXPECT_TRUE(callback.events.empty());

  // When several effects are allowed, copy goes before move and move before link; with none
  // allowed the answer is none.
  const struct {
    DWORD allowed, chosen;
  } effects[] = {
      {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY},
      {DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
      {DROPEFFECT_LINK, DROPEFFECT_LINK},
      {DROPEFFECT_NONE, DROPEFFECT_NONE},
  };
  effect = DROPEFFECT_COPY;
  // One enter starts the drag, and the four DragOver calls that follow belong to it.
  EXPECT_EQ(target->DragEnter(object.get(), 0, point, &effect), S_OK);
  for (const auto& e : effects) {
    // The parameter works in both directions: it carries the allowed effects in and the chosen one
    // out, so it is set anew for each row.
    effect = e.allowed;
    EXPECT_EQ(target->DragOver(0, point, &effect), S_OK);
    EXPECT_EQ(effect, e.chosen) << e.allowed;
  }
  effect = DROPEFFECT_MOVE;
  EXPECT_EQ(target->Drop(object.get(), 0, point, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));  // left as OLE passed it
  EXPECT_EQ(target->DragLeave(), S_OK);                     // the drag is over: nothing
  // One enter, four moves and one drop make six events, and the number in each is 2, as the
  // package has two paths. Neither the drag without data nor the DragLeave after the drop adds an
  // entry.
  EXPECT_EQ(callback.events, (std::vector<std::string>{"enter 2", "move 2", "move 2", "move 2", "move 2", "drop 2"}));
  EXPECT_EQ(itemsOf(callback.lastPackage), (std::vector<Item>{{IDataPackage::kFilePath, "C:\\a"},
                                                              {IDataPackage::kFilePath, "C:\\b"}}));

  // A second drag on the same target, ended by leaving instead of dropping, must report the leave.
  effect = DROPEFFECT_COPY;
  target->DragEnter(object.get(), 0, point, &effect);
  target->DragLeave();
  EXPECT_EQ(callback.events.back(), "leave 2");
  void* out = nullptr;
  EXPECT_EQ(target->QueryInterface(IID_IDataObject, &out), E_NOINTERFACE);
  EXPECT_EQ(target->Release(), 0u);
}

TEST(Win32FrameDrag, OutgoingDragDropsOnTheWindowUnderTheCursor) {
  test::HostWindow host;
  test::RecordingFrameCallback callback;
  auto frame = owned(new Win32Frame(&callback, CRect(0, 0, 200, 100), host.hwnd, PlatformType::kHWND));
  // Puts the window above the others, since OLE looks for the window under the cursor and another
  // one on top would receive the drop.
  SetWindowPos(host.hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  auto package = packageOf({{IDataPackage::kText, "dragged"}});
  // No button is held, so the drag drops at once where the cursor is.
  POINT inside{50, 50};
  ClientToScreen(frame->getHWND(), &inside);
  // Moves the real cursor, so this test needs an interactive desktop and can be disturbed by mouse
  // movement.
  SetCursorPos(inside.x, inside.y);
  EXPECT_EQ(frame->doDrag(package), kDragCopied);
  ASSERT_FALSE(callback.events.empty());
  // Just the first and last events are checked, as the number of moves between them depends on the
  // drag loop.
  EXPECT_EQ(callback.events.front(), "enter 1");
  EXPECT_EQ(callback.events.back(), "drop 1");
  EXPECT_EQ(itemsOf(callback.lastPackage), (std::vector<Item>{{IDataPackage::kText, "dragged"}}));

  // Over a window without a drop target nothing is taken.
  callback.events.clear();
  // The frame is 100 high, so y = 300 in the host's client area lies below it, outside the window
  // that registered for drops.
  POINT outside{10, 300};
  ClientToScreen(host.hwnd, &outside);
  SetCursorPos(outside.x, outside.y);
  EXPECT_EQ(frame->doDrag(package, CPoint(3, 4), nullptr), kDragRefused);
  EXPECT_TRUE(callback.events.empty());
}

TEST(Win32DropSource, EscapeCancelsAndReleasingTheButtonsDrops) {
  // Unlike the drop target above, this object is released at the end without an AddRef, so it
  // starts with a count of 1.
  auto* source = new Win32DropSource;
  // Escape wins even while a button is held. Otherwise the drag goes on as long as the left or
  // right button is down; a modifier such as Shift does not count as a button, so Shift alone
  // means the drop.
  const struct {
    BOOL escape;
    DWORD keys;
    HRESULT result;
  } cases[] = {
      {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
      {FALSE, 0, DRAGDROP_S_DROP},
      {FALSE, MK_SHIFT, DRAGDROP_S_DROP},
      {FALSE, MK_LBUTTON, S_OK},
      {FALSE, MK_RBUTTON, S_OK},
  };
  for (const auto& c : cases)
    EXPECT_EQ(source->QueryContinueDrag(c.escape, c.keys), c.result) << c.escape << " " << c.keys;
  // Leaves the choice of cursor to OLE, whatever the effect.
  EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_EQ(source->Release(), 0u);
}

}  // namespace
}  // namespace QPNGUI
