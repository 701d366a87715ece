// A whole editor on the Qt back end: opened, painted, dragged and closed, twice (the second
// time with its edit field open), leaving no framework object alive. XH_BACKEND_SHOT names a
// PNG file to keep the painted editor in.
#include <QImage>
#include <QPixmap>
#include <QString>

#include <memory>

#include "controls/zdial.h"
#include "controls/ztextedit.h"
#include "dsp/zeffect.h"
#include "dsp/zliveobjects.h"
#include "support.h"
#include "xh/art/art.h"

namespace backend_test {
namespace {

class Editor : public BackendTest {
protected:
    hwlink_test::MemoryRef memory = hwlink_test::NewMemory();
};

// The knob frame shown at the dial's centre of a painted editor.
int DialFrame(const QImage& image) {
    const xh::art::ImageInfo* knob = xh::art::findImage(kKnobName);
    const ZRect r = EditorLayout().dial;
    return FrameShownAt(image, kKnobName, r.left + knob->cellWidth() / 2, r.top + knob->cellHeight() / 2);
}

// The frame a dial shows for a value: int(value x (frames - 1) + 0.5).
int FrameOf(float value) {
    return int(value * float(xh::art::findImage(kKnobName)->frames - 1) + 0.5f);
}

TEST_F(Editor, OpenedPaintedDraggedAndClosedTwiceLeavesNoFrameworkObject) {
    ASSERT_TRUE(memory);
    const int32_t effects = ZLiveObjects::Count(kZLiveEffect);
    const int32_t editors = ZLiveObjects::Count(kZLiveEditor);
    const int element = ElementOf(kLevel);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        hwlink_test::ClearLog(memory.p);
        auto widget = std::make_unique<EditorWidget>(memory.p);
        EXPECT_EQ(ZLiveObjects::Count(kZLiveEffect), effects + 1);
        EXPECT_EQ(ZLiveObjects::Count(kZLiveEditor), editors + 1);
        widget->show();
        EXPECT_EQ(widget->size(), QSize(691, 190));

        // The program's value, 10 of 127.
        QImage shot = widget->grab().toImage();
        EXPECT_EQ(DialFrame(shot), FrameOf(10.0f / 127));
        EXPECT_TRUE(DeviceWrites(memory.p).empty());

        const QPoint start = Centre(EditorLayout().dial);
        Press(widget.get(), start);
        Move(widget.get(), start - QPoint(0, 15));
        Move(widget.get(), start - QPoint(0, 40));
        Release(widget.get(), start - QPoint(0, 40));
        const std::vector<std::string> writes = DeviceWrites(memory.p);
        ASSERT_FALSE(writes.empty());
        int last = 0;
        for (const std::string& w : writes) {
            int e = -1, channel = -1, value = -1;
            ASSERT_EQ(std::sscanf(w.c_str(), "SetValue %d %d %d", &e, &channel, &value), 3) << w;
            EXPECT_EQ(e, element);
            EXPECT_EQ(channel, 0);
            EXPECT_GE(value, last);
            last = value;
        }
        EXPECT_GT(last, 10);
        EXPECT_EQ(hwlink_test::Read(memory.p, uint16_t(element), 0), last);
        EXPECT_EQ(widget->editor()->GetCapturePane(), nullptr);

        // Painted again: the dial shows the value written.
        shot = widget->grab().toImage();
        EXPECT_EQ(DialFrame(shot), FrameOf(last / 127.0f));
        const QString keep = qEnvironmentVariable("XH_BACKEND_SHOT");
        if (round == 0 && !keep.isEmpty()) {
            EXPECT_TRUE(shot.save(keep, "PNG"));
        }

        // The second editor goes with its edit field open.
        if (round == 1) {
            const QPoint at = Centre(EditorLayout().field);
            Press(widget.get(), at);
            Release(widget.get(), at);
            DoubleClick(widget.get(), at);
            Release(widget.get(), at);
            ASSERT_NE(widget->editor()->field->GetTextEditImp(), nullptr);
            EXPECT_TRUE(widget->editor()->field->GetTextEditImp()->IsOpen());
        }
        widget->close();
        widget.reset();
        EXPECT_EQ(ZLiveObjects::Count(kZLiveEffect), effects);
        EXPECT_EQ(ZLiveObjects::Count(kZLiveEditor), editors);
    }
}

}  // namespace
}  // namespace backend_test
