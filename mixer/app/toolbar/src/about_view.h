// The about page: the program's name and version and the device's three firmware versions,
// asked for each time the page opens, with a hot spot that opens the hidden page.
//
// Threads: the device memory service calls takeVersions on its own thread; it touches only the
// version list, under lock_, and posts an event. Everything else runs on the GUI thread.
#pragma once

#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "base_area.h"
#include "easter_egg.h"
#include "observers.h"

namespace xh::mixer {

class AreaManager;
class LabelController;

class AboutView : public BaseArea, public VersionTarget {
    Q_OBJECT
public:
    AboutView(QWidget* parent, SetupData* setupData, AreaManager* areaManager);
    ~AboutView() override;

    static constexpr int kRows = 3;
    static constexpr QRect kHotSpot{360, 334, 14, 16};

    // Any thread: the three version texts (each may be null), in the rows' order.
    void onFirmwareVersion(const char16_t* const* texts);
    void takeVersions(const char16_t* const* texts) override { onFirmwareVersion(texts); }

    QLabel* titleLabel() const { return title_; }
    QLabel* nameLabel(int row) const { return names_[row]; }
    QLabel* versionLabel(int row) const { return versions_[row]; }
    EasterEgg* hiddenPage() const { return hiddenPage_; }
    const QTimer& timeOut() const { return timer_; }

public slots:
    void slotFirmwareVersionRequest();
    void slotTimeOut();

protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    AreaManager* areaManager_;
    client::IModelService* service_ = nullptr;
    FirmVersionObserver* sink_ = nullptr;
    QMutex lock_;  // guards versionList_ and sink_
    QStringList versionList_;
    QTimer timer_;
    QPointer<EasterEgg> hiddenPage_;
    QLabel* title_ = nullptr;
    QLabel* names_[kRows] = {};
    QLabel* versions_[kRows] = {};
};

}  // namespace xh::mixer
