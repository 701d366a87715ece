/*
 * Checks how file extensions compare, how a selector keeps its default extension, and how a run
 * delivers its paths. TestSelector stands in for the dialog: a run copies the preset paths into
 * the result and notifies the delegate before it returns, so the tests can look at the outcome
 * straight away. The last test needs a frame with a window and checks what a modal run does to a
 * collector of invalid rectangles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qpngui/lib/cfileselector.h"
#include "view_fixtures.h"

using namespace QPNGUI;
using namespace QPNGUI::test;

namespace {

// No platform dialog exists here: this one "chooses" its paths at once.
class TestSelector : public CNewFileSelector {
public:
  using CNewFileSelector::CNewFileSelector;
  std::vector<UTF8String> paths;
  // Keeps the delegate alive after the run, so that a test can count its references and notify it
  // again.
  SharedPointer<CBaseObject> lastDelegate;

protected:
  bool runInternal(CBaseObject* delegate) override {
    lastDelegate = delegate;
    // The result has to be filled before the notification, because the callback reads the paths
    // from the selector while notify() is still running.
    result = paths;
    delegate->notify(this, kSelectEndMessage);
    return true;
  }
  void cancelInternal() override {}
  bool runModalInternal() override {
    result = paths;
    return true;
  }
};

TEST(FileExtension, EqualOnAnyNonEmptyMatch) {
  struct Case {
    CFileExtension a, b;
    bool equal;
  };
  const Case cases[] = {
      {{"Wave", "wav"}, {"Audio", "wav"}, true},                            // extension
      {{"A", "aif", "audio/aiff"}, {"B", "aiff", "audio/aiff"}, true},      // MIME type
      {{"A", "x", "", 0, "public.a"}, {"B", "y", "", 0, "public.a"}, true},  // type identifier
      {{"A", "x", "", 0x57415645}, {"B", "y", "", 0x57415645}, true},               // Mac types, both set
      {{"A", "x", "", 0}, {"B", "y", "", 0}, false},                        // empty texts never match
      {{"A", "x", "", 0x57415645}, {"B", "y", "", 0}, false},
      {{"Same", ""}, {"Same", ""}, true},                                    // all fields equal
      {{"One", ""}, {"Two", ""}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.getDescription().getString() << " " << c.b.getDescription().getString();
    // Compared both ways round, as a match must not depend on which side holds the empty field.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  CFileExtension moved("Wave", "wav", "audio/wav", 7, "public.wav");
  // Moving takes the number along with the texts: the source is left with an empty extension and a
  // Mac type of 0 instead of 7.
  CFileExtension target(std::move(moved));
  EXPECT_EQ(target.getMimeType(), "audio/wav");
  EXPECT_EQ(target.getMacType(), 7);
  EXPECT_TRUE(moved.getExtension().empty());
  EXPECT_EQ(moved.getMacType(), 0);
}

TEST(FileSelector, DefaultExtensionIsSetOnceAndReusesAnEqualEntry) {
  TestSelector selector;
  selector.addFileExtension(CFileExtension("Wave", "wav", "audio/wav"));
  selector.addFileExtension(CFileExtension("AIFF", "aif", "audio/aiff"));
  DebugRecorder debug;
  // Description and extension both differ from the AIFF entry, but the MIME type is equal. The
  // existing entry becomes the default and the list stays at two.
  selector.setDefaultExtension(CFileExtension("Audio", "aiff", "audio/aiff"));
  ASSERT_NE(selector.getDefaultExtension(), nullptr);
  EXPECT_EQ(selector.getDefaultExtension()->getDescription(), "AIFF");
  EXPECT_EQ(selector.getExtensions().size(), 2u);
  // The refused call must leave no trace besides the warning: Midi neither replaces the default
  // nor joins the list.
  selector.setDefaultExtension(CFileExtension("Midi", "mid"));
  EXPECT_EQ(debug.text,
            "QPNGUI Warning: It's not allowed to set a default extension twice on a CFileSelector instance\n");
  EXPECT_EQ(selector.getDefaultExtension()->getDescription(), "AIFF");
  EXPECT_EQ(selector.getExtensions().size(), 2u);

  // Without an equal entry the default is appended; later additions keep it in place.
  TestSelector other;
  other.setDefaultExtension(CFileExtension("Midi", "mid"));
  other.addFileExtension(CFileExtension("Wave", "wav"));
  EXPECT_EQ(other.getExtensions().size(), 2u);
  EXPECT_EQ(other.getDefaultExtension()->getExtension(), "mid");

  // Equal addresses show that both calls return one shared object and not a fresh copy.
  EXPECT_EQ(&CNewFileSelector::getAllFilesExtension(), &CNewFileSelector::getAllFilesExtension());
  EXPECT_EQ(CNewFileSelector::getAllFilesExtension().getDescription(), "All Files");
}

TEST(FileSelector, RunsReportThroughDelegateOrCallable) {
  TestSelector selector;
  EXPECT_EQ(selector.getResultCount(), 0u);
  // An index past the end gives null; with no results that already holds for index 0.
  EXPECT_EQ(selector.getResultPath(0), nullptr);
  {
    DebugRecorder debug;
    // The cast picks the delegate overload, since run() also takes a callable.
    EXPECT_FALSE(selector.run(static_cast<CBaseObject*>(nullptr)));
    EXPECT_EQ(debug.text,
              "You need to specify a delegate in CNewFileSelector::run (CBaseObject* delegate, void* parentWindow)\n");
  }
  selector.paths = {"/a/one.wav", "/a/two.wav"};
  std::vector<std::string> seen;
  int nullSenders = 0;
  // The callable is wrapped in a delegate object. TestSelector notifies it inside run(), so seen
  // is filled by the time run() returns.
  EXPECT_TRUE(selector.run([&](CNewFileSelector* s) {
    if (!s) {
      ++nullSenders;  // a sender that is not a selector arrives as null
      return;
    }
    for (uint32_t i = 0; i < s->getResultCount(); ++i)
      seen.push_back(s->getResultPath(i));
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"/a/one.wav", "/a/two.wav"}));
  EXPECT_EQ(selector.getResultPath(2), nullptr);
  // The run gave up its own reference: only the platform side holds the callback now.
  EXPECT_EQ(selector.lastDelegate->getNbReference(), 1);

  // The callback answers only the kit's constant, not another text that reads the same.
  const std::string sameText(CNewFileSelector::kSelectEndMessage);
  // The std::string holds its own copy at another address, so comparing the pointers fails where
  // comparing the characters would succeed.
  EXPECT_EQ(selector.lastDelegate->notify(&selector, sameText.c_str()), CBaseObject::kMessageUnknown);
  // A null sender still counts as notified: the callable runs with null and adds to nullSenders,
  // while seen keeps its two paths.
  EXPECT_EQ(selector.lastDelegate->notify(nullptr, CNewFileSelector::kSelectEndMessage),
            CBaseObject::kMessageNotified);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(nullSenders, 1);
}

class FileSelectorFrameTest : public FrameTest {};

TEST_F(FileSelectorFrameTest, RunFlushesAndDetachesTheInvalidRectCollector) {
  CFrame::CollectInvalidRects collector(frame);
  frame->setCollectInvalidRects(&collector);
  frame->invalidRect(CRect(0, 0, 10, 10));
  TestSelector selector(frame);
  EXPECT_TRUE(selector.runModal());
  // The collector is still in scope here, so it was the run and not the collector's destructor
  // that detached it.
  EXPECT_EQ(frame->getCollectInvalidRects(), nullptr);
  EXPECT_FALSE(window->getInvalidRects().empty());
}

}  // namespace
