#include "quorvel/element_map.h"

namespace xh::quorvel {
namespace {

// element, width, kind, array, group, dependent update, category, maximum, minimum, default,
// offset, name
constexpr ElementDescriptor kMap[kElementCount] = {
    {  0, 1, kUnsigned, 0, 1, -1, 0x1    ,    1,    0,    0,    0, "ChPairOnf"},
    {  1, 1, kUnsigned, 0, 1, -1, 0x1    ,    1,    0,    1,    1, "ChFaderLinkOnf"},
    {  2, 1, kUnsigned, 0, 1,  0, 0x1    ,    1,    0,    0,    2, "ChPhaseOnf"},
    {  3, 1, kUnsigned, 0, 1,  0, 0x1    ,    1,    0,    0,    3, "ChHpfOnf"},
    {  4, 1, kUnsigned, 0, 1,  0, 0x1    ,    4,    0,    2,    4, "ChHpfFreq"},
    {  5, 1, kUnsigned, 0, 1,  0, 0x1    ,    4,    0,    0,    5, "ChFxInsPrePatch"},
    {  6, 1, kUnsigned, 0, 1,  0, 0x1    ,    4,    0,    0,    6, "ChFxInsPostPatch"},
    {  7, 1, kUnsigned, 0, 1,  2, 0x2    ,    1,    0,    0,    9, "ChSendMixBus1SoloOnf"},
    {  8, 1, kUnsigned, 0, 1,  2, 0x2    ,    1,    0,    1,   10, "ChSendMixBus1Onf"},
    {  9, 1, kUnsigned, 0, 1,  0, 0x2    ,    1,    0,    1,   13, "ChSendFxBusOnf"},
    { 10, 1, kUnsigned, 0, 1,  0, 0x2    ,  127,    0,  103,   11, "ChSendMixBus1Level"},
    { 11, 1, kUnsigned, 0, 1,  0, 0x2    ,  127,    0,    0,   14, "ChSendFxBusLevel"},
    { 12, 1, kSigned, 0, 1,  0, 0x2    ,   16,  -16,    0,   12, "ChSendMixBus1Pan"},
    { 13, 1, kUnsigned, 0, 0,  2, 0x100  ,    1,    0,    0,   60, "DawSendMixBus1SoloOnf"},
    { 14, 1, kUnsigned, 0, 0,  2, 0x100  ,    1,    0,    1,   61, "DawSendMixBus1Onf"},
    { 15, 1, kUnsigned, 0, 0,  0, 0x100  ,  127,    0,  103,   62, "DawSendMixBus1Level"},
    { 16, 1, kSigned, 0, 0,  0, 0x100  ,   16,  -16,    0,   63, "DawSendMixBus1Bal"},
    { 17, 1, kUnsigned, 0, 0,  0, 0x100  ,    1,    0,    1,   64, "DawSendFxBusOnf"},
    { 18, 1, kUnsigned, 0, 0,  0, 0x100  ,  127,    0,    0,   65, "DawSendFxBusLevel"},
    { 19, 1, kSigned, 0, 0,  0, 0x100  ,   16,  -16,    0,   66, "DawSendFxBusBal"},
    { 20, 1, kUnsigned, 0, 0,  0, 0x800  ,    1,    0,    1,  285, "MasterMixBus1Onf"},
    { 21, 1, kUnsigned, 0, 0,  0, 0x800  ,  127,    0,  103,  286, "MasterMixBus1Level"},
    { 22, 1, kSigned, 0, 0,  0, 0x800  ,   16,  -16,    0,  287, "MasterMixBus1Bal"},
    { 23, 1, kUnsigned, 0, 0,  4, 0x10000,    5,    0,    0,  296, "SysFsCode"},
    { 24, 1, kUnsigned, 0, 0,  2, 0x10000,    1,    0,    0,  297, "SysSoloOnf"},
    { 25, 1, kUnsigned, 0, 4,  0, 0x2000 ,    1,    0,    0,  292, "HaP48VOnf"},
    { 26, 1, kUnsigned, 0, 4,  0, 0x2000 ,    1,    0,    1,  293, "HaInputGain"},
    { 27, 1, kUnsigned, 0, 2,  1, 0x200  ,    1,    0,    0,   68, "FxStereoLinkOnf"},
    { 28, 1, kUnsigned, 0, 2,  0, 0x200  ,    1,    0,    0,   70, "FxCompBypass"},
    { 29, 1, kUnsigned, 0, 2,  0, 0x200  ,  200,    0,  100,   71, "FxCompDrive"},
    { 30, 2, kUnsigned, 0, 2,  0, 0x200  ,  283,   57,   57,   72, "FxCompAttack"},
    { 31, 2, kUnsigned, 0, 2,  0, 0x200  ,  300,   24,   24,   74, "FxCompRelease"},
    { 32, 1, kUnsigned, 0, 2,  0, 0x200  ,  120,    0,    0,   76, "FxCompRatio"},
    { 33, 1, kUnsigned, 0, 2,  0, 0x200  ,    2,    0,    0,   77, "FxCompKnee"},
    { 34, 1, kUnsigned, 0, 2,  0, 0x200  ,  200,    0,    0,   78, "FxCompThreshOfst"},
    { 35, 1, kUnsigned, 0, 2,  0, 0x200  ,  200,    0,    0,   79, "FxCompMakeupOfst"},
    { 36, 1, kUnsigned, 0, 2,  0, 0x200  ,  124,    4,    4,   80, "FxCompScFreq"},
    { 37, 2, kUnsigned, 0, 2,  0, 0x200  ,  360,    0,  180,   82, "FxCompScGain"},
    { 38, 1, kUnsigned, 0, 2,  0, 0x200  ,   60,    0,    0,   84, "FxCompScQual"},
    { 39, 1, kUnsigned, 0, 2, -1, 0x200  ,  120,    0,    0,   69, "FxMorphValue"},
    { 40, 1, kUnsigned, 0, 2,  0, 0x200  ,    1,    0,    0,   85, "FxEqBypass"},
    { 41, 1, kUnsigned, 0, 2,  0, 0x200  ,  124,   60,   60,   86, "FxEqHsvFreq"},
    { 42, 2, kUnsigned, 0, 2,  0, 0x200  ,  360,    0,  180,   88, "FxEqHsvGain"},
    { 43, 1, kUnsigned, 0, 2,  0, 0x200  ,  124,    4,    4,   90, "FxEqMidFreq"},
    { 44, 2, kUnsigned, 0, 2,  0, 0x200  ,  360,    0,  180,   92, "FxEqMidGain"},
    { 45, 1, kUnsigned, 0, 2,  0, 0x200  ,   60,    0,    0,   94, "FxEqMidQual"},
    { 46, 1, kUnsigned, 0, 2,  0, 0x200  ,   72,    4,    4,   95, "FxEqLsvFreq"},
    { 47, 2, kUnsigned, 0, 2,  0, 0x200  ,  360,    0,  180,   96, "FxEqLsvGain"},
    { 48, 2, kUnsigned, 0, 2,  0, 0x200  ,  360,    0,  180,   98, "FxEqPeqGain"},
    { 49, 1, kUnsigned, 0, 0,  0, 0x400  ,    1,    0,    0,  196, "FxRevBypass"},
    { 50, 1, kUnsigned, 0, 0, -1, 0x400  ,    2,    0,    0,  197, "FxRevType"},
    { 51, 1, kUnsigned, 0, 0,  0, 0x400  ,   69,    0,   23,  198, "FxRevTime"},
    { 52, 1, kUnsigned, 0, 0,  0, 0x400  ,   10,    0,   10,  199, "FxRevDiff"},
    { 53, 1, kUnsigned, 0, 0,  0, 0x400  ,  127,    0,    2,  200, "FxRevIniDly"},
    { 54, 1, kUnsigned, 0, 0,  0, 0x400  ,   52,    0,    4,  201, "FxRevHpf"},
    { 55, 1, kUnsigned, 0, 0,  0, 0x400  ,   60,   34,   50,  202, "FxRevLpf"},
    { 56, 1, kUnsigned, 0, 0,  0, 0x400  ,   31,    0,   29,  203, "FxSorvoRoomSize"},
    { 57, 1, kUnsigned, 0, 0,  0, 0x400  ,   10,    1,    8,  204, "FxRevHighRatio"},
    { 58, 1, kUnsigned, 0, 0,  0, 0x400  ,   14,    1,   12,  205, "FxRevLowRatio"},
    { 59, 1, kUnsigned, 0, 0,  0, 0x400  ,   63,    0,   27,  206, "FxRevDecay"},
    { 60, 1, kUnsigned, 0, 0,  0, 0x400  ,  127,    1,  127,  207, "FxRevBal"},
    { 61, 1, kUnsigned, 0, 0,  0, 0x400  ,   59,    1,   32,  208, "FxRevLowFreq"},
    { 62, 1, kUnsigned, 0, 0,  0, 0x400  ,    1,    0,    1,  209, "FxRevMixBus1Onf"},
    { 63, 1, kUnsigned, 0, 0,  0, 0x400  ,  127,    0,  103,  210, "FxRevBus1Level"},
    { 64, 1, kSigned, 0x8000 | 4, 6,  0, 0x40000,  255,    0,    0,  298, "MorphSystemId"},
    { 65, 1, kSigned, 0x8000 | 256, 6,  0, 0x40000,  255,    0,    0,  302, "MorphSystemName"},
    { 66, 2, kUnsigned, 0, 5,  0, 0x20000,  283,   57,   57, 1338, "MorphCompAttack"},
    { 67, 2, kUnsigned, 0, 5,  0, 0x20000,  300,   24,   24, 1340, "MorphCompRelease"},
    { 68, 1, kUnsigned, 0, 5,  0, 0x20000,  120,    0,    0, 1342, "MorphCompRatio"},
    { 69, 1, kUnsigned, 0, 5,  0, 0x20000,    2,    0,    0, 1343, "MorphCompKnee"},
    { 70, 1, kUnsigned, 0, 5,  0, 0x20000,  200,    0,    0, 1344, "MorphCompThreshOfst"},
    { 71, 1, kUnsigned, 0, 5,  0, 0x20000,  200,    0,    0, 1345, "MorphCompMakeupOfst"},
    { 72, 1, kUnsigned, 0, 5,  0, 0x20000,  124,    4,    4, 1346, "MorphCompScFreq"},
    { 73, 2, kUnsigned, 0, 5,  0, 0x20000,  360,    0,  180, 1348, "MorphCompScGain"},
    { 74, 1, kUnsigned, 0, 5,  0, 0x20000,   60,    0,    0, 1350, "MorphCompScQual"},
    { 75, 1, kUnsigned, 0, 5,  0, 0x20000,  124,   60,   60, 1351, "MorphEqHsvFreq"},
    { 76, 2, kUnsigned, 0, 5,  0, 0x20000,  360,    0,  180, 1352, "MorphEqHsvGain"},
    { 77, 1, kUnsigned, 0, 5,  0, 0x20000,  124,    4,    4, 1354, "MorphEqMidFreq"},
    { 78, 2, kUnsigned, 0, 5,  0, 0x20000,  360,    0,  180, 1356, "MorphEqMidGain"},
    { 79, 1, kUnsigned, 0, 5,  0, 0x20000,   60,    0,    0, 1358, "MorphEqMidQual"},
    { 80, 1, kUnsigned, 0, 5,  0, 0x20000,   72,    4,    4, 1359, "MorphEqLsvFreq"},
    { 81, 2, kUnsigned, 0, 5,  0, 0x20000,  360,    0,  180, 1360, "MorphEqLsvGain"},
    { 82, 2, kUnsigned, 0, 5,  0, 0x20000,  360,    0,  180, 1362, "MorphEqPeqGain"},
    { 83, 1, kUnsigned, 0, 0,  0, 0x1000 ,    0,    0,    0,  288, "PatchDawMeter"},
    { 84, 1, kUnsigned, 0, 0,  0, 0x1000 ,    0,    0,    0,  289, "PatchMasterMeter"},
    { 85, 1, kUnsigned, 0, 0,  0, 0x1000 ,    0,    0,    0,  290, "PatchFxSend"},
    { 86, 1, kUnsigned, 0, 0,  0, 0x1000 ,    1,    0,    0,  291, "PatchLoopbackMode"},
    { 87, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  211, "GtrFxBypass"},
    { 88, 1, kUnsigned, 0, 3, -1, 0x4000 ,    3,    0,    0,  212, "GtrFxType"},
    { 89, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   50,  213, "GtrFxCleanBlend"},
    { 90, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   19,  214, "GtrFxCleanVolume"},
    { 91, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  215, "GtrFxCleanDistortion"},
    { 92, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   61,  216, "GtrFxCleanBass"},
    { 93, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   50,  217, "GtrFxCleanMiddle"},
    { 94, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   40,  218, "GtrFxCleanTreble"},
    { 95, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   30,  219, "GtrFxCleanHiTreble"},
    { 96, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  220, "GtrFxCleanUserParam07"},
    { 97, 1, kUnsigned, 0, 3,  0, 0x4000 ,  127,    0,   64,  221, "GtrFxCleanOutput"},
    { 98, 1, kUnsigned, 0, 3,  0, 0x4000 ,    0,    0,    0,  222, "GtrFxCleanUserParam09"},
    { 99, 1, kUnsigned, 0, 3,  0, 0x4000 ,   10,    0,    8,  223, "GtrFxCleanSpType"},
    {100, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    2,  224, "GtrFxCleanSpAir"},
    {101, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  225, "GtrFxCleanMicPosition"},
    {102, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    1,  226, "GtrFxCleanChorus"},
    {103, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   50,  227, "GtrFxCleanVibSpeed"},
    {104, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   50,  228, "GtrFxCleanVibDepth"},
    {105, 1, kUnsigned, 0, 3,  0, 0x4000 ,   88,   40,   64,  229, "GtrFxCleanHidInput"},
    {106, 1, kUnsigned, 0, 3,  0, 0x4000 ,   64,   34,   64,  230, "GtrFxCleanHidMaxOut"},
    {107, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    1,  231, "GtrFxCrunchType"},
    {108, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   46,  232, "GtrFxCrunchVolume"},
    {109, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  233, "GtrFxCrunchUserParam02"},
    {110, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   47,  234, "GtrFxCrunchBass"},
    {111, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   70,  235, "GtrFxCrunchMiddle"},
    {112, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   53,  236, "GtrFxCrunchTreble"},
    {113, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   28,  237, "GtrFxCrunchPresence"},
    {114, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  238, "GtrFxCrunchUserParam07"},
    {115, 1, kUnsigned, 0, 3,  0, 0x4000 ,  127,    0,   47,  239, "GtrFxCrunchOutput"},
    {116, 1, kUnsigned, 0, 3,  0, 0x4000 ,    0,    0,    0,  240, "GtrFxCrunchUserParam09"},
    {117, 1, kUnsigned, 0, 3,  0, 0x4000 ,   10,    0,    4,  241, "GtrFxCrunchSpType"},
    {118, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    2,  242, "GtrFxCrunchSpAir"},
    {119, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  243, "GtrFxCrunchMicPosition"},
    {120, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    0,  244, "GtrFxCrunchUserParam13"},
    {121, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  245, "GtrFxCrunchUserParam14"},
    {122, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  246, "GtrFxCrunchUserParam15"},
    {123, 1, kUnsigned, 0, 3,  0, 0x4000 ,   88,   40,   64,  247, "GtrFxCrunchHidInput"},
    {124, 1, kUnsigned, 0, 3,  0, 0x4000 ,   64,   34,   64,  248, "GtrFxnCrunchHidMaxOut"},
    {125, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  249, "GtrFxLeadSensitivity"},
    {126, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,  100,  250, "GtrFxLeadPreAmp"},
    {127, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  251, "GtrFxLeadUserParam02"},
    {128, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   66,  252, "GtrFxLeadBass"},
    {129, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   80,  253, "GtrFxLeadMiddle"},
    {130, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   30,  254, "GtrFxLeadTreble"},
    {131, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   29,  255, "GtrFxLeadPresence"},
    {132, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   49,  256, "GtrFxLeadMaster"},
    {133, 1, kUnsigned, 0, 3,  0, 0x4000 ,  127,    0,   42,  257, "GtrFxLeadOutput"},
    {134, 1, kUnsigned, 0, 3,  0, 0x4000 ,    0,    0,    0,  258, "GtrFxLeadUserParam09"},
    {135, 1, kUnsigned, 0, 3,  0, 0x4000 ,   10,    0,    1,  259, "GtrFxLeadSpType"},
    {136, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    2,  260, "GtrFxLeadSpAir"},
    {137, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  261, "GtrFxLeadMicPosition"},
    {138, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    0,  262, "GtrFxLeadUserParam13"},
    {139, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  263, "GtrFxLeadUserParam14"},
    {140, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  264, "GtrFxLeadUserParam15"},
    {141, 1, kUnsigned, 0, 3,  0, 0x4000 ,   88,   40,   64,  265, "GtrFxLeadHidInput"},
    {142, 1, kUnsigned, 0, 3,  0, 0x4000 ,   64,   34,   64,  266, "GtrFxLeadHidMaxOut"},
    {143, 1, kUnsigned, 0, 3,  0, 0x4000 ,    5,    0,    3,  267, "GtrFxDriveType"},
    {144, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   75,  268, "GtrFxDriveGain"},
    {145, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  269, "GtrFxDriveUserParam02"},
    {146, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   40,  270, "GtrFxDriveBass"},
    {147, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   50,  271, "GtrFxDriveMiddle"},
    {148, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   80,  272, "GtrFxDriveTreble"},
    {149, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   90,  273, "GtrFxDrivePresence"},
    {150, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,   40,  274, "GtrFxDriveMaster"},
    {151, 1, kUnsigned, 0, 3,  0, 0x4000 ,  127,    0,   43,  275, "GtrFxDriveOutput"},
    {152, 1, kUnsigned, 0, 3,  0, 0x4000 ,    0,    0,    0,  276, "GtrFxDriveUserParam09"},
    {153, 1, kUnsigned, 0, 3,  0, 0x4000 ,   10,    0,    6,  277, "GtrFxDriveSpType"},
    {154, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    2,  278, "GtrFxDriveSpAir"},
    {155, 1, kUnsigned, 0, 3,  0, 0x4000 ,    1,    0,    0,  279, "GtrFxDriveMicPosition"},
    {156, 1, kUnsigned, 0, 3,  0, 0x4000 ,    2,    0,    0,  280, "GtrFxDriveUserParam13"},
    {157, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  281, "GtrFxDriveUserParam14"},
    {158, 1, kUnsigned, 0, 3,  0, 0x4000 ,  100,    0,    0,  282, "GtrFxDriveUserParam15"},
    {159, 1, kUnsigned, 0, 3,  0, 0x4000 ,   88,   40,   64,  283, "GtrFxDriveHidInput"},
    {160, 1, kUnsigned, 0, 3,  0, 0x4000 ,   64,   34,   64,  284, "GtrFxDriveHidMaxOut"},
    {161, 1, kUnsigned, 0, 1,  0, 0x1    ,    1,    0,    0,    7, "ChGtrFxInsPrePatch"},
    {162, 1, kUnsigned, 0, 1,  0, 0x1    ,    1,    0,    0,    8, "ChGtrFxInsPostPatch"},
};

constexpr bool MapIsConsistent() {
    for (uint16_t e = 0; e < kElementCount; ++e) {
        const ElementDescriptor& d = kMap[e];
        if (d.element != e || d.group > 6) return false;
        const GroupInfo g = kGroups[d.group];
        const uint32_t values = (d.array & kArrayBit) ? (d.array & 0x7FFF) : 1;
        const uint32_t last = d.offset + uint32_t(g.instances - 1) * g.stride + values * d.width;
        if (last > kImageSize) return false;
        if (d.minimum > d.maximum || d.defaultValue < d.minimum || d.defaultValue > d.maximum)
            return false;
    }
    return true;
}
static_assert(MapIsConsistent());

}  // namespace

const std::array<std::array<int32_t, 17>, kMorphRowsPerStrip> kDefaultMorphRows = {{
    {{184, 159,  30,   1, 100,  70,  30, 133,  12, 112, 180,  72, 180,  12,  32, 180, 180}},
    {{165, 170,  45,   1, 100,  70,  50, 205,  12, 116, 151,  53, 210,  14,  30, 152, 180}},
    {{147, 181,  60,   1, 100,  94,  71, 260,  12, 113, 100,  71, 269,  16,  28,  89, 180}},
    {{181, 135,  73,   1, 100,  64,  69, 135,  12, 118, 174,  67, 187,  16,  30, 163, 180}},
    {{215,  90,  86,   1,  90,  56,  68,  43,  12, 112, 260,  68, 105,  19,  31, 245, 180}},
    {{200,  83,  73,   0, 100,  64,  50, 138,  12, 113, 234,  80, 158,  16,  32, 250, 180}},
    {{185,  76,  60,   0, 100,  80,  32, 234,  12, 115, 180,  96, 160,  16,  36, 252, 180}},
    {{135, 118,  88,   1, 100,  70,  75, 254,  12, 116, 230, 107, 191,  16,  30, 208, 180}},
    {{ 95, 126,  96,   2, 100,  64, 119, 274,  12, 118, 285, 111, 210,  16,  11, 144, 180}},
}};

std::span<const ElementDescriptor, kElementCount> ElementMap() {
    return std::span<const ElementDescriptor, kElementCount>(kMap);
}

const ElementDescriptor* FindElement(uint16_t element) {
    return element < kElementCount ? &kMap[element] : nullptr;
}

int32_t ResolveAddress(uint16_t element, uint16_t channel, uint16_t index) {
    const ElementDescriptor* d = FindElement(element);
    if (!d) return -1;
    if (channel >= d->instances() || index >= d->count()) return -1;
    const uint32_t place = d->offset + uint32_t(channel) * d->stride() + uint32_t(index) * d->width;
    if (place + d->width > kImageSize) return -1;
    return int32_t(place);
}

}  // namespace xh::quorvel
