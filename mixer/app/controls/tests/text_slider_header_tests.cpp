// The value field's header stands on its own: nothing else is included before it.
#include "text_slider.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueFieldHeader, EditorOnlyWhileEditing) {
    xh::mixer::TextSliderController field(nullptr, QRect(0, 0, 46, 12));
    EXPECT_EQ(field.editor(), nullptr);
    field.openEditor();
    EXPECT_NE(field.editor(), nullptr);
}

}  // namespace
