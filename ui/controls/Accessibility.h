#pragma once

namespace brixelon::ui {

// What assistive technology learns of the controls beyond what Qt tells by itself: the main
// window is a frame of its own, the bevel a separator, the drive box has its name, and a file
// list says whether it takes several entries at once.
void installAccessibility();

} // namespace brixelon::ui
