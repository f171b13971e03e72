#pragma once

#include <QApplication>
#include <QTranslator>

// The program's application object: its title, look and texts, and the error display for
// every failure that leaves an event handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator platformTexts_;
};
