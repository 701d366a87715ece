// Writes the XML remote representation of a plug-in (pages, cells and layers that tell a
// hardware control surface which parameters to show) into a host stream. The writer keeps
// a nesting state and refuses, writing nothing, every step that does not move exactly one
// level in or out. Texts from outside (names, titles, vendor) are escaped; cut texts never
// end inside a UTF-8 character. Used on the host's UI thread, on the stack of one call.
#pragma once

#include <string>

#include "interfaces/ibstream.h"
#include "interfaces/ieditcontroller.h"
#include "interfaces/ixmlrepresentation.h"

namespace Kestrafin::Qpn {

// The document type's system identifier: where the representation DTD is published.
inline constexpr const char8* kXmlRepresentationSystemId = "http://www.teskar.example/dtd/qpnremote-1.1.dtd";

enum LayerType : int32 {
    kLayerKnob = 0,
    kLayerPressedKnob = 1,
    kLayerSwitchKnob = 2,
    kLayerSwitch = 3,
    kLayerLED = 4,
    kLayerLink = 5,
    kLayerDisplay = 6,
    kLayerFader = 7,
    kLayerTypeCount = 8
};

class XmlRepresentationHelper {
public:
    enum State : int32 {
        kInRepresentation = 0,
        kInPage = 1,
        kInCell = 2,
        kInLayer = 3,
        kInTitleDisplay = 4,
        kInName = 5
    };

    // Writes the document head and the opening representation tag.
    XmlRepresentationHelper(const RepresentationInfo& info, const char8* companyName, const char8* pluginName,
                            const TUID pluginUID, IBStream* stream);
    // Closes every open level in order, then the representation and the document.
    virtual ~XmlRepresentationHelper();
    XmlRepresentationHelper(const XmlRepresentationHelper&) = delete;
    XmlRepresentationHelper& operator=(const XmlRepresentationHelper&) = delete;

    // A unit id of -1 writes no unitID attribute.
    bool StartPage(const char8* name, int32 unitID = -1);
    bool EndPage();
    bool StartCell();
    bool EndCell();
    bool StartEndCell();
    // function and style may be null; ended closes the layer at once.
    bool StartLayer(int32 type, int32 id, const char8* function = nullptr, const char8* style = nullptr,
                    bool ended = false);
    bool EndLayer();
    // The title, and shorter forms of 8 and 4 characters when it is longer.
    bool WriteTitleDisplay(ParameterInfo& info);

    bool StartEndCellOneLayer(int32 type, int32 id, const char8* function = nullptr, const char8* style = nullptr);
    bool StartEndCellOneLayer(ParameterInfo& info, const char8* function = nullptr);
    bool StartEndCellOneLayerWithParamName(ParameterInfo& info, const char8* function = nullptr);
    bool StartEndLayer(int32 type, int32 id, const char8* function = nullptr, const char8* style = nullptr);
    bool StartEndLayer(ParameterInfo& info, const char8* function = nullptr);
    bool StartLayer(ParameterInfo& info, const char8* function = nullptr, bool ended = false);

    int32 getState() const { return state; }

    // "knob", "pressedKnob", ... "fader"; "" for another type.
    static const char8* layerTypeText(int32 type);
    // &, <, >, " and ' as entities.
    static std::string escape(const std::string& text);

private:
    bool moveTo(int32 target);
    void writeLine(const std::string& text);
    // The layer type and style a parameter shows as.
    static void layerOf(const ParameterInfo& info, int32& type, const char8*& style);

    IBStream* stream;
    int32 state = kInRepresentation;
};

}  // namespace Kestrafin::Qpn
