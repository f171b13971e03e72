#pragma once

#include <QApplication>
#include <QSet>
#include <QTranslator>

namespace brixelon::ui {

// The program's application object: its title, look and texts, where its windows first
// stand, the frames they ask a window manager for, and the error display for every failure
// that leaves an event handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The windows' texts and Qt's own in the language chosen (engine/Locale.h); once more
    // after another is chosen, for windows made from then on.
    void useChosenLanguage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFirstShowing(QWidget* window);

    QTranslator ownTexts_;
    QTranslator platformTexts_;
    QSet<const QObject*> placed_; // windows centred at their first showing
};

// Whether the windows have a display to appear on, before Qt starts, which would abort: a
// platform that Qt will try has its plugin and, for Wayland and X11, a display that answers.
// Leaves Qt only those from the first such on. When there is none, says so in one line on
// standard error, with what each lacks.
bool displayAvailable();

} // namespace brixelon::ui
