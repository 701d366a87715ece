// The editor of a plug-in without a panel of its own: one row per parameter (name, a value
// control by the parameter's type, the value as text, the unit) on the "def_" bitmaps, 20
// pixels a row and 31 rows a page, with page buttons at the top and bottom right.
//
// The editor is 386 pixels wide and as high as the first page's rows plus 20. The row panes
// belong to the main view; the row list only points at them and is emptied by Close. UI
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "old/zoldguieditor.h"

class ZBitmapClickButton;
class ZControl;
class ZTextEdit;

class ZDefaultEditor : public ZOldGuiEditor {
public:
    static constexpr int32_t kWidth = 386;
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kRowsPerPage = 31;
    static constexpr int32_t kPageUpTag = 1000;
    static constexpr int32_t kPageDownTag = 1001;

    struct Row {
        ZTextEdit* name = nullptr;
        ZControl* value = nullptr;
        ZTextEdit* valueText = nullptr;
        ZTextEdit* unit = nullptr;
    };

    // Sized for the parameters of the storage that the host answers now, if any.
    explicit ZDefaultEditor(ZEditorWrapper* inEditorWrapper);
    ~ZDefaultEditor() override;

    // The page buttons turn the page at a value of 0.5 or more; then every tag goes on as a
    // control gesture.
    void ValueChanged(int32_t inTag, float inValue) override;
    void BuildGui() override;
    void Close() override;
    // The base, then the row's name and unit are read again.
    void UpdateParameter(int32_t inIndex) override;
    // Shows the rows of page p (0 .. last page) and the buttons that lead on; other pages
    // are ignored.
    virtual void ShowPage(int32_t inPage);

    int32_t GetCurrentPage() const { return mCurrentPage; }
    int32_t GetLastPage() const { return mLastPage; }
    const std::vector<Row>& GetRows() const { return mRows; }
    ZBitmapClickButton* GetPageUpButton() { return mPageUp; }
    ZBitmapClickButton* GetPageDownButton() { return mPageDown; }

    // The editor's height for a number of parameters.
    static int32_t HeightFor(int32_t inParameterCount);

private:
    void AddRow(int32_t inIndex);

    std::vector<Row> mRows;
    ZBitmapClickButton* mPageUp = nullptr;
    ZBitmapClickButton* mPageDown = nullptr;
    int32_t mCurrentPage = 0;
    int32_t mLastPage = 0;
};
