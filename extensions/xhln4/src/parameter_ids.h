// The ids of the host parameters that the extension makes: those of the set-up page (one
// container) and those of each channel pane (one container per pane, the same ids in each).
// Hosts keep them in projects, so they never change.
#pragma once

#include <cstdint>

namespace Kestrafin::Xhln4 {

namespace SetupParam {
inline constexpr int32_t kPageSelect = 2000;  // the current set-up page
inline constexpr int32_t kPageSelectRR = 2001;
inline constexpr int32_t kPageSelectSt = 2002;
inline constexpr int32_t kReverbMatrix = 3100;
inline constexpr int32_t kReverbLevel = 3101;
inline constexpr int32_t kEditReverbButton = 3103;  // the reverb editor window is open
inline constexpr int32_t kReverbType = 3104;
inline constexpr int32_t kReverbTime = 3105;
inline constexpr int32_t kReverbDestination = 3106;
inline constexpr int32_t kHpf = 4000;
inline constexpr int32_t kInputLevel = 4001;
inline constexpr int32_t kLoopBack = 4002;
}  // namespace SetupParam

// 10006 is never made.
namespace PaneParam {
inline constexpr int32_t kPhaseInvert = 10000;
inline constexpr int32_t kHighPassFilter = 10001;
inline constexpr int32_t kReverbSend = 10002;
inline constexpr int32_t kEditReverb = 10003;  // the reverb editor window is open
inline constexpr int32_t kPagePhones = 10004;
inline constexpr int32_t kPageReverb = 10005;
inline constexpr int32_t kPhantomPower = 10007;
inline constexpr int32_t kInsertMode = 10008;
inline constexpr int32_t kDriveAmount = 10009;
inline constexpr int32_t kMorphFactor = 10010;
inline constexpr int32_t kEditInsert = 10011;  // the pane's insert editor window is open
inline constexpr int32_t kEffectType = 10012;
inline constexpr int32_t kCleanOutput = 10013;
inline constexpr int32_t kCrunchOutput = 10014;
inline constexpr int32_t kDriveOutput = 10015;
inline constexpr int32_t kLeadOutput = 10016;
}  // namespace PaneParam

}  // namespace Kestrafin::Xhln4
