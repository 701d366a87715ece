// Empty positions, importing, renaming and the recall of refused chunks, on the real device
// memory object.
#include <QSignalSpy>
#include <QTranslator>

#include "support.h"
#include "xhclient/elements.h"

namespace xh::mixer::test {
namespace {


// The insert points of the four inputs.
QList<int32_t> insertPoints(client::IXHQuorvel* memory) {
    QList<int32_t> out;
    for (uint16_t channel = 0; channel < 4; ++channel)
        for (uint16_t element : {client::ChFxInsPrePatch, client::ChFxInsPostPatch}) {
            int32_t v = -1;
            memory->GetValue(element, channel, &v, 0);
            out << v;
        }
    return out;
}

TEST_F(SceneTest, FirstEmptySceneIsTheLowestFreeUserPositionAndPosition21NeverCounts) {
    EXPECT_EQ(scenes->firstEmptyScene(), 1);
    fill(1, 3);
    EXPECT_EQ(scenes->firstEmptyScene(), 4);
    EXPECT_TRUE(scenes->hasEmptyScene());
    fill(5, 20);
    EXPECT_EQ(scenes->firstEmptyScene(), 4);
    fill(4, 4);
    EXPECT_EQ(scenes->firstEmptyScene(), -1);
    EXPECT_FALSE(scenes->hasEmptyScene());

    // Position 21 filled from a file, or empty: all twenty filled is still -1.
    const QString path = file(QStringLiteral("full.XH-LN4"), sceneDocument(scenes));
    ASSERT_TRUE(scenes->readSceneFile(nullptr, path, false));
    ASSERT_FALSE(scenes->isSceneEmpty(kCurrentScenePosition));
    EXPECT_EQ(scenes->firstEmptyScene(), -1);
    EXPECT_FALSE(scenes->isSceneEditable(0));
    EXPECT_FALSE(scenes->isSceneEditable(kCurrentScenePosition));
    EXPECT_TRUE(scenes->isSceneEditable(20));
}

TEST_F(SceneTest, RenamingNeverMarksTheScenesModified) {
    fill(2, 2);
    const QString path = file(QStringLiteral("one.XH-LN4"), sceneDocument(scenes));
    ASSERT_TRUE(scenes->readSceneFile(nullptr, path, false));
    ASSERT_FALSE(scenes->isModified());
    for (int position : {0, 2, 7, 21}) scenes->setSceneName(position, QStringLiteral("Renamed"));
    EXPECT_EQ(scenes->sceneName(2), QStringLiteral("Renamed"));
    EXPECT_FALSE(scenes->isModified());
}

// A file of scenes 3 ("Verse") and 9 ("Bridge"), with a current state.
class ImportTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(scenes->storeScene(3, QStringLiteral("Verse")));
        ASSERT_TRUE(scenes->storeScene(9, QStringLiteral("Bridge")));
        source = file(QStringLiteral("source.XH-LN4"), sceneDocument(scenes));
        scenes->initializeScenes();
        ASSERT_TRUE(scenes->storeScene(5, QStringLiteral("Mine")));
        scenes->setCurrentScene(2);
    }
    QString source;
};

TEST_F(ImportTest, ImportingReadsIntoTheImportListOnlyAndNeverRecalls) {
    QSignalSpy recalls(scenes, &SceneMemory::sceneRecall);
    ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    EXPECT_EQ(scenes->importSceneName(3), QStringLiteral("Verse"));
    EXPECT_EQ(scenes->importSceneName(9), QStringLiteral("Bridge"));
    EXPECT_FALSE(scenes->isSceneEmpty(9, true));
    EXPECT_TRUE(scenes->isSceneEmpty(kCurrentScenePosition, true));
    EXPECT_EQ(scenes->importSceneName(22), QString());
    // The scenes themselves, the current scene and the file name are untouched.
    EXPECT_EQ(scenes->sceneName(5), QStringLiteral("Mine"));
    EXPECT_TRUE(scenes->isSceneEmpty(3));
    EXPECT_EQ(scenes->currentScene(), 2);
    EXPECT_EQ(scenes->fileName(), QString());
    EXPECT_EQ(recalls.count(), 0);
}

TEST_F(ImportTest, AssignmentsApplyOnceTheLastPerTargetWinningAndOnlyTheCurrentRecalls) {
    ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    QSignalSpy recalls(scenes, &SceneMemory::sceneRecall);
    EXPECT_FALSE(scenes->assignImport(3, 7));
    EXPECT_FALSE(scenes->assignImport(9, 7));
    EXPECT_FALSE(scenes->assignImport(3, 5));
    EXPECT_FALSE(scenes->assignImport(3, -1));
    EXPECT_FALSE(scenes->assignImport(99, 4));
    EXPECT_TRUE(scenes->isSceneEmpty(7));  // staged only

    scenes->setCurrentScene(0);
    EXPECT_FALSE(scenes->importOverwritesModified());
    EXPECT_FALSE(scenes->applyImport());
    EXPECT_EQ(recalls.count(), 0);
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Bridge"));
    EXPECT_EQ(scenes->record(7)->number, 7);
    EXPECT_EQ(scenes->sceneName(5), QStringLiteral("Verse"));
    EXPECT_TRUE(scenes->isSceneEmpty(4));
    // The import list is emptied and nothing stays staged.
    EXPECT_TRUE(scenes->isSceneEmpty(3, true));
    scenes->setSceneName(7, QStringLiteral("Kept"));
    EXPECT_FALSE(scenes->applyImport());
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Kept"));

    // A copy for the current scene is recalled.
    ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    scenes->setCurrentScene(7);
    scenes->assignImport(3, 7);
    EXPECT_TRUE(scenes->applyImport());
    EXPECT_EQ(recalls.count(), 1);
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("Verse"));
}

TEST_F(ImportTest, ClearingDropsTheAssignmentsAndTheImportList) {
    ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    scenes->assignImport(3, 6);
    scenes->clearImport();
    EXPECT_TRUE(scenes->isSceneEmpty(3, true));
    EXPECT_FALSE(scenes->applyImport());
    EXPECT_TRUE(scenes->isSceneEmpty(6));
}

TEST_F(ImportTest, OverwritingTheModifiedCurrentSceneIsReported) {
    ASSERT_TRUE(scenes->readSceneFile(nullptr, source, true));
    scenes->setCurrentScene(5);
    scenes->assignImport(9, 6);
    auto* memory = setup->memoryApi();
    ASSERT_TRUE(makeModified(memory));
    EXPECT_FALSE(scenes->importOverwritesModified());  // not the current scene
    scenes->assignImport(9, 5);
    EXPECT_TRUE(scenes->importOverwritesModified());
    memory->ClearModified();
    EXPECT_FALSE(scenes->importOverwritesModified());
}

// A chunk the device memory refuses is tried before anything is removed: the inputs keep their
// insert effects and nothing is recalled.
TEST_F(SceneTest, ARefusedChunkIsNeitherRecalledNorCostsTheInserts) {
    auto* memory = setup->memoryApi();
    ASSERT_EQ(memory->InsertEffect(0, 0, 0), S_OK);
    ASSERT_EQ(memory->InsertEffect(1, 2, 1), S_OK);
    const QList<int32_t> inserts = insertPoints(memory);
    QSignalSpy recalls(scenes, &SceneMemory::sceneRecall);

    // A scene file with the chunk is refused whole, for the scenes and for the import list.
    const QByteArray bad("\1\2\3", 3);
    const QByteArray scene = "<SceneData><Scene No=\"4\" name=\"Bad\" sz=\"3\">" + bad.toBase64() +
                             "</Scene></SceneData>";
    const QString path = file(QStringLiteral("bad.XH-LN4"), "<XH-LN4File>" + scene + "</XH-LN4File>");
    {
        Answerer answers;
        EXPECT_FALSE(scenes->readSceneFile(nullptr, path, false));
        EXPECT_FALSE(scenes->readSceneFile(nullptr, path, true));
        EXPECT_EQ(answers.boxes, QStringList(2, QStringLiteral("Invalid file.")));
    }
    EXPECT_TRUE(scenes->isSceneEmpty(4));
    EXPECT_TRUE(scenes->isSceneEmpty(4, true));

    // Likewise in place of the initial data, which stays as it was.
    const QByteArray initial = scenes->record(0)->data;
    ASSERT_FALSE(initial.isEmpty());
    const QString zero = file(QStringLiteral("zero.XH-LN4"),
                              "<XH-LN4File><SceneData><Scene No=\"0\" name=\"Bad\" sz=\"3\">" +
                                  bad.toBase64() + "</Scene></SceneData></XH-LN4File>");
    {
        Answerer answers;
        EXPECT_FALSE(scenes->readSceneFile(nullptr, zero, false));
        EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")});
    }
    EXPECT_EQ(scenes->record(0)->data, initial);

    // The settings file still keeps it as it was stored; its recall changes nothing.
    QXmlStreamReader settings("<Dev>" + scene + "</Dev>");
    ASSERT_TRUE(settings.readNextStartElement());
    scenes->readSceneElements(settings);
    ASSERT_EQ(scenes->sceneName(4), QStringLiteral("Bad"));
    EXPECT_FALSE(scenes->recallScene(4));
    EXPECT_EQ(recalls.count(), 0);
    EXPECT_EQ(insertPoints(memory), inserts);

    // As a file's current state: refused whole, with the lists, current scene and modified
    // state as they were.
    ASSERT_TRUE(scenes->storeScene(6, QStringLiteral("Mine")));
    scenes->setCurrentScene(6);
    const bool modified = scenes->isModified();
    Answerer answers;
    EXPECT_FALSE(scenes->readSceneFile(nullptr, file(QStringLiteral("cur.XH-LN4"), currentDataFile(bad)),
                                       false));
    EXPECT_EQ(answers.boxes, QStringList{QStringLiteral("Invalid file.")});
    EXPECT_EQ(scenes->sceneName(6), QStringLiteral("Mine"));
    EXPECT_EQ(scenes->sceneName(4), QStringLiteral("Bad"));
    EXPECT_TRUE(scenes->isSceneEmpty(kCurrentScenePosition));
    EXPECT_EQ(scenes->currentScene(), 6);
    EXPECT_EQ(scenes->isModified(), modified);
    EXPECT_EQ(scenes->fileName(), QString());
    EXPECT_EQ(recalls.count(), 0);
    EXPECT_EQ(insertPoints(memory), inserts);

    // A good chunk still takes the inserts away before it comes in.
    EXPECT_TRUE(scenes->recallScene(0));
    EXPECT_EQ(recalls.count(), 1);
    EXPECT_NE(insertPoints(memory), inserts);
}

// Base64 text is taken only whole: any character outside the standard alphabet, white space
// inside it, a "=" before the end or a group cut short is damage. Values worked out by hand:
// "QUJD" is "ABC", "QUI=" is "AB", "QQ==" is "A".
TEST(SceneBase64Test, OnlyWholeStandardTextIsDecoded) {
    const struct {
        const char* text;
        bool ok;
        QByteArray bytes;
    } cases[] = {
        {"", true, {}},
        {"QUJD", true, "ABC"},
        {"QUI=", true, "AB"},
        {"QQ==", true, "A"},
        {"QUJDQQ==", true, "ABCA"},
        {"+/+/", true, "\xfb\xff\xbf"},
        {"\n    QUJD\r\n\t", true, "ABC"},  // white space around the text
        {"    ", true, {}},
        {"QUJ!", false, {}},
        {"QU*D", false, {}},
        {"QU JD", false, {}},
        {"QUJD\nQQ==", false, {}},     // a line break inside
        {"QU=D", false, {}},           // "=" before the end
        {"QUJD=QQ=", false, {}},
        {"Q===", false, {}},           // three padding characters
        {"====", false, {}},
        {"QUJ", false, {}},            // a cut group
        {"QUJDQ", false, {}},
        {"QQ=", false, {}},
        {"QUJ-", false, {}},           // the URL alphabet is not the standard one
        {"QUJ_", false, {}},
        {"QUJ\u00c4", false, {}},      // a letter outside ASCII
    };
    for (const auto& c : cases) {
        QByteArray bytes("left over");
        EXPECT_EQ(decodeBase64(QString::fromUtf8(c.text), bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

// The settings file's scene block: a scene or current state with damaged Base64 text is left
// out, the rest loads; a damaged current state is not recalled, so nothing goes to the device.
TEST_F(SceneTest, TheSettingsFileLeavesOutOnlyItsDamagedScenes) {
    fill(4, 5);
    const QByteArray good = scenes->record(4)->data.toBase64();
    const QByteArray table = "<MuteStatus ChSz=\"6\" OutChSz=\"1\">AQEBAQEB</MuteStatus>"
                             "<FxInsPosStatus ChSz=\"4\">AAAAAA==</FxInsPosStatus>"
                             "<ChFxTypeStatus ChSz=\"4\">AQEBAQ==</ChFxTypeStatus>";
    const QByteArray damagedTable = QByteArray(table).replace("AAAAAA==", "AA!AAA==");
    const QByteArray size = QByteArray::number(scenes->record(4)->data.size());
    auto scene = [&](int number, const QByteArray& chunk, const QByteArray& tables) {
        return "<Scene No=\"" + QByteArray::number(number) + "\" name=\"F" + QByteArray::number(number) +
               "\" sz=\"" + size + "\">" + chunk + tables + "</Scene>";
    };
    QByteArray damagedChunk = good;
    damagedChunk[good.size() / 2] = '*';
    // A comment inside the text is no part of it: the text around it is the chunk.
    const QByteArray withComment = good.left(8) + "<!-- note -->" + good.mid(8);
    const QByteArray block =
        "<Dev><SceneData>" + scene(7, good, table) + scene(8, damagedChunk, table) +
        scene(9, good, damagedTable) + scene(10, withComment, table) + "</SceneData><CurrentScene>7</CurrentScene><CurrentData sz=\"" +
        size + "\">" + good + damagedTable + "</CurrentData><View mode=\"2\" outCh=\"1\"/></Dev>";
    scenes->initializeScenes();
    fill(9, 9);
    QSignalSpy recalls(scenes, &SceneMemory::sceneRecall);
    QXmlStreamReader settings(block);
    ASSERT_TRUE(settings.readNextStartElement());
    scenes->readSceneElements(settings);
    EXPECT_FALSE(settings.hasError());
    EXPECT_EQ(scenes->sceneName(7), QStringLiteral("F7"));
    EXPECT_EQ(scenes->record(7)->data.toBase64(), good);
    EXPECT_EQ(scenes->record(7)->fxTypes, QByteArray(4, '\1'));
    EXPECT_TRUE(scenes->isSceneEmpty(8));
    EXPECT_EQ(scenes->sceneName(8), QStringLiteral("---"));
    EXPECT_EQ(scenes->sceneName(9), QStringLiteral("S9"));  // as it was
    EXPECT_EQ(scenes->record(10)->data.toBase64(), good);
    EXPECT_TRUE(scenes->isSceneEmpty(kCurrentScenePosition));
    EXPECT_EQ(recalls.count(), 0);
    EXPECT_EQ(scenes->currentScene(), 7);
    EXPECT_EQ(scenes->viewSettings().mode, 2);
    EXPECT_EQ(scenes->viewSettings().outCh, 1);

    // The same current state, sound, is recalled.
    QXmlStreamReader sound("<Dev><CurrentData sz=\"" + size + "\">" + good + table + "</CurrentData></Dev>");
    ASSERT_TRUE(sound.readNextStartElement());
    scenes->readSceneElements(sound);
    EXPECT_EQ(recalls.count(), 1);
    EXPECT_FALSE(scenes->isSceneEmpty(kCurrentScenePosition));
}

}  // namespace
}  // namespace xh::mixer::test

namespace xh::mixer::test {
namespace {

// The texts of the scene files and the import dialog have their Japanese entries.
TEST(SceneTextTest, JapaneseTranslationsCoverTheSceneTexts) {
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(":/tr_ja.qm")));
    const struct {
        const char* context;
        const char* text;
    } texts[] = {
        {"xh::mixer::SceneMemory", " already exists.\nDo you want to overwrite it?"},
        {"xh::mixer::SceneMemory", "Failed to write file (%1)."},
        {"xh::mixer::SceneMemory", "Invalid file."},
        {"xh::mixer::ImportSceneDlg", "Parameter is modified.\nOK?"},
    };
    for (const auto& t : texts) EXPECT_FALSE(translator.translate(t.context, t.text).isEmpty()) << t.text;
}

}  // namespace
}  // namespace xh::mixer::test
