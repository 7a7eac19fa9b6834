// Names for the controls a user acts on, so that screen readers and automated drivers find
// them: a button without text takes its tool tip or the text of the labels drawn on it, and a
// control with a buddy label takes the label's text. Names given in the layout stay.
#pragma once

class QWidget;

namespace vesmar {

// Names the unnamed controls of `root` and below it; call again after their texts changed.
void NameControls(QWidget* root);

}  // namespace vesmar
