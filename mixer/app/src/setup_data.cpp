/*
 * Keeps the mixer's state in front of the device memory object. Both constructors end in init,
 * which takes a reference to that object, asks it for the model service and only then builds mute
 * and solo and the scene memory. Most setters store a value and emit a signal, while the output
 * channel and the high-pass frequency are also written to the device. Scene bytes pass through the
 * recall functions, so a byte that names no setting leaves the stored value alone. Without the
 * object or its service the effect vectors stay empty, and the channel accessors fall back to 0.
 */
#include "setup_data.h"

#include <algorithm>

#include "devparam/effect_kinds.h"
#include "effect_manager.h"
#include "mute_solo.h"
#include "quorvel/quorvel_object.h"
#include "scene_recall.h"
#include "scene_memory.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {


// One strip of the fixed layout. Both strips of an input pair carry the same linkedName, and
// deviceChannel is the channel number passed to the device memory object.
struct ChannelRow {
    const char* name;
    const char* linkedName;
    int deviceChannel;
};
constexpr ChannelRow kChannels[8] = {
    {"ANLG 1", "ANLG1 + ANLG2", 0}, {"ANLG 2", "ANLG1 + ANLG2", 1},
    {"ANLG 3", "ANLG3 + ANLG4", 2}, {"ANLG 4", "ANLG3 + ANLG4", 3},
    {"DAW", "DAW", 0},              {"DAW", "DAW", 0},
    {"MASTER", "MASTER", 0},        {"MASTER", "MASTER", 0},
};

// The position in this table is the sampling-frequency index, so its order must stay as it is:
// 96000 is index 3.
constexpr uint32_t kRates[recall::kSamplingFrequencyCount] = {44100, 48000, 88200, 96000, 176400, 192000};

// The remembered mute states as the scene memory stores and loads them.
class MuteSoloMemory final : public MuteMemory {
public:
    explicit MuteSoloMemory(MuteSolo* muteSolo) : muteSolo_(muteSolo) {}
    QByteArray memoryBytes() const override {
        QByteArray out;
        muteSolo_->appendMemory(out);
        return out;
    }
    void loadMemory(const QByteArray& bytes) override {
        // A record longer than the column count is cut here, so mute and solo is never told of
        // more bytes than it has columns.
        const auto size = std::min<qsizetype>(bytes.size(), MuteSolo::columnCount());
        muteSolo_->loadMemory(bytes.constData(), int(size));
    }
    void setMemoryLoaded(bool loaded) override { muteSolo_->setMemoryLoaded(loaded); }

private:
    MuteSolo* muteSolo_;
};

}  // namespace

SetupData::SetupData(QObject* parent) : QObject(parent) {
    void* object = nullptr;
    if (quorvel::Quorvel::Create(nullptr, client::kIID_IXHQuorvel, &object) != S_OK) {
        // The effect managers are still built, so their accessors stay valid without a device
        // memory object.
        init(nullptr);
        return;
    }
    auto* memory = static_cast<client::IXHQuorvel*>(object);
    memory->Initialize();
    init(memory);
    // init has taken its own reference, so the one from Create is given back here.
    memory->Release();
}

SetupData::SetupData(QObject* parent, client::IXHQuorvel* memory) : QObject(parent) {
    init(memory);
}

void SetupData::init(client::IXHQuorvel* memory) {
    effectManager_ = new EffectManager(this);
    masterEffectManager_ = new MasterEffectManager(this);
    if (!memory) return;
    memory->AddRef();
    memoryApi_ = memory;
    void* service = nullptr;
    // The reference in memoryApi_ is kept on this path, and the destructor releases it.
    if (memoryApi_->QueryInterface(client::kIID_IModelService, &service) != S_OK) return;
    modelService_ = static_cast<client::IModelService*>(service);
    fxInsertPoint_.fill(0, 4);
    chFxKind_.fill(0, 4);
    gtrFxType_.fill(0, 4);
    muteSolo_ = new MuteSolo(this);
    muteSolo_->setParent(this);
    // Built before the scene memory, which receives the bare pointer; as a member it is destroyed
    // after the destructor body has deleted the scene memory.
    muteMemory_ = std::make_unique<MuteSoloMemory>(muteSolo_);
    sceneMemory_ = new SceneMemory(this, muteMemory_.get());
    connect(sceneMemory_, &SceneMemory::sceneRecall, muteSolo_, &MuteSolo::slotSceneRecall);
}

// The children are deleted by hand because QObject would delete them only in its own destructor,
// after this body has released the interfaces they use.
SetupData::~SetupData() {
    // Their windows hold the memory object: they go before it.
    delete effectManager_;
    delete masterEffectManager_;
    // The scene memory holds a reference to the service of its own and uses mute and solo;
    // mute and solo holds one to the memory object.
    delete sceneMemory_;
    delete muteSolo_;
    if (modelService_) modelService_->Release();
    if (memoryApi_) memoryApi_->Release();
}

void SetupData::setViewType(int v) {
    if (v == viewType_) return;
    viewType_ = v;
    emit viewTypeChanged(v);
}

void SetupData::setSamplingFrequency(int index) {
    if (index == samplingFrequency_) return;
    samplingFrequency_ = index;
    emit samplingFrequencyChanged(index);
}

void SetupData::setKnobMouseControl(int v) {
    knobMouseControl_ = v;
    emit knobMouseControlChanged(v);
}

void SetupData::setSliderMouseControl(int v) {
    sliderMouseControl_ = v;
    emit sliderMouseControlChanged(v);
}

// The signal goes out before the value is stored, so a directly connected slot that calls blind()
// still gets the previous state.
void SetupData::setBlind(bool b) {
    emit blindEnabled(b);
    blind_ = b;
}

void SetupData::setOutputChannel(int ch) {
    if (!isOutputChannel(ch) || ch == outputChannel_) return;
    outputChannel_ = ch;
    if (memoryApi_) {
        memoryApi_->SetValue(client::PatchMasterMeter, 0, ch, 0, 0, true);
        memoryApi_->SetValue(client::PatchDawMeter, 0, ch, 0, 0, true);
    }
    emit outputChannelChanged(ch);
}

void SetupData::setHpfFrequency(int v) {
    if (!memoryApi_) return;
    for (uint16_t ch = 0; ch < 4; ++ch) memoryApi_->SetValue(client::ChHpfFreq, ch, v, 0, 0, true);
}

// A missing memory object and a failed read both give 0, which callers cannot tell from a stored
// 0.
int32_t SetupData::read(uint16_t element, uint16_t channel) const {
    int32_t v = 0;
    if (!memoryApi_ || memoryApi_->GetValue(element, channel, &v, 0) != S_OK) return 0;
    return v;
}

bool SetupData::isPairLinked(int index) const {
    // deviceChannel answers 0 for the strips past the inputs, so without this check they would
    // report the first input's link.
    if (index < 0 || index > 3) return false;
    return read(client::ChPairOnf, uint16_t(deviceChannel(index))) != 0;
}

// On reset the values pointer is not read; otherwise it must hold four bytes. The bytes 1, 7, 0, 1
// set inputs 0, 2 and 3 and leave input 1 as it was.
void SetupData::setFxInsertPoints(const char* values, bool reset) {
    if (fxInsertPoint_.size() != 4) return;
    for (int ch = 0; ch < 4; ++ch) {
        const int v = reset ? 0 : recall::insertPoint(static_cast<unsigned char>(values[ch]));
        if (v == recall::kKeep) continue;
        fxInsertPoint_[ch] = v;
        emit fxInsPointChanged(ch, v);
    }
}

void SetupData::setFxInsertPoint(int channel, int value) {
    if (channel < 0 || channel >= fxInsertPoint_.size()) return;
    fxInsertPoint_[channel] = value;
    emit fxInsPointChanged(channel, value);
}

int SetupData::fxInsertPoint(int channel) const {
    return channel >= 0 && channel < fxInsertPoint_.size() ? fxInsertPoint_[channel] : 0;
}

// The combined index is split into two vectors but emitted whole: index 3 is stored as kind 1 with
// amp type 2. The bounds check also turns away every channel while the vectors are empty.
void SetupData::setChannelFxType(int channel, int index) {
    if (channel < 0 || channel >= chFxKind_.size()) return;
    const devparam::ChannelEffectParts parts = devparam::SplitChannelEffect(index);
    chFxKind_[channel] = parts.insert;
    gtrFxType_[channel] = parts.amp;
    emit chFxTypeChanged(channel, index);
}

void SetupData::setChannelFxTypes(const char* codes, bool reset) {
    for (int ch = 0; ch < 4; ++ch) {
        const int code = reset ? 0 : recall::effectCode(static_cast<unsigned char>(codes[ch]));
        if (code != recall::kKeep) setChannelFxType(ch, code);
    }
}

QByteArray SetupData::fxInsertPointBytes() const {
    // Four zero bytes are the starting point, so the result keeps its length even when the vector
    // is empty.
    QByteArray out(4, '\0');
    for (int ch = 0; ch < fxInsertPoint_.size(); ++ch) out[ch] = char(fxInsertPoint_[ch]);
    return out;
}

QByteArray SetupData::channelFxTypeBytes() const {
    QByteArray out(4, '\0');
    for (int ch = 0; ch < chFxKind_.size(); ++ch) out[ch] = char(devparam::JoinChannelEffect({chFxKind_[ch], gtrFxType_[ch]}));
    return out;
}

int SetupData::guitarFxType(int channel) const {
    return channel >= 0 && channel < gtrFxType_.size() ? gtrFxType_[channel] : 0;
}

int SetupData::channelFxKind(int channel) const {
    return channel >= 0 && channel < chFxKind_.size() ? chFxKind_[channel] : 0;
}

QString SetupData::channelName(int index, bool linked) const {
    if (index < 0 || index > 7) return {};
    return QString::fromLatin1(linked ? kChannels[index].linkedName : kChannels[index].name);
}

QString SetupData::shortChannelName(int index) {
    if (index < 0 || index > 7) return {};
    return QString::fromLatin1(kChannels[index].name);
}

int SetupData::deviceChannel(int index) {
    return index >= 0 && index <= 7 ? kChannels[index].deviceChannel : 0;
}

int SetupData::stripKind(int index) {
    if (index == 0 || index == 1) return 0;
    if (index == 2 || index == 3) return 1;
    return -1;
}

// Strips 0 and 1 share phantom channel 0. The channel pointer may be null, and it is left
// untouched when the answer is false.
bool SetupData::phantomPowerChannel(int index, int* channel) {
    if (index != 0 && index != 1) return false;
    if (channel) *channel = 0;
    return true;
}

// Only an exact rate matches: 48000 gives 1, 48001 gives -1.
int SetupData::samplingFrequencyIndex(uint32_t hz) {
    for (int i = 0; i < recall::kSamplingFrequencyCount; ++i)
        if (kRates[i] == hz) return i;
    return -1;
}

// Gives the new amp type to the first strip whose device channel has the amp patched before or
// after the processing, then stops. Strips 4 to 7 map to device channel 0, which strip 0 has
// already tested.
void SetupData::slotChGtrFxTypeChanged(uint32_t val) {
    for (int ch = 0; ch < 8; ++ch) {
        const auto device = uint16_t(deviceChannel(ch));
        if (read(client::ChGtrFxInsPrePatch, device) != 0 || read(client::ChGtrFxInsPostPatch, device) != 0) {
            setChannelFxType(ch, devparam::JoinChannelEffect({devparam::kInsertAmp, int(val)}));
            return;
        }
    }
}

}  // namespace xh::mixer
