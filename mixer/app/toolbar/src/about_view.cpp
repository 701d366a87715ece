#include "about_view.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMutexLocker>

#include <algorithm>

#include "area_manager.h"
#include "easter_egg.h"
#include "main_window.h"
#include "mixer_util.h"
#include "setup_data.h"
#include "timing.h"

namespace xh::mixer {

namespace {

constexpr QSize kAboutPageSize{481, 474};
constexpr const char* kPrefixes[AboutView::kRows] = {"Boot,", "Main,", "Sub,"};
constexpr QPoint kHiddenPageAt{200, 80};
constexpr int kVersionWidth = 120;
constexpr int kPageMargin = 20;  // left of the labels, and kept clear on the right

QLabel* label(QWidget* parent, const QRect& geometry) {
    auto* l = new QLabel(parent);
    l->setGeometry(geometry);
    QPalette p = l->palette();
    p.setColor(QPalette::All, QPalette::WindowText, QColor(153, 153, 153));
    l->setPalette(p);
    l->setFont(fontEbm8ExpandedOf(parent));
    return l;
}

// A version text in its row: the field is as laid out, or wider where the text needs it (a long
// device text; a translation, whose cut end could read as its opposite), up to the page's
// right margin.
void setVersionText(QLabel* field, const QString& text) {
    field->setText(text);
    const int room = kAboutPageSize.width() - kPageMargin - field->x();
    const int wanted = field->fontMetrics().horizontalAdvance(text);
    field->resize(std::clamp(wanted, kVersionWidth, std::max(kVersionWidth, room)), field->height());
}

}  // namespace

AboutView::AboutView(QWidget* parent, SetupData* setupData, AreaManager* areaManager)
    : BaseArea(parent, setupData), areaManager_(areaManager) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(QRect(QPoint(0, 0), kAboutPageSize));
    setAcceptDrops(true);
    setObjectName(QStringLiteral("about"));
    setStyleSheet(QStringLiteral("#about { background-image: url(:/images/xh_ln4_back_about.png); }"));
    setAttribute(Qt::WA_StyledBackground);

    title_ = label(this, QRect(20, 88, 170, 15));
    title_->setText(QStringLiteral("Tarnmix XH-LN4") + QStringLiteral(" V") +
                    (setupData ? setupData->version() : QString()));
    for (int row = 0; row < kRows; ++row) {
        names_[row] = label(this, QRect(20, 109 + 19 * row, 36, 15));
        versions_[row] = label(this, QRect(60, 109 + 19 * row, kVersionWidth, 15));
        names_[row]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        versions_[row]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

    client::IXHQuorvel* memory = setupData ? setupData->memoryApi() : nullptr;
    void* service = nullptr;
    if (memory && memory->QueryInterface(client::kIID_IModelService, &service) == S_OK && service) {
        service_ = static_cast<client::IModelService*>(service);
        sink_ = new FirmVersionObserver(this);
        service_->AddStatusObserver(sink_);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AboutView::slotTimeOut);
    QTimer::singleShot(scaled(kVersionRequestDelayMs), this, &AboutView::slotFirmwareVersionRequest);
}

AboutView::~AboutView() {
    // Unregistered before the lock is taken: the service calls the sink under its own list
    // lock, and its removal waits for a call in progress, which takes this page's lock.
    if (service_ && sink_) service_->RemoveStatusObserver(sink_);
    {
        QMutexLocker locked(&lock_);
        delete sink_;
        sink_ = nullptr;
        versionList_.clear();
    }
    if (service_) service_->Release();
}

void AboutView::slotFirmwareVersionRequest() {
    if (!service_) return;
    timer_.start(scaled(kVersionTimeoutMs));
    service_->SendRequest(9, nullptr, 0);
}

void AboutView::onFirmwareVersion(const char16_t* const* texts) {
    {
        QMutexLocker locked(&lock_);
        // One entry per row, so a missing text leaves its own row and no other; an empty
        // entry has no comma and changes nothing.
        versionList_.clear();
        for (int row = 0; row < kRows; ++row)
            versionList_ << (texts && texts[row]
                                 ? QString::fromLatin1(kPrefixes[row]) + fromServiceText(texts[row])
                                 : QString());
    }
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EventFirmwareVersion)));
}

void AboutView::customEvent(QEvent* event) {
    if (int(event->type()) != EventFirmwareVersion) return;
    timer_.stop();
    QMutexLocker locked(&lock_);
    for (int i = 0; i < versionList_.size() && i < kRows; ++i) {
        const QStringList parts = versionList_[i].split(QLatin1Char(','));
        if (parts.size() != 2) continue;
        names_[i]->setText(parts[0]);
        setVersionText(versions_[i], parts[1]);
    }
}

void AboutView::slotTimeOut() {
    timer_.stop();
    for (int row = 0; row < kRows; ++row) {
        names_[row]->setText(QString::fromLatin1(kPrefixes[row]).chopped(1));
        setVersionText(versions_[row], tr("cannot get version."));
    }
}

void AboutView::mousePressEvent(QMouseEvent* event) {
    if (hiddenPage_) {
        delete hiddenPage_.data();
    } else if (kHotSpot.contains(event->position().toPoint())) {
        hiddenPage_ = new EasterEgg(this, kHiddenPageAt.x(), kHiddenPageAt.y());
        return;
    }
    BaseArea::mousePressEvent(event);
}

void AboutView::dragEnterEvent(QDragEnterEvent* event) {
    if (areaManager_ && !AreaManager::sceneFileFromDrop(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AboutView::dropEvent(QDropEvent* event) {
    if (!areaManager_) return;
    areaManager_->loadSceneFile(AreaManager::sceneFileFromDrop(event->mimeData()));
    event->acceptProposedAction();
}

}  // namespace xh::mixer
