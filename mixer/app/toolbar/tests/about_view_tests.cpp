// The about page's version rows and hidden page, on a setup model without a device and on the
// mixer's window on the simulated device; the hidden page's scroll and fades.
#include <QLabel>
#include <QTest>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "about_view.h"
#include "area_manager.h"
#include "easter_egg.h"
#include "support.h"
#include "timing.h"

namespace xh::mixer::test {
namespace {

class AboutViewTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        setTimeScalePercent(5);
        view = std::make_unique<AboutView>(nullptr, setup.get(), nullptr);
    }
    void TearDown() override {
        view.reset();
        SceneTest::TearDown();
    }
    QStringList rows() {
        QStringList out;
        for (int r = 0; r < AboutView::kRows; ++r)
            out << view->nameLabel(r)->text() + QLatin1Char('|') + view->versionLabel(r)->text();
        return out;
    }
    void answer(const char16_t* a, const char16_t* b, const char16_t* c) {
        const char16_t* texts[] = {a, b, c};
        view->onFirmwareVersion(texts);
        QCoreApplication::sendPostedEvents(view.get());
    }
    std::unique_ptr<AboutView> view;
};

TEST_F(AboutViewTest, RowsTakeTheirOwnTextsAndKeepThemForANullOrACommaText) {
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Tarnmix XH-LN4 V1.0.1"));
    answer(u"1.00", nullptr, u"3.00");
    EXPECT_EQ(rows(), (QStringList{"Boot|1.00", "|", "Sub|3.00"}));
    answer(u"1.01", u"2.01", u"3.01");
    EXPECT_EQ(rows(), (QStringList{"Boot|1.01", "Main|2.01", "Sub|3.01"}));
    answer(u"1.02", nullptr, u"3,02");
    EXPECT_EQ(rows(), (QStringList{"Boot|1.02", "Main|2.01", "Sub|3.01"}));
    EXPECT_FALSE(view->timeOut().isActive());
}

TEST_F(AboutViewTest, WithoutAnAnswerEveryRowSaysSoAfterTheTimeOut) {
    // The request goes out after 1 ms; the unconnected device never answers.
    ASSERT_TRUE(waitUntil([&] { return view->timeOut().isActive(); }, 2000));
    EXPECT_EQ(view->timeOut().interval(), scaled(5000));
    const QString none = QStringLiteral("cannot get version.");
    EXPECT_TRUE(waitUntil([&] { return view->versionLabel(2)->text() == none; }, 5000));
    EXPECT_EQ(rows(), (QStringList{"Boot|" + none, "Main|" + none, "Sub|" + none}));
    // A late answer still fills the rows.
    answer(u"1.00", u"2.00", u"3.00");
    EXPECT_EQ(rows(), (QStringList{"Boot|1.00", "Main|2.00", "Sub|3.00"}));
}

// A version text wider than its 120-pixel field (a long device text, the Japanese "cannot get
// version", whose cut end would read "can get") widens the field to the page's margin; a short
// one leaves the field as laid out.
TEST_F(AboutViewTest, AVersionTextIsShownWholeAsFarAsThePageReaches) {
    const auto shownWhole = [](const QLabel* l) {
        return l->width() >= l->fontMetrics().horizontalAdvance(l->text());
    };
    answer(u"1.00", u"2.00.0000 build 20261226 release candidate", u"3.00");
    EXPECT_EQ(view->versionLabel(0)->geometry(), QRect(60, 109, 120, 15));
    EXPECT_GT(view->versionLabel(1)->width(), 120);
    EXPECT_TRUE(shownWhole(view->versionLabel(1)));
    EXPECT_EQ(view->versionLabel(1)->geometry().topLeft(), QPoint(60, 128));
    answer(u"1.00", u"2.00", u"3.00");  // shorter again: back to the laid-out field
    EXPECT_EQ(view->versionLabel(1)->geometry(), QRect(60, 128, 120, 15));
    answer(u"1.00", u"88888888888888888888888888888888888888888888888888888888888888888888888888888888",
           u"3.00");
    EXPECT_EQ(view->versionLabel(1)->geometry().right(), 481 - 20 - 1);  // no further than the margin

    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral(":/tr_ja.qm")));
    QCoreApplication::installTranslator(&japanese);
    view->slotTimeOut();
    QCoreApplication::removeTranslator(&japanese);
    EXPECT_EQ(view->versionLabel(2)->text(), QStringLiteral("バージョンを取得できません。"));
    EXPECT_TRUE(shownWhole(view->versionLabel(2)));
}

TEST_F(AboutViewTest, TheHotSpotOpensTheHiddenPageAndTheNextPressClosesIt) {
    view->show();
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(view->hiddenPage(), nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(373, 349));
    ASSERT_NE(view->hiddenPage(), nullptr);
    EXPECT_EQ(view->hiddenPage()->geometry(), QRect(200, 80, 300, 250));
    // A press on the spot itself closes it and opens no second one.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(360, 334));
    EXPECT_EQ(view->hiddenPage(), nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(365, 340));
    ASSERT_NE(view->hiddenPage(), nullptr);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 400));
    EXPECT_EQ(view->hiddenPage(), nullptr);
}

TEST(EasterEggTest, LinesFadeInBelowTwoHundredFiftyAndTheScrollStartsOverAfter585Ticks) {
    EasterEgg egg(nullptr, 0, 0);
    EXPECT_TRUE(egg.timer().isActive());
    ASSERT_EQ(egg.lines().size(), 14);
    QList<int> start;
    for (const EggLine* line : egg.lines()) start << line->y;
    EXPECT_EQ(start, (QList<int>{255, 280, 305, 330, 355, 380, 405, 430, 455, 480, 505, 530, 570, 585}));
    for (const EggLine* line : egg.lines()) EXPECT_EQ(line->color, QColor(192, 192, 192, 0));

    // Line 1 from 255: at 251, 250 and 249 it has alpha 0, 0 and 6.
    for (int i = 0; i < 4; ++i) egg.updateEgg();
    EXPECT_EQ(egg.lines()[0]->y, 251);
    EXPECT_EQ(egg.lines()[0]->color.alpha(), 0);
    egg.updateEgg();
    EXPECT_EQ(egg.lines()[0]->color.alpha(), 0);
    egg.updateEgg();
    EXPECT_EQ(egg.lines()[0]->y, 249);
    EXPECT_EQ(egg.lines()[0]->color.alpha(), 6);
    // Fully in after 43 steps; fading out from y 49 down.
    for (int i = 6; i < 255 - 49; ++i) egg.updateEgg();
    EXPECT_EQ(egg.lines()[0]->y, 49);
    EXPECT_EQ(egg.lines()[0]->color.alpha(), 255 - 6);

    for (int i = 255 - 49; i < 584; ++i) egg.updateEgg();
    EXPECT_EQ(egg.lines()[13]->y, 1);
    egg.updateEgg();  // tick 585: the last line reaches 0 and everything starts over
    QList<int> again;
    for (const EggLine* line : egg.lines()) {
        again << line->y;
        EXPECT_EQ(line->color.alpha(), 0);
    }
    EXPECT_EQ(again, start);
}

// ---- on the mixer's window and the simulated device ----

class AboutDeviceTest : public DeviceSceneTest {};

TEST_F(AboutDeviceTest, TheDevicesThreeVersionTextsAppearEachTimeThePageOpens) {
    startConnected();
    device->hub()->SetSimulatedVersions("1.23", "4.56", "7.8");
    AreaManager* area = window->areaManager();
    area->setupData()->setViewType(2);
    auto* view = qobject_cast<AboutView*>(area->aboutView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pos(), QPoint(2, 29));
    EXPECT_TRUE(waitUntil([&] { return view->versionLabel(2)->text() == QStringLiteral("7.8"); }));
    EXPECT_EQ(view->nameLabel(0)->text(), QStringLiteral("Boot"));
    EXPECT_EQ(view->versionLabel(0)->text(), QStringLiteral("1.23"));
    EXPECT_EQ(view->nameLabel(1)->text(), QStringLiteral("Main"));
    EXPECT_EQ(view->versionLabel(1)->text(), QStringLiteral("4.56"));
    EXPECT_FALSE(view->timeOut().isActive());
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(365, 340));
    for (int i = 0; i < 300; ++i) view->hiddenPage()->updateEgg();
    shoot(window.get(), "about_view.png");

    // Another opening asks again.
    device->hub()->SetSimulatedVersions("2.0", nullptr, nullptr);
    area->setupData()->setViewType(0);
    area->setupData()->setViewType(2);
    view = qobject_cast<AboutView*>(area->aboutView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(waitUntil([&] { return view->versionLabel(0)->text() == QStringLiteral("2.0"); }));
}


// Holds the service's status relay inside its first version answer until released.
class HoldingObserver final : public client::IStatusObserver {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID, void**) override { return E_FAIL; }
    ULONG XH_COMCALL AddRef() override { return 0; }
    ULONG XH_COMCALL Release() override { return 0; }
    HRESULT XH_COMCALL Notify(uint32_t code, void*, uint32_t) override {
        if (code != client::kStatusVersions || held.exchange(true)) return S_OK;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return S_OK;
    }
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
};

// The page closes while the service is relaying a version answer to it: the close waits for
// the relay, and the relay's call into the page does not wait for the close.
TEST_F(AboutDeviceTest, ClosingThePageWhileAnAnswerIsRelayedDoesNotHang) {
    startConnected();
    void* raw = nullptr;
    ASSERT_EQ(memory()->QueryInterface(client::kIID_IModelService, &raw), S_OK);
    auto* service = static_cast<client::IModelService*>(raw);
    HoldingObserver holder;
    ASSERT_EQ(service->AddStatusObserver(&holder), S_OK);
    AreaManager* area = window->areaManager();
    area->setupData()->setViewType(2);
    QPointer<AboutView> view = qobject_cast<AboutView*>(area->aboutView());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return holder.held.load(); }, 5000));

    std::atomic<bool> closed{false};
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.released = true;
        for (int i = 0; i < 5000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!closed) {
            std::fprintf(stderr, "the about page's close and the version relay wait for each other\n");
            std::_Exit(1);
        }
    });
    delete view.data();
    closed = true;
    release.join();
    service->RemoveStatusObserver(&holder);
    service->Release();
}

}  // namespace
}  // namespace xh::mixer::test
