#pragma once

#include <QLabel>

namespace brixelon::ui {

// A text in a sunken frame on its own button-face background.
class TStaticText : public QLabel {
    Q_OBJECT
public:
    explicit TStaticText(QWidget* parent = nullptr);
};

} // namespace brixelon::ui
