// A scripted host for framework editors: answers object queries from what the test set,
// records parameter edits, reports, resizes and effect messages, and makes bitmaps from the
// generated art or from pixels the test registered. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/zeditorwrapper.h"

class ZEffect;
class ZParameterStorageBase;
class ZVuBuffer;

class ZHeadlessEditorWrapper : public ZEditorWrapper {
public:
    struct Edit {
        int32_t index;
        float value;
    };

    bool SendToEffect(int32_t inCode, void* inData) override;
    // Answers the codes that were set below; nothing else.
    bool QueryObject(int32_t inCode, void* outData) override;
    void EditParameter(int32_t inIndex, float inValue) override { edits.push_back({inIndex, inValue}); }
    void ReportParameter(int32_t inIndex) override { reports.push_back(inIndex); }
    void Resize(int32_t inWidth, int32_t inHeight) override { resizes.push_back({inWidth, inHeight}); }
    bool QueryEditorState() override { return false; }
    // A registered image, else the art image of that name; null for a name in failBitmaps.
    ZBitmapImp* CreateBitmapImp(const char* inName) override;
    // Scripted pop-ups and edit fields; null while failImps is set.
    ZMatrixMenuImp* CreateMatrixMenuImp() override;
    ZTextEditImp* CreateTextEditImp() override;
    void* GetInstance() override { return instance; }
    void* GetParentWindow() override { return parentWindow; }

    void RegisterBitmap(const std::string& inName, int32_t inWidth, int32_t inHeight, std::vector<uint8_t> inRgba);

    // Answers.
    ZEffect* effect = nullptr;
    ZParameterStorageBase* storage = nullptr;
    ZVuBuffer* vuBuffer = nullptr;
    std::optional<double> sampleRate;
    std::optional<int32_t> blockSize;
    std::optional<bool> bypass;
    std::optional<int32_t> channelCount;
    void* instance = nullptr;
    void* parentWindow = nullptr;
    std::vector<std::string> failBitmaps;
    bool failImps = false;

    // Records.
    std::vector<Edit> edits;
    std::vector<int32_t> reports;
    std::vector<std::pair<int32_t, int32_t>> resizes;
    std::vector<int32_t> messages;
    std::vector<std::string> bitmapRequests;

private:
    struct Pixels {
        int32_t width;
        int32_t height;
        std::vector<uint8_t> rgba;
    };
    std::map<std::string, Pixels> mBitmaps;
};
