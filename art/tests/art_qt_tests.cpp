// The Qt resource collections: every image of the linked groups loads from its Qt path at
// its listed size, and the frame table still tells strips' frames apart through Qt's decoder.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <string_view>

#include "xh/art/art.h"

namespace {

using namespace xh;

TEST(ArtQt, LinkedGroupsLoadFromTheirQtPaths) {
  int loaded = 0;
  for (const art::ImageInfo& info : art::images()) {
    const std::string_view group = info.group;
    if (group != "mixer" && group != "klcs") continue;
    SCOPED_TRACE(info.qtPath);
    const QImage image(QString::fromUtf8(info.qtPath));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), info.width);
    EXPECT_EQ(image.height(), info.height);
    ++loaded;
  }
  EXPECT_GT(loaded, 0);
  // Groups that are not linked are not there.
  EXPECT_TRUE(QImage(QString::fromUtf8(art::findImage("Grid.png")->qtPath)).isNull());
}

TEST(ArtQt, KnobFramesAreToldApartThroughQtsDecoder) {
  const art::ImageInfo* info = art::findImage("xh_knob_wh.png");
  const QImage image(QString::fromUtf8(info->qtPath));
  ASSERT_FALSE(image.isNull());
  for (int k : {0, 1, 60, 120}) {
    const int32_t cx = info->cellWidth() / 2, cy = info->cellY(k) + info->cellHeight() / 2;
    EXPECT_EQ(art::frameAround(*info, cx, cy, [&](int32_t x, int32_t y) {
                const QRgb c = image.pixel(x, y);
                return art::Rgb{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
              }),
              k);
  }
}

}  // namespace
