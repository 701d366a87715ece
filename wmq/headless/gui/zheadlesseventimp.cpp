/*
 * Records the mouse moves that handlers make; the script's SetMouse adds none.
 */
#include "gui/zheadlesseventimp.h"

void ZHeadlessEventImp::SetMousePosition(const ZPoint& inPoint) {
    if (inPoint == mMouse) return;
    mMouse = inPoint;
    mMouseMoves.push_back(inPoint);
}
