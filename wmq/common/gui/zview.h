// A pane that contains panes. Children's rects are relative to the view's top-left corner;
// later children lie on top of earlier ones. The view does not own its children (the
// editor's pane list does); destroying it leaves them alive and without parent.
#pragma once

#include "gui/zpane.h"
#include "gui/ztemplatecollection.h"

class ZView : public ZPane {
public:
    ZView(ZGuiEditor* inGuiEditor, const ZRect& inRect);
    ~ZView() override;

    // Draws the whole view when it (or an ancestor) is dirty or the update rect meets it;
    // otherwise lets each child decide.
    void Redraw(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect) override;
    void Draw(ZCanvas* inCanvas, uint32_t inTime) override;
    // The topmost child under the point; never the view itself.
    ZPane* FindPaneAt(ZEvent* inEvent, const ZPoint& inPoint, int32_t inButtons, int32_t inModifiers,
                      uint32_t inTime) override;

    // False for null or a pane already here.
    virtual bool AddPane(ZPane* inPane);
    // False for null or a pane that is not a child; never deletes.
    virtual bool RemovePane(ZPane* inPane);
    virtual void RemoveAllPanes();
    virtual bool ContainsPane(ZPane* inPane) { return mPanes.Contains(inPane); }
    virtual int32_t GetPaneCount() { return mPanes.Count(); }
    // Grows (never shrinks) to cover every child.
    virtual void FitToChildren();
    // With the canvas origin moved by the view's position for the call.
    virtual void RedrawChild(ZPane* inChild, ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    virtual void RedrawChildren(ZCanvas* inCanvas, uint32_t inTime, const ZRect& inUpdateRect);
    virtual void DrawChild(ZPane* inChild, ZCanvas* inCanvas, uint32_t inTime);
    virtual void DrawChildren(ZCanvas* inCanvas, uint32_t inTime);

    ZPane* GetPaneAt(int32_t inIndex) { return mPanes.GetAtChecked(inIndex); }

protected:
    ZTemplatePaneCollection<ZPane>& Panes() { return mPanes; }

private:
    ZTemplatePaneCollection<ZPane> mPanes;
};
