#pragma once

#include "PieceSize.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <QDir>

#include <memory>

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace dialogtest {

// As qint64, so that it compares with sizes from Qt without a cast.
constexpr qint64 Full = testsupport::Full;

// A fresh directory for one test, by its canonical path: the lists show paths that way.
class Scratch {
public:
    Scratch();
    // By the names' bytes: Qt's own removal passes over names that are not UTF-8.
    ~Scratch();
    bool isValid() const { return dir_.isValid(); }
    QString path(const QString& name = {}) const { return name.isEmpty() ? root_ : root_ + '/' + name; }

    // Writes `size` bytes that differ from call to call and returns them.
    QByteArray writeRandom(const QString& name, qint64 size);
    void write(const QString& name, const QByteArray& contents);
    void mkdir(const QString& name);

private:
    QTemporaryDir dir_;
    QString root_;
};

QByteArray readFile(const QString& path);
// By the path's bytes, which need not be UTF-8.
QByteArray readRaw(const QByteArray& path);
bool writeRaw(const QByteArray& path, const QByteArray& contents);
bool exists(const QString& path); // without following a symbolic link

// Every entry below `directory`, hidden ones included, with the contents of its files, so
// that two snapshots differ when anything was created, removed or changed.
QStringList snapshot(const QString& directory);

// The names in `directory`, hidden ones included, in code point order.
QStringList entriesOf(const QString& directory);

// What the user sees in a list, from top to bottom.
QStringList texts(const QListWidget* list);
QStringList selectedTexts(const QListWidget* list);
QListWidgetItem* item(QListWidget* list, const QString& text);
// False (and a failed test) when the list holds no such entry.
bool click(QListWidget* list, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool doubleClick(QListWidget* list, const QString& text);
// What a user does in a list, one gesture after the other: "name" clicks an entry,
// "Ctrl+name" and "Shift+name" click it with the key held, "2x:name" double-clicks it, and
// "[Down]", "Shift+[Down]", "[Return]" press keys. False when an entry is missing.
bool perform(QListWidget* list, const QStringList& gestures);

// Activates the dialog and comes into its file list from the directory list with Tab, as
// a keyboard user does. False when the file list did not get the focus.
bool tabIntoFileList(QWidget* dialog);

// Types like a keyboard would, letters outside ASCII included.
void type(QWidget* widget, const QString& text);

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool busyCursor = false; // the application-wide cursor while the box was up
    QString defaultButton = {};
    bool centred = false; // on the screen, by its frame

    bool operator==(const SeenBox&) const = default;
};

// The box of a failure, and the warning of a dialog, as the program shows them: one button,
// "OK" and none chosen as the default, without an hourglass, centred on the screen.
SeenBox ErrorBox(const QString& text);
SeenBox WarningBox(const QString& text);

// Every field of a box, so that a failed comparison shows both boxes.
QDebug operator<<(QDebug debug, const SeenBox& box);
char* toString(const SeenBox& box);

// The texts of message boxes, to compare in one go: a failure shows what came instead.
QStringList textsOf(const QList<SeenBox>& boxes);

// Closes every message box that opens while it lives, and keeps what each showed. With
// RefuseInput it cancels input dialogs too, counting them. A box that a test did not expect
// thus never hangs it, and a test that expects none checks that none came.
class ModalWatch {
public:
    enum InputDialogs { LeaveInput, RefuseInput };
    explicit ModalWatch(InputDialogs inputDialogs = LeaveInput);

    // Closes the boxes with the button of this text, as a click would, or with "[Esc]" as the
    // key would; with the first button otherwise.
    void answer(const QString& button) { answer_ = button; }
    void setInputDialogs(InputDialogs inputDialogs) { inputDialogs_ = inputDialogs; }
    const QList<SeenBox>& boxes() const { return boxes_; }
    int refusedInputs() const { return refusedInputs_; }

private:
    void poll();
    void close(QMessageBox* box) const;

    InputDialogs inputDialogs_;
    QString answer_;
    QTimer timer_;
    QList<SeenBox> boxes_;
    int refusedInputs_ = 0;
};

// Runs each test in a fresh directory and comes back from it afterwards.
class DialogTest : public QObject {
    Q_OBJECT

protected:
    QString home_;
    std::unique_ptr<Scratch> scratch_;

private slots:
    void init();
    void cleanup();
};

// A dialog as the program makes it: its lists start at the process's current directory.
template <typename Dialog>
std::unique_ptr<Dialog> dialogAt(const QString& directory)
{
    QDir::setCurrent(directory);
    auto dialog = std::make_unique<Dialog>();
    dialog->show();
    return dialog;
}

} // namespace dialogtest
