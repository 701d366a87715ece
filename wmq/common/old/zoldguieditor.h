// The frame of the product editors: a main view with a bitmap background and an about view
// of the same kind that can be shown instead. ZOldGuiEditor keeps them as offscreen views;
// ZOldHoverGuiEditor as hover views (controls in the main layer, overlays in the hover
// layer) with one shared value-text view in the main hover layer.
//
// The view pointers do not own: the editor's pane list does, and Close clears them. A
// missing bitmap is reported and gives a 0 x 0 view and background that later adds and
// setters still work with. Product messages have codes from 10000 up and reach
// HandleEditorMessage as code - 10000. UI thread only.
#pragma once

#include <cstdint>

#include "gui/zcontrollayoutrecord.h"
#include "gui/zguieditor.h"

class ZBitmapPicture;
class ZHoverView;
class ZMultiTextView;

inline constexpr int32_t kZEditorProductCodes = 10000;

class ZOldGuiEditor : public ZGuiEditor {
public:
    explicit ZOldGuiEditor(ZEditorWrapper* inEditorWrapper);
    ~ZOldGuiEditor() override;

    virtual void CreateMainView(const char* inBitmapName);
    virtual void CreateAboutView(const char* inBitmapName);
    // Create the view when it does not exist yet.
    virtual void SetMainBackground(const char* inBitmapName);
    virtual void SetMainDisabledBackground(const char* inBitmapName);
    virtual void SetAboutBackground(const char* inBitmapName);
    virtual void SetAboutDisabledBackground(const char* inBitmapName);
    virtual void ShowMainView();
    virtual void ShowAboutView();
    virtual void AddControlToMainView(ZControl* inControl);
    virtual void AddViewToMainView(ZView* inView);
    virtual void AddVuMeterToMainView(ZControl* inVuMeter, int32_t inTag);
    virtual void AddControlToAboutView(ZControl* inControl);
    virtual void AddViewToAboutView(ZView* inView);
    virtual void AddVuMeterToAboutView(ZControl* inVuMeter, int32_t inTag);
    // Product messages (code - 10000); empty here.
    virtual void HandleEditorMessage(int32_t /*inCode*/, void* /*inData*/) {}

    // The views and backgrounds keep their top-left corners and take the new size.
    void SetSize(int32_t inWidth, int32_t inHeight) override;
    void Open(const ZPoint& inPosition) override;
    void Close() override;
    // The base result; what the base does not take goes to HandleEditorMessage as well.
    bool HandleMessage(int32_t inCode, void* inData) override;
    // A view whose background is dirty is repainted as a whole.
    void Draw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) override;

    // Layout-table placement: meters (kind 1) with their own tag and everything else into
    // the main view. A null control is ignored.
    void AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl) override;
    // Type 0: the main view over the record's bitmap; no control.
    ZControl* CreateBackgroundPicture(const ZControlLayoutRecord& inRecord) override;

    ZView* GetMainView() { return mMainView; }
    ZBitmapPicture* GetMainBackground() { return mMainBackground; }
    ZView* GetAboutView() { return mAboutView; }
    ZBitmapPicture* GetAboutBackground() { return mAboutBackground; }

protected:
    // A new main or about view: an offscreen view here.
    virtual ZView* NewEmbedView(const ZRect& inRect);
    // Where the add operations put controls and views of each view (null without the view).
    virtual ZView* MainContainer() { return mMainView; }
    virtual ZView* AboutContainer() { return mAboutView; }

private:
    // Fetches the bitmap; a missing one is reported and gives null.
    ZBitmap* BackgroundBitmap(const char* inBitmapName);
    // Builds a view and its background over the bitmap and adds them.
    void CreateEmbedView(const char* inBitmapName, bool inAbout);
    void SetBackground(ZBitmapPicture* inPicture, const char* inBitmapName, bool inDisabled);
    // A view without its background is created over the bitmap (as the first one); otherwise
    // the bitmap becomes its normal or disabled background.
    void SetViewBackground(bool inAbout, const char* inBitmapName, bool inDisabled);

    ZView* mMainView = nullptr;
    ZBitmapPicture* mMainBackground = nullptr;
    ZView* mAboutView = nullptr;
    ZBitmapPicture* mAboutBackground = nullptr;
};

class ZOldHoverGuiEditor : public ZOldGuiEditor {
public:
    explicit ZOldHoverGuiEditor(ZEditorWrapper* inEditorWrapper);
    ~ZOldHoverGuiEditor() override;

    virtual void AddControlToMainHoverLayer(ZControl* inControl);
    virtual void AddViewToMainHoverLayer(ZView* inView);
    virtual void AddControlToAboutHoverLayer(ZControl* inControl);
    virtual void AddViewToAboutHoverLayer(ZView* inView);

    void Close() override;
    // Kind 2 (a value text) goes into the shared value-text view, made at the first one.
    void AddCreatedControl(const ZControlLayoutRecord& inRecord, ZControl* inControl) override;

    ZHoverView* GetMainHoverView();
    ZHoverView* GetAboutHoverView();
    ZMultiTextView* GetValueTextView() { return mValueTextView; }

protected:
    ZView* NewEmbedView(const ZRect& inRect) override;
    ZView* MainContainer() override;
    ZView* AboutContainer() override;

private:
    ZMultiTextView* mValueTextView = nullptr;
};
