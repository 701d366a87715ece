// One record of an editor layout table: the control's type, tag, rectangles, bitmaps and
// settings. Kinds: 0 an ordinary control, 1 a VU meter, 2 a value text.
#pragma once

#include <cstdint>

enum : int32_t { kZLayoutControl = 0, kZLayoutVuMeter = 1, kZLayoutValueText = 2 };

struct ZControlLayoutRecord {
    int32_t type = 0;  // 0 .. 17
    int32_t tag = -2;
    int32_t kind = kZLayoutControl;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t hitX = 0, hitY = 0, hitWidth = 0, hitHeight = 0;  // used when width and height are non-zero
    const char* bitmapName = nullptr;
    int32_t bitmapOffsetX = 0, bitmapOffsetY = 0;
    int32_t frameCount = 0;
    const char* backgroundName = nullptr;
    int32_t backgroundOffsetX = 0, backgroundOffsetY = 0;
    uint8_t textRed = 0, textGreen = 0, textBlue = 0, useTextColor = 0;
    uint8_t backRed = 0, backGreen = 0, backBlue = 0, useBackColor = 0;
    int32_t dialAngleStart = 0, dialAngleEnd = 0;
    int32_t dialCenterX = 0, dialCenterY = 0;
    int32_t dialCounterClockwise = 0;
    int32_t sliderHandleWidth = 0, sliderHandleHeight = 0;
    int32_t sliderStyle = 0;
    int32_t togglePosition1 = 0, togglePosition2 = 0;
    int32_t toggleStyle = 0;
    int32_t multiButtonIndex = 0;
    int32_t glyphWidth = 0;
    int32_t glyphHeight = 0;  // or the text size in points
    int32_t textX = 0, textY = 0, textWidth = 0, textHeight = 0;
    int32_t textAlignment = 0;  // 0 left, 1 centred, else right
    int32_t textEditMode = 0;
};
