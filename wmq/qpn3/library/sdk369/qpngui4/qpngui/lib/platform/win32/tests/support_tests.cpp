// Module handle, text conversion, platform strings, resource stream, timers and GDI+
// start-up of the Windows layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qpngui/lib/cfont.h"
#include "qpngui/lib/platform/iplatformfactory.h"
#include "qpngui/lib/platform/iplatformframe.h"
#include "qpngui/lib/platform/iplatformstring.h"
#include "qpngui/lib/platform/iplatformtimer.h"
#include "qpngui/lib/platform/win32/gdiplusglobals.h"
#include "qpngui/lib/platform/win32/resourcestream.h"
#include "qpngui/lib/platform/win32/win32platform.h"
#include "qpngui/lib/platform/win32/win32support.h"
#include "qpngui/lib/platform/win32/winstring.h"
#include "qpngui/lib/platform/win32/wintimer.h"

namespace QPNGUI {
namespace {

TEST(Win32Support, ModuleHandleDefaultsToTheModuleHoldingTheKit) {
  // The tests are one executable: the kit lives in it.
  EXPECT_EQ(GetInstance(), GetModuleHandleW(nullptr));
  // kernel32 is loaded in every Windows process, so this gives a valid handle that differs from
  // the executable's without loading anything.
  const auto other = reinterpret_cast<HINSTANCE>(GetModuleHandleW(L"kernel32.dll"));
  setInstance(other);
  EXPECT_EQ(GetInstance(), other);
  // Null drops the override and brings back the default. The handle is process-wide, so leaving
  // the other module set would affect later tests.
  setInstance(nullptr);
  EXPECT_EQ(GetInstance(), GetModuleHandleW(nullptr));
}

TEST(Win32Support, PlatformIsInstalledAtStartUp) {
  EXPECT_EQ(getPlatformFactory(), &Win32PlatformFactory::instance());
  const uint32_t before = GetTickCount();
  const uint32_t ticks = getPlatformTicks();
  // Unsigned subtraction stays right when the tick counter wraps between the two calls. A value
  // from before the first call would become huge and fail.
  EXPECT_LE(ticks - before, 1000u);
  EXPECT_EQ(IPlatformFrame::createPlatformFrame(nullptr, CRect(), nullptr, PlatformType::kHWND), nullptr);
}

TEST(Win32Support, Utf8HelperConvertsBothWays) {
  // "Grüße €": ü U+00FC, ß U+00DF, € U+20AC.
  const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC";
  const wchar_t* wide = L"Gr\u00FC\u00DFe \u20AC";
  UTF8StringHelper toWide(utf8);
  EXPECT_STREQ(toWide.getWideString(), wide);
  // EXPECT_EQ on character pointers compares addresses: text already in the requested encoding is
  // handed back as the caller's own pointer, not as a copy. The source text must therefore outlive
  // the helper.
  EXPECT_EQ(toWide.getUTF8String(), utf8);
  UTF8StringHelper toUtf8(wide);
  EXPECT_STREQ(toUtf8.getUTF8String(), utf8);
  EXPECT_EQ(toUtf8.getWideString(), wide);
  UTF8StringHelper none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.getWideString(), nullptr);
}

TEST(Win32Support, PlatformStringBufferGrowsAndNeverShrinks) {
  WinString string("abc");
  EXPECT_STREQ(string.getWideString(), L"abc");
  EXPECT_EQ(string.getCapacity(), 256);  // (3 + 1) * 2 + 2 = 10, at least 256
  const std::string longText(200, 'x');
  string.setUTF8String(longText.c_str());
  EXPECT_EQ(string.getCapacity(), 404);  // (200 + 1) * 2 + 2
  EXPECT_EQ(std::wstring(string.getWideString()), std::wstring(200, L'x'));
  string.setUTF8String("\xC3\xA9");  // é
  EXPECT_STREQ(string.getWideString(), L"\u00E9");
  EXPECT_EQ(string.getCapacity(), 404);
  string.setUTF8String(nullptr);
  // Setting null on a string that already has a buffer empties the text but keeps the pointer
  // valid. A string built from null, as below, has no wide text at all.
  ASSERT_NE(string.getWideString(), nullptr);
  EXPECT_EQ(string.getWideString()[0], 0);

  WinString never(nullptr);
  EXPECT_EQ(never.getWideString(), nullptr);
  auto made = IPlatformString::createWithUTF8String("made");
  ASSERT_NE(dynamic_cast<WinString*>(made.get()), nullptr);
  EXPECT_STREQ(static_cast<WinString*>(made.get())->getWideString(), L"made");
}

// ---- resource stream over the 10-byte resource "TEN_BYTES" of type "PNG" ----

struct StreamRelease {
  // The stream is a counted COM object, so the smart pointer gives up its reference through
  // Release instead of deleting an object others may still hold.
  void operator()(ResourceStream* s) const { s->Release(); }
};
using StreamPtr = std::unique_ptr<ResourceStream, StreamRelease>;

// The new stream starts with one reference, which the returned pointer owns. Each call gives an
// independent stream at position 0.
StreamPtr openTenBytes() {
  StreamPtr stream(new ResourceStream);
  EXPECT_TRUE(stream->open(CResourceDescription("TEN_BYTES"), "PNG"));
  return stream;
}

int64_t seek(ResourceStream& stream, int64_t offset, DWORD origin, HRESULT* result) {
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER position;
  // A start value no seek in these tests can produce: the resource has 10 bytes, so a position of
  // 99 means Seek wrote nothing.
  position.QuadPart = 99;
  *result = stream.Seek(move, origin, &position);
  return static_cast<int64_t>(position.QuadPart);
}

int64_t tell(ResourceStream& stream) {
  HRESULT result;
  // Moving by 0 from the current position reports it without changing it.
  return seek(stream, 0, STREAM_SEEK_CUR, &result);
}

TEST(ResourceStream, ReadsInChunksUntilTheEnd) {
  StreamPtr stream = openTenBytes();
  char buffer[8] = {};
  ULONG read = 99;
  // Ten bytes in chunks of four give 4, 4 and 2. The short third read still counts as S_OK;
  // S_FALSE comes when no byte is left.
  const struct {
    HRESULT result;
    ULONG bytes;
    const char* text;
  } reads[] = {{S_OK, 4, "0123"}, {S_OK, 4, "4567"}, {S_OK, 2, "89"}, {S_FALSE, 0, ""}};
  for (const auto& expected : reads) {
    // Clearing all 8 bytes keeps the text terminated after a read of up to 4, and removes
    // leftovers: without it the third chunk would read "8967" instead of "89".
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(stream->Read(buffer, 4, &read), expected.result);
    EXPECT_EQ(read, expected.bytes);
    EXPECT_STREQ(buffer, expected.text);
  }
  // Revert goes back to the start, which the next read proves by returning '0'. That read also
  // shows that the byte count pointer may be null.
  EXPECT_EQ(stream->Revert(), S_OK);
  EXPECT_EQ(stream->Read(buffer, 1, nullptr), S_OK);
  EXPECT_EQ(buffer[0], '0');

  STATSTG stat;
  // The filler makes fields that Stat leaves alone visible: the null name below must have been
  // written, not merely found there.
  std::memset(&stat, 0xAB, sizeof stat);
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 10u);
  EXPECT_EQ(stat.pwcsName, nullptr);
}

TEST(ResourceStream, SeeksWithinZeroToSizeAndRefusesWithAnError) {
  // The target is the origin plus the offset and must lie in 0 to 10. From 2, an offset of -3
  // gives -1 and is refused, so the position stays 2; from the end, -10 gives exactly 0. With
  // INT64_MAX from the end, 10 + INT64_MAX does not fit in 64 bits, so the range has to be checked
  // without that sum overflowing.
  const struct {
    int64_t start;
    int64_t offset;
    DWORD origin;
    bool accepted;
    int64_t position;
  } cases[] = {
      {0, 9, STREAM_SEEK_SET, true, 9},
      {0, 10, STREAM_SEEK_SET, true, 10},  // to the end
      {0, 11, STREAM_SEEK_SET, false, 0},
      {0, -1, STREAM_SEEK_SET, false, 0},
      {2, -3, STREAM_SEEK_CUR, false, 2},
      {2, -2, STREAM_SEEK_CUR, true, 0},
      {2, 8, STREAM_SEEK_CUR, true, 10},
      {2, 0, STREAM_SEEK_END, true, 10},
      {2, -10, STREAM_SEEK_END, true, 0},
      {2, -11, STREAM_SEEK_END, false, 2},
      {2, 1, STREAM_SEEK_END, false, 2},
      {2, INT64_MIN, STREAM_SEEK_CUR, false, 2},
      {2, INT64_MAX, STREAM_SEEK_END, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " origin " << c.origin);
    // A fresh stream per case keeps a position left by one case out of the next.
    StreamPtr stream = openTenBytes();
    HRESULT result;
    seek(*stream, c.start, STREAM_SEEK_SET, &result);
    const int64_t reported = seek(*stream, c.offset, c.origin, &result);
    if (c.accepted) {
      EXPECT_EQ(result, S_OK);
      EXPECT_EQ(reported, c.position);
    } else {
      // An error, never a success code a decoder would read on from.
      EXPECT_EQ(result, STG_E_INVALIDFUNCTION);
      EXPECT_TRUE(FAILED(result));
    }
    // Asked of the stream itself, since a refused seek must leave the old position in force.
    EXPECT_EQ(tell(*stream), c.position);
  }
  StreamPtr stream = openTenBytes();
  HRESULT result;
  // The valid origins are 0, 1 and 2, so 3 is refused even though an offset of 0 would be
  // harmless.
  seek(*stream, 0, 3, &result);
  EXPECT_EQ(result, STG_E_INVALIDFUNCTION);
  // At the end a read gives nothing.
  seek(*stream, 0, STREAM_SEEK_END, &result);
  char byte = 0;
  ULONG read = 1;
  EXPECT_EQ(stream->Read(&byte, 1, &read), S_FALSE);
  EXPECT_EQ(read, 0u);
}

TEST(ResourceStream, InterfacesCountsAndUnsupportedOperations) {
  StreamPtr stream = openTenBytes();
  IUnknown* unknown = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // All three interfaces lie on one inheritance chain, so the IUnknown answer is the same address
  // as the stream.
  EXPECT_EQ(unknown, static_cast<IStream*>(stream.get()));
  ISequentialStream* sequential = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&sequential)), S_OK);
  IStream* full = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&full)), S_OK);
  void* other = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(stream->QueryInterface(IID_IStorage, &other), E_NOINTERFACE);
  EXPECT_EQ(other, reinterpret_cast<void*>(0x1234));
  // 1 + three answers.
  EXPECT_EQ(stream->AddRef(), 5u);
  EXPECT_EQ(stream->Release(), 4u);
  // The count is back at 4 here. These two releases bring it to 2 and the next one to 1, the
  // reference that the smart pointer still owns and gives up at the end of the test.
  unknown->Release();
  sequential->Release();
  EXPECT_EQ(full->Release(), 1u);

  ULONG written = 0;
  ULARGE_INTEGER zero{};
  EXPECT_EQ(stream->Write("x", 1, &written), E_NOTIMPL);
  EXPECT_EQ(stream->SetSize(zero), E_NOTIMPL);
  EXPECT_EQ(stream->CopyTo(nullptr, zero, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream->LockRegion(zero, zero, 0), E_NOTIMPL);
  EXPECT_EQ(stream->UnlockRegion(zero, zero, 0), E_NOTIMPL);
  IStream* clone = nullptr;
  EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
}

TEST(ResourceStream, MissingResourceLeavesAnEmptyStream) {
  // Covers an unknown name, an unknown number and a null name. Each open fails, and a read
  // afterwards acts as at the end of an empty stream.
  for (const CResourceDescription& desc : {CResourceDescription("NO_SUCH_RESOURCE"), CResourceDescription(4711u),
                                           CResourceDescription(static_cast<UTF8StringPtr>(nullptr))}) {
    StreamPtr stream(new ResourceStream);
    EXPECT_FALSE(stream->open(desc, "PNG"));
    char byte = 0;
    ULONG read = 7;
    EXPECT_EQ(stream->Read(&byte, 1, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
  }
  // The right name under another type is not found either.
  StreamPtr stream(new ResourceStream);
  EXPECT_FALSE(stream->open(CResourceDescription("TEN_BYTES"), "RCDATA"));
}

// ---- timers ----

struct CountingCallback : IPlatformTimerCallback {
  int fired{0};
  // When set, points at the variable holding the timer. Firing clears that variable and may
  // destroy the timer while its own callback is still running, so the timer code must not use its
  // members after fire() returns.
  SharedPointer<IPlatformTimer>* stopOnFire{nullptr};
  void fire() override {
    ++fired;
    if (stopOnFire)
      *stopOnFire = nullptr;
  }
};

TEST(WinTimer, StartsOneSystemTimerAndFiresThroughItsId) {
  CountingCallback callback;
  // Counts are compared with this starting value, so timers already running elsewhere in the
  // process do not matter.
  const std::size_t before = WinTimer::getRunningTimerCount();
  {
    WinTimer timer(&callback);
    EXPECT_FALSE(timer.stop());
    timer.start(1000);
    const UINT_PTR id = timer.getTimerId();
    ASSERT_NE(id, 0u);
    timer.start(10);  // already running: nothing changes
    EXPECT_EQ(timer.getTimerId(), id);
    EXPECT_EQ(WinTimer::getRunningTimerCount(), before + 1);

    // Calling the procedure directly avoids waiting for the 1000 ms interval. The id alone selects
    // the timer; the window handle is null.
    WinTimer::timerProc(nullptr, WM_TIMER, id, 0);
    EXPECT_EQ(callback.fired, 1);
    WinTimer::timerProc(nullptr, WM_TIMER, id + 12345, 0);  // no timer of ours
    EXPECT_EQ(callback.fired, 1);

    EXPECT_TRUE(timer.stop());
    EXPECT_EQ(timer.getTimerId(), 0u);
    EXPECT_FALSE(timer.stop());
    // A WM_TIMER message may still be queued when a timer is stopped. Its id is no longer known by
    // then, so the callback stays at one call.
    WinTimer::timerProc(nullptr, WM_TIMER, id, 0);
    EXPECT_EQ(callback.fired, 1);
    // A stopped timer can be started again. It is left running here so that leaving the block
    // tests the destructor.
    timer.start(1000);
    EXPECT_EQ(WinTimer::getRunningTimerCount(), before + 1);
  }
  // Destruction stops it.
  EXPECT_EQ(WinTimer::getRunningTimerCount(), before);
}

TEST(WinTimer, FiresThroughTheMessageLoopAndMayBeReleasedFromItsCallback) {
  CountingCallback callback;
  SharedPointer<IPlatformTimer> timer = IPlatformTimer::create(&callback);
  ASSERT_NE(dynamic_cast<WinTimer*>(timer.get()), nullptr);
  // Must be set before the loop runs, so that the very first call releases the only reference this
  // test holds.
  callback.stopOnFire = &timer;
  timer->start(1);
  // Waits for messages, never a fixed sleep; the limit only ends a broken run.
  const DWORD limit = GetTickCount() + 10000;
  // Taking the difference as a signed number keeps the limit right across a wrap of the tick
  // counter: it turns zero or negative once 10 seconds have passed.
  while (callback.fired == 0 && static_cast<int32_t>(limit - GetTickCount()) > 0) {
    // Wakes on any queued input or after 100 ms at the latest, so the time limit is checked again
    // even if no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    // Thread timers are delivered by DispatchMessageW, which calls the timer procedure. Draining
    // the queue also lets a second firing show up, which the count of exactly 1 would catch.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
  }
  EXPECT_EQ(callback.fired, 1);
  EXPECT_EQ(timer, nullptr);
}

// ---- GDI+ start-up ----

TEST(GDIPlusGlobals, RunsFromTheFirstEnterToTheLastExit) {
  // The count is process-wide, so each earlier test must have paired its enter and exit calls.
  ASSERT_EQ(GDIPlusGlobals::getUseCount(), 0);
  for (int i = 0; i < 3; ++i)
    GDIPlusGlobals::enter();
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), 3);
  // A standard font made while GDI+ runs.
  ASSERT_NE(kSystemFont->getPlatformFont(), nullptr);
  ASSERT_TRUE(kSystemFont->hasPlatformFont());
  GDIPlusGlobals::exit();
  // Two exits take the count from 3 to 1. GDI+ is still in use, so the font made above must
  // survive.
  GDIPlusGlobals::exit();
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), 1);
  EXPECT_TRUE(kSystemFont->hasPlatformFont());
  GDIPlusGlobals::exit();
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), 0);
  // GDI+ objects must not outlive its shutdown, so the last exit also drops the platform font
  // cached in the shared standard font.
  EXPECT_FALSE(kSystemFont->hasPlatformFont());
  GDIPlusGlobals::exit();  // unpaired: nothing happens
  EXPECT_EQ(GDIPlusGlobals::getUseCount(), 0);
  // Started anew on the next enter.
  {
    // The scope pairs enter and exit with the block. Asking for the font again builds a new
    // platform font, and leaving the block drops it as the last exit did before.
    GDIPlusScope scope;
    EXPECT_EQ(GDIPlusGlobals::getUseCount(), 1);
    EXPECT_NE(kSystemFont->getPlatformFont(), nullptr);
  }
  EXPECT_FALSE(kSystemFont->hasPlatformFont());
}

}  // namespace
}  // namespace QPNGUI
