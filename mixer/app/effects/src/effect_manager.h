// The insert effects of the four analog channels within the DSP's effect units, and the
// effect windows that edit them: at most one channel window per effect type, and the master
// reverb window. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>

#include "devparam/effect_kinds.h"
#include "quorvel/client.h"

class QWidget;

namespace xh::mixer {

class EffectWindow;
class SetupData;

// Effect types of a channel (devparam::ChannelEffectType): 0 Ch.Strip, 1 + amp type for the amps.
inline constexpr int kEffectTypeCount = devparam::kChannelEffectTypeCount;

class EffectManager : public QObject {
    Q_OBJECT
public:
    // memory: the device memory object; null takes SetupData's.
    explicit EffectManager(SetupData* setupData, client::IXHQuorvel* memory = nullptr);
    ~EffectManager() override;

    // Derived from the insert elements of the channel; a failed read counts as 0.
    static int effectUnit(client::IXHQuorvel* memory, int ch);
    // The pair flag of an analog channel; false for any other.
    static bool isLinked(client::IXHQuorvel* memory, int ch);
    static bool isEffectOn(client::IXHQuorvel* memory, int ch) { return effectUnit(memory, ch) != 0; }
    static int effectUnitIndex(client::IXHQuorvel* memory, int ch);
    int effectUnit(int ch) const { return effectUnit(memory(), ch); }
    bool isEffectOn(int ch) const { return isEffectOn(memory(), ch); }
    int effectUnitIndex(int ch) const { return effectUnitIndex(memory(), ch); }

    bool checkEffectType(int ch, int t);
    void onOffClicked(int ch, bool on);
    void changeEffectType(int ch, int t);
    void setEditState(int ch, int state);
    bool isEditOpen(int ch) const;
    EffectWindow* windowFor(int ch) const;
    void closeTypeWindow(int ch, int t);
    void moveInsertPoint(int ch, int insertPoint);
    void linkChanged(int ch, bool on);
    void linkChangedAfter(int ch, bool on);
    void retargetOnPair(int ch);
    void showWindows();
    void hideWindows();
    void closeWindows();
    void deleteWindows();

    // The effect type 0 to 4 of a channel; -1 for an amp type the mixer does not know.
    int effectType(int ch) const;
    int editChannelOf(int type) const { return editChannel.value(type, -1); }
    EffectWindow* window(int type) const;
    client::IXHQuorvel* memory() const;

signals:
    void effectOnOffValueChanged(int ch, bool on);
    void effectEditValueChanged(int ch, int state);

public slots:
    void slotKLMEffectStateChanged(int ch, int state, int fxType = -1);
    void slotEffectChannelChanged(int ch);
    void slotDigitalLayoutChanged();

private:
    // Strict, for a linked channel: only a free place will do, and the partner's edit
    // state follows; otherwise the other kind on the channel gives way.
    bool enableEffect(int ch, bool on, bool strict);
    void closeWindow(int ch);
    void openWindow(int ch);
    EffectWindow* createWindow(int ch);
    void showNoResources();
    bool isLinked(int ch) const { return isLinked(memory(), ch); }
    int insertPoint(int ch) const;
    static int partner(int ch) { return (ch & 1) ? ch - 1 : ch + 1; }

    SetupData* setupData;
    QVector<int> editChannel;
    QVector<QPointer<EffectWindow>> windows;
    QPointer<QWidget> mainWidget;
    client::IXHQuorvel* memory_;
};

class MasterEffectManager : public QObject {
    Q_OBJECT
public:
    explicit MasterEffectManager(SetupData* setupData, client::IXHQuorvel* memory = nullptr);
    ~MasterEffectManager() override;

    void setEditState(int ch, int state);
    void showWindow();
    void hideWindow();
    void closeWindow();
    void deleteWindow();
    EffectWindow* currentWindow() const;
    client::IXHQuorvel* memory() const;

signals:
    void effectEditValueChanged(int ch, int state);

public slots:
    void slotMasterEffectStateChanged(int ch, int state);

private:
    SetupData* setupData;
    QPointer<EffectWindow> window;
    QPointer<QWidget> mainWidget;
    client::IXHQuorvel* memory_;
};

}  // namespace xh::mixer
