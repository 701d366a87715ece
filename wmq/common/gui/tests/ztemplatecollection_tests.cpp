// The pointer lists: membership rules, deleting removal, order of RemoveAll, look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/ztemplatecollection.h"

namespace {

// Serves as the element of the pointer lists: the look-ups read its tag and name, and its
// destructor appends the tag to a shared vector, so a test can see which items a list deleted and
// in what order. The vector is optional and must outlive the items that point to it.
struct Item {
    Item(int32_t t, std::string n, std::vector<int32_t>* d = nullptr) : tag(t), name(std::move(n)), deaths(d) {}
    ~Item() {
        if (deaths) deaths->push_back(tag);
    }
    int32_t GetTag() { return tag; }
    const char* GetName() { return name.c_str(); }
    int32_t tag;
    std::string name;
    std::vector<int32_t>* deaths;
};

TEST(Collection, AddOnceRemoveWithOrWithoutDeleting) {
    std::vector<int32_t> deaths;
    Item kept(1, "kept");
    ZTemplatePaneCollection<Item> list;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(&kept));
    EXPECT_FALSE(list.Add(&kept));
    auto* owned = new Item(2, "owned", &deaths);
    list.Add(owned);
    EXPECT_EQ(list.IndexOf(owned), 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    EXPECT_FALSE(list.Contains(nullptr));
    EXPECT_EQ(list.GetAtChecked(-1), nullptr);
    // With two items, 2 is the first index past the end.
    EXPECT_EQ(list.GetAtChecked(2), nullptr);
    EXPECT_FALSE(list.Remove(nullptr, true));
    // This item lives on the stack, so the list may only drop the pointer.
    EXPECT_TRUE(list.Remove(&kept, false));
    EXPECT_EQ(list.GetAt(0), owned);  // the rest moved up
    EXPECT_TRUE(list.Remove(owned, true));
    // Exactly one entry: the item was deleted once.
    EXPECT_EQ(deaths, (std::vector<int32_t>{2}));
    EXPECT_EQ(list.Count(), 0);
}

TEST(Collection, RemoveAllDeletesLastFirst) {
    std::vector<int32_t> deaths;
    ZTemplateObjectCollection<Item> list;
    for (int32_t tag : {1, 2, 3}) list.Add(new Item(tag, "", &deaths));
    list.RemoveAll(true);
    EXPECT_EQ(deaths, (std::vector<int32_t>{3, 2, 1}));
}

TEST(Collection, FindByTagAndByName) {
    Item a(4, "klcs_a.png"), b(7, "klcs_b.png"), c(4, "klcs_c.png");
    ZTemplatePaneCollection<Item> panes;
    for (Item* i : {&a, &b, &c}) panes.Add(i);
    EXPECT_EQ(panes.FindByTag(4, 0), &a);
    // The second argument counts matches, not list positions: match 1 is the item at index 2.
    EXPECT_EQ(panes.FindByTag(4, 1), &c);
    EXPECT_EQ(panes.FindByTag(4, -1), nullptr);
    EXPECT_EQ(panes.FindByTag(5, 0), nullptr);
    ZTemplateBitmapCollection<Item> bitmaps;
    for (Item* i : {&a, &b, &c}) bitmaps.Add(i);
    EXPECT_EQ(bitmaps.FindByName("klcs_b.png"), &b);
    // The whole name has to match; a leading part is not enough.
    EXPECT_EQ(bitmaps.FindByName("klcs_b"), nullptr);
    EXPECT_EQ(bitmaps.FindByName(nullptr), nullptr);
}

}  // namespace
