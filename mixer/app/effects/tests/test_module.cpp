// An effect module of the tests' own: the markers come from the build (XH_TEST_KIND and
// XH_TEST_AMP, or XH_TEST_REVERB), the editor is a plain widget (300 x 20 unless
// XH_TEST_EDITOR_W and XH_TEST_EDITOR_H say otherwise), and the object records the mixer's
// calls ("calls") and the states its component is given ("loaded").
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

// The editor's size: small unless the build asks for one as large as the real modules'.
#ifndef XH_TEST_EDITOR_W
#define XH_TEST_EDITOR_W 300
// The height gets its default only together with the width, so a build that sets XH_TEST_EDITOR_W
// must set this one too.
#define XH_TEST_EDITOR_H 20
#endif

#include "stub_component.h"
#include "xhmodules/ixheffect.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

#if defined(XH_TEST_REVERB)
// Reverbs count from 0x20 and amps from 0x10, which keeps the class ids of differently built
// modules apart. Reverb 1 gives 0x21, so its mono id starts with 0x7E570021.
constexpr uint32 kIdBase = 0x20 + XH_TEST_REVERB;
#elif defined(XH_TEST_AMP)
constexpr uint32 kIdBase = 0x10 + XH_TEST_AMP;
#else
constexpr uint32 kIdBase = 0x00;
#endif

const FUID kMonoId(0x7E570000u | kIdBase, 0x1111, 0x2222, 0x3333);
const FUID kStereoId(0x7E570100u | kIdBase, 0x1111, 0x2222, 0x3333);

class RecordingComponent : public mixertest::StubComponent {
public:
    QByteArray state;     // what getState writes
    QByteArray received;  // what setState read last

    tresult XH_COMCALL setState(IBStream* s) override {
        received.clear();
        // The stream is drained in pieces of up to 16 bytes: 40 bytes may arrive as 16, 16 and 8,
        // and the next read gives 0 and ends the loop. Resetting n each time also ends it when a
        // read fails without setting the count.
        char buf[16];
        for (;;) {
            int32 n = 0;
            s->read(buf, sizeof buf, &n);
            if (n <= 0) break;
            received.append(buf, n);
        }
        return kResultOk;
    }
    tresult XH_COMCALL getState(IBStream* s) override {
        int32 n = 0;
        return s->write(state.data(), int32(state.size()), &n);
    }
};

}  // namespace

// The class inherits all four interfaces in every build, but qobject_cast finds only those listed
// in Q_INTERFACES, so the build markers decide what a host can see.
class TestModule : public QObject,
                   public IXHEffect,
                   public IXHEffectChFx,
                   public IXHEffectChGtrFx,
                   public IXHEffectSorvo {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IXHEffect_iid)
#if defined(XH_TEST_REVERB)
    Q_INTERFACES(IXHEffect IXHEffectSorvo)
#elif defined(XH_TEST_AMP)
    Q_INTERFACES(IXHEffect IXHEffectChFx IXHEffectChGtrFx)
#else
    Q_INTERFACES(IXHEffect IXHEffectChFx)
#endif
    Q_PROPERTY(QStringList calls MEMBER calls)
    Q_PROPERTY(QByteArray loaded READ loaded)
    Q_PROPERTY(QByteArray state READ state WRITE setState)

public:
    QWidget* createEditor(QWidget* parent, int key) override {
        calls << QStringLiteral("createEditor");
        // Only the low 16 bits of the key are compared. A refused key still leaves its
        // createEditor entry, because the call is logged first.
        if ((key & 0xFFFF) != kXHEffectEditorKey) return nullptr;
        editor = new QWidget(parent);
        editor->setObjectName(QStringLiteral(XH_TEST_NAME));
        editor->setFixedSize(XH_TEST_EDITOR_W, XH_TEST_EDITOR_H);
        return editor;
    }
    void setMemoryApi(xh::client::IXHQuorvel* api) override {
        calls << QStringLiteral("setMemoryApi %1").arg(api ? 1 : 0);
    }
    void setChannel(int channel) override { calls << QStringLiteral("setChannel %1").arg(channel); }
    QSize getEditorSize() override {
        calls << QStringLiteral("getEditorSize");
        // The guarded pointer turns null when the parent deletes the editor, so the size falls
        // back to 0 x 0 then, as it does before the first createEditor.
        return editor ? editor->size() : QSize(0, 0);
    }
    void setStereo(bool on) override {
        calls << QStringLiteral("setStereo %1").arg(on ? 1 : 0);
        stereo = on;
    }
    // The component is a member of the module, handed out only while an editor exists; the caller
    // gets a pointer it must not delete.
    IComponent* getComponent() override { return editor ? &component : nullptr; }
    const FUID* getClassId() override {
#if !defined(XH_TEST_REVERB) && !defined(XH_TEST_AMP)
        // Only a module with neither the reverb nor the amp marker has a stereo class; the others
        // answer the mono id even after setStereo(true).
        if (stereo) return &kStereoId;
#endif
        return &kMonoId;
    }
    void appendClassIds(std::vector<FUID>* ids) override {
        ids->push_back(kMonoId);
#if !defined(XH_TEST_REVERB) && !defined(XH_TEST_AMP)
        ids->push_back(kStereoId);
#endif
    }
    void setSampleRate(int hz) override { calls << QStringLiteral("setSampleRate %1").arg(hz); }

#if defined(XH_TEST_KIND)
    int getEffectKind() override { return XH_TEST_KIND; }
#else
    // -1 marks a property the module was not built with, here and in the two getters below.
    int getEffectKind() override { return -1; }
#endif
#if defined(XH_TEST_AMP)
    int getAmpType() override { return XH_TEST_AMP; }
#else
    int getAmpType() override { return -1; }
#endif
#if defined(XH_TEST_REVERB)
    int getReverbType() override { return XH_TEST_REVERB; }
#else
    int getReverbType() override { return -1; }
#endif

    QByteArray loaded() const { return component.received; }
    QByteArray state() const { return component.state; }
    // Sets what getState will write next and leaves the received bytes alone, so a test can tell a
    // state it supplied from one the mixer loaded.
    void setState(const QByteArray& s) { component.state = s; }

private:
    // Tests read and empty this list through the property of the same name, needing no more than a
    // QObject pointer.
    QStringList calls;
    QPointer<QWidget> editor;
    RecordingComponent component;
    bool stereo = false;
};

#include "test_module.moc"
