// The morph-data library on a folder built for each test: what is listed, the sort order, the
// visible list with a folder open, and the search by name.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "klmd_collection.h"
#include "klmd_manager.h"
#include "klmd_temp_folder.h"
#include "misc/zstream.h"
#include "strip_effect_fixture.h"
#include "zchannel_stripstorage.h"

namespace fs = std::filesystem;

namespace {

using chstriptest::TempFolder;

struct Line {
    std::string name;
    int32_t depth;
    bool operator==(const Line&) const = default;
};

std::vector<Line> Visible(KLMD_Manager& m) {
    std::vector<Line> lines;
    for (KLMD_Select* s : m.GetVisibleList()) lines.push_back({s->GetData()->GetName(), s->GetDepth()});
    return lines;
}

std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << l.name << "@" << l.depth;
}

// b.kld, A.KLD, c.txt, folders Z and y; y holds q.kld, P.kld and folder x (with deep.kld and
// a folder of its own), which lie too deep to be listed; Z holds z.kld.
void Populate(const TempFolder& t) {
    t.file("b.kld", 512, 1);
    t.file("A.KLD", 512, 2);
    t.file("c.txt", 512);
    t.file("Z/z.kld", 512);
    t.file("y/q.kld", 512);
    t.file("y/P.kld", 512);
    t.file("y/x/deep.kld", 512);
    t.folder("y/x/further");
}

TEST(MorphLibrary, ListsSortsAndOpensFolders) {
    TempFolder t;
    Populate(t);
    KLMD_Manager m(nullptr, t.utf8());
    m.Load();
    EXPECT_EQ(Visible(m), (std::vector<Line>{{"y", 0}, {"Z", 0}, {"A", 0}, {"b", 0}}));
    KLMD_DataList& top = m.GetCollection();
    ASSERT_EQ(top.size(), 4u);
    EXPECT_TRUE(top[0]->IsFolder());
    EXPECT_FALSE(top[2]->IsFolder());
    EXPECT_EQ(top[2]->GetSize(), 512);
    EXPECT_EQ(top[2]->GetData()[0], 2);
    // Only one level of subfolders: y's folder x and its files are not listed.
    top[0]->SetOpen(true);
    m.RebuildVisibleList();
    EXPECT_EQ(Visible(m), (std::vector<Line>{{"y", 0}, {"P", 1}, {"q", 1}, {"Z", 0}, {"A", 0}, {"b", 0}}));
    KLMD_DataList children;
    top[0]->GetChildren(children);
    EXPECT_EQ(children.size(), 2u);
}

TEST(MorphLibrary, FindByNameIsExactAndNeverAFolder) {
    TempFolder t;
    Populate(t);
    KLMD_Manager m(nullptr, t.utf8());
    m.Load();
    KLMD_Data* q = m.FindByName("q");
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->IsFolder());
    EXPECT_NE(m.FindByName("A"), nullptr);
    EXPECT_EQ(m.FindByName("a"), nullptr);
    EXPECT_EQ(m.FindByName("y"), nullptr);
    EXPECT_EQ(m.FindByName("deep"), nullptr);
    EXPECT_EQ(m.FindInList("P", 1, "", m.GetCollection()), m.FindByName("P"));
    EXPECT_EQ(m.FindInList("q", 1, "", m.GetCollection()), q);
    // A length beyond the name: nothing matches, and nothing past the name's end is read,
    // even against a name longer than that length.
    t.file(std::string(60, 'b') + ".kld", 512);
    m.ClearCollection();
    m.Load();
    ASSERT_NE(m.FindByName(std::string(60, 'b').c_str()), nullptr);
    const std::unique_ptr<char[]> shortName(new char[2]{'b', '\0'});
    EXPECT_EQ(m.FindInList(shortName.get(), 40, "", m.GetCollection()), nullptr);
}

TEST(MorphLibrary, EmptyFilesAreFoldersAndLargeFilesAreCut) {
    TempFolder t;
    t.file("empty.kld", 0);
    t.file("big.kld", 70000, 9);
    t.file(".kld", 512);
    KLMD_Manager m(nullptr, t.utf8());
    m.Load();
    EXPECT_EQ(Visible(m), (std::vector<Line>{{"empty", 0}, {"big", 0}}));
    KLMD_Data* empty = m.GetCollection()[0];
    EXPECT_TRUE(empty->IsFolder());
    EXPECT_TRUE(empty->Children().empty());
    EXPECT_EQ(m.FindByName("empty"), nullptr);
    KLMD_Data* big = m.FindByName("big");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetSize(), kKLMD_MaxFileBytes);
    EXPECT_EQ(big->GetData()[kKLMD_MaxFileBytes - 1], 9);
}

#ifndef _WIN32
// A file that holds fewer bytes than its size said when it was listed (cut meanwhile; a
// kernel file that tells a page) keeps only what was read: no zeros stand in for the rest.
TEST(MorphLibrary, AFileReadShorterThanItsSizeKeepsWhatWasRead) {
    const std::filesystem::path shorter = "/sys/kernel/profiling";
    std::error_code ec;
    const uintmax_t told = std::filesystem::file_size(shorter, ec);
    std::ifstream in(shorter, std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ec || told <= held.size()) GTEST_SKIP() << "no file here that reads shorter than its size";
    TempFolder t;
    std::filesystem::create_symlink(shorter, t.path / "cut.kld");
    KLMD_Manager m(nullptr, t.utf8());
    m.Load();
    KLMD_Data* cut = m.FindByName("cut");
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(cut->GetSize(), int32_t(held.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut->GetData()), held.size()), held);
}

TEST(MorphLibrary, OnlyFilesAreRead) {
    // A pipe named like a data set would block the scan (and the plug-in's creation) for good.
    TempFolder t;
    t.file("a.kld", 512);
    ASSERT_EQ(mkfifo((t.path / "pipe.kld").c_str(), 0600), 0);
    KLMD_Manager m(nullptr, t.utf8());
    m.Load();
    EXPECT_EQ(Visible(m), (std::vector<Line>{{"a", 0}}));
}
#endif

TEST(MorphLibrary, MissingFolderGivesAnEmptyLibrary) {
    TempFolder t;
    KLMD_Manager m(nullptr, (t.path / "absent").string());
    m.Load();
    EXPECT_TRUE(m.GetCollection().empty());
    EXPECT_TRUE(m.GetVisibleList().empty());
}

TEST(MorphLibrary, StateLoadMakesTheSavedSetCurrent) {
    TempFolder t;
    t.file("Set One.kld", 512);
    SetMorphDataFolderOverride(t.utf8());
    std::vector<uint8_t> state(720);
    {
        chstriptest::StripEffectRig rig;
        rig.effect->SetMorphDataName("Set One");
        ZMemoryStream out(state.data(), 720, 0);
        rig.effect->SaveState(&out);
    }
    chstriptest::StripEffectRig rig;
    SetMorphDataFolderOverride({});
    KLMD_Manager* manager = nullptr;
    ASSERT_TRUE(rig.effect->QueryObject(10000, &manager));
    EXPECT_EQ(manager->GetCurrent(), nullptr);
    ZMemoryStream in(state.data(), 720, 720);
    rig.effect->LoadState(&in);
    ASSERT_NE(manager->GetCurrent(), nullptr);
    EXPECT_STREQ(manager->GetCurrent()->GetName(), "Set One");
}

TEST(MorphLibrary, NamesAreCutToWholeCharacters) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string text, kept;
    };
    const Case cases[] = {
        {std::string(253, 'n') + euro, std::string(253, 'n')},          // over the limit
        {std::string(252, 'n') + euro + "x", std::string(252, 'n') + euro},  // fits exactly
        {std::string(254, 'n') + "\xE2\x82", std::string(254, 'n')},    // already cut in a state
        {"short " + euro, "short " + euro},
    };
    for (const Case& c : cases) {
        KLMD_Data d;
        d.SetFolderName(c.text.c_str());
        EXPECT_EQ(std::string(d.GetName()), c.kept) << c.text.size();
    }
}

}  // namespace
