// The about view: a picture with two lines of text in a system font ("Arial") over it, each
// left-aligned and vertically centred in its own rectangle. Nothing but the picture is drawn
// while the first text is empty. UI thread only.
#pragma once

#include <cstdint>

#include "controls/zpicture.h"

class DGM_AboutPicture : public ZBitmapPicture {
public:
    static constexpr int32_t kTextSize = 256;  // 255 bytes and a terminating zero

    DGM_AboutPicture(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag);
    ~DGM_AboutPicture() override;

    static DGM_AboutPicture* Create(ZGuiEditor* inGuiEditor, const ZRect& inRect, int32_t inTag,
                                    ZBitmap* inBackBitmap, const ZPoint& inBackOffset, const char* inFirstText,
                                    const ZRect& inFirstRect, const char* inSecondText, const ZRect& inSecondRect,
                                    int32_t inFontSize, const ZColor& inTextColour);

    // The enabled look in both states.
    void DrawEnabled(ZCanvas* inCanvas, uint32_t inTime) override;
    void DrawDisabled(ZCanvas* inCanvas, uint32_t inTime) override;

    // Texts are cut to 255 bytes on a character boundary; rectangles are given relative to
    // the picture's top-left corner.
    virtual void SetFirstText(const char* inText);
    virtual void SetFirstTextRect(const ZRect& inRect);
    virtual void SetSecondText(const char* inText);
    virtual void SetSecondTextRect(const ZRect& inRect);
    virtual void SetFontSize(int32_t inSize) { mFontSize = inSize; }
    virtual void SetTextColour(const ZColor& inColour) { mTextColour = inColour; }

    const char* GetFirstText() const { return mFirstText; }
    const char* GetSecondText() const { return mSecondText; }
    ZRect GetFirstTextRect() const { return mFirstRect; }
    ZRect GetSecondTextRect() const { return mSecondRect; }

private:
    ZRect Shifted(const ZRect& inRect);

    char mFirstText[kTextSize] = {};
    ZRect mFirstRect;
    char mSecondText[kTextSize] = {};
    ZRect mSecondRect;
    int32_t mFontSize = 8;
    ZColor mTextColour{255, 255, 255};
};
