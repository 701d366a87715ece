// Keeps a pop-up window inside the available desktop area of its screen. GUI thread only.
#pragma once

class QWidget;

namespace xh::mixer {

// Moves the widget by the offsets that bring its edges inside the available area of the screen
// that holds its top-left corner; a widget already inside stays where it is.
void keepPopupOnScreen(QWidget* popup);

}  // namespace xh::mixer
