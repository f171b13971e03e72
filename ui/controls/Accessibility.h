#pragma once

namespace brixelon::ui {

// What assistive technology learns of the controls beyond what Qt tells by itself: the main
// window is a frame of its own, the bevel a separator; the drive box has its name and tells
// its current volume as its value; a file list says whether it takes several entries at once;
// the entries of the lists, the drive box's among them, tell their whole texts, a directory's
// its level, and only those of the list with the focus say that they have it.
void installAccessibility();

} // namespace brixelon::ui
