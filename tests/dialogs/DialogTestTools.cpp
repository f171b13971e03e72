/*
 * Gives dialog tests a scratch directory, file helpers, simulated input and a watcher for modal
 * boxes. DialogTest::init and cleanup set up and remove the directory around a test. The test
 * drives list widgets through click, doubleClick or perform, which find entries by their text and
 * send events to them. Meanwhile ModalWatch polls on a timer, records a message box as a SeenBox
 * and closes it, so that a blocking dialog call can return. The recorded boxes can then be
 * compared with ErrorBox or WarningBox, and the files with an earlier snapshot.
 */
#include "DialogTestTools.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace dialogtest {

// Links in the temporary path are resolved, so that paths built on root_ match canonical ones.
// root_ is computed from dir_, which therefore has to be declared before it.
Scratch::Scratch() : root_(QDir(dir_.path()).canonicalPath()) {}

Scratch::~Scratch()
{
    // The error code keeps a failed removal from throwing out of the destructor. remove_all works
    // on raw file names and deletes links, not their targets.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
}

QByteArray Scratch::writeRandom(const QString& name, qint64 size)
{
    // The fixed seed repeats the same sequence in each run, but the generator is shared by all
    // calls: a file's bytes depend on how much was drawn before it.
    static QRandomGenerator random(20240611);
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>(random.generate() & 0xff);
    write(name, data);
    return data;
}

void Scratch::write(const QString& name, const QByteArray& contents)
{
    QFile file(path(name));
    // Creates missing parents, so `name` may contain subdirectories.
    QDir().mkpath(QFileInfo(file).path());
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}

void Scratch::mkdir(const QString& name)
{
    if (!QDir().mkpath(path(name)))
        qFatal("cannot create %s", qPrintable(path(name)));
}

// A file that cannot be opened gives the same empty result as an empty one; use exists() to tell
// them apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the path as bytes, so that names which do not survive the conversion to QString can be
// read as well.
QByteArray readRaw(const QByteArray& path)
{
    std::ifstream file(path.toStdString(), std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(contents);
}

bool writeRaw(const QByteArray& path, const QByteArray& contents)
{
    std::ofstream file(path.toStdString(), std::ios::binary);
    file.write(contents.constData(), contents.size());
    // Flushing first brings write errors out of the buffer. A failed open also ends up as false,
    // since the stream keeps its error state.
    return bool(file.flush());
}

bool exists(const QString& path)
{
    // QFileInfo::exists follows links and is false for a dangling one, hence the second question.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

// Describes a tree as sorted lines, so that two snapshots can be compared directly: "sub/" for a
// directory, "a.bin 3 " plus the MD5 for a file of three bytes, "l -> target" for a link. Other
// kinds appear by name alone. Times and permissions are not covered.
QStringList snapshot(const QString& directory)
{
    QStringList entries;
    QDirIterator it(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString entry = QDir(directory).relativeFilePath(info.filePath());
        // Before isDir and isFile, which would answer for the link's target.
        if (info.isSymLink())
            entry += " -> " + info.symLinkTarget();
        else if (info.isDir())
            entry += '/';
        else if (info.isFile())
            entry += ' ' + QString::number(info.size()) + ' ' +
                     QCryptographicHash::hash(readFile(info.filePath()), QCryptographicHash::Md5).toHex();
        entries << entry;
    }
    // The iterator promises no order.
    entries.sort();
    return entries;
}

QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                     QDir::Name);
}

QStringList texts(const QListWidget* list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        result << list->item(row)->text();
    return result;
}

// In row order, not in the order of selection.
QStringList selectedTexts(const QListWidget* list)
{
    QStringList result;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            result << list->item(row)->text();
    return result;
}

// With several equal texts the first match counts; null if there is none.
QListWidgetItem* item(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

namespace {

QPoint centreOf(QListWidget* list, QListWidgetItem* entry)
{
    // Scrolling comes first: the rectangle is in viewport coordinates and would lie outside the
    // visible area for an entry scrolled away.
    list->scrollToItem(entry);
    return list->visualItemRect(entry).center();
}

} // namespace

bool click(QListWidget* list, const QString& text, Qt::KeyboardModifiers modifiers)
{
    QListWidgetItem* entry = item(list, text);
    if (!entry) {
        qWarning("no entry %s in %s", qPrintable(text), qPrintable(list->objectName()));
        return false;
    }
    // Item views take mouse events on their viewport, not on the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, centreOf(list, entry));
    return true;
}

bool doubleClick(QListWidget* list, const QString& text)
{
    QListWidgetItem* entry = item(list, text);
    if (!entry) {
        qWarning("no entry %s in %s", qPrintable(text), qPrintable(list->objectName()));
        return false;
    }
    // Computed once, so the later events need no entry pointer, even if the first click changes
    // the list.
    const QPoint at = centreOf(list, entry);
    // A double-click as the window system delivers it: press, release, double-click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

// Plays gestures in order and stops at the first that fails. "2x:a" double-clicks entry "a",
// "Ctrl+a" clicks it with Ctrl held, "[Down]" presses a key. "Shift+[Down]" loses its prefix,
// leaving "[Down]", and sends Key_Down with Shift.
bool perform(QListWidget* list, const QStringList& gestures)
{
    for (const QString& gesture : gestures) {
        if (gesture.startsWith("2x:")) {
            if (!doubleClick(list, gesture.mid(3)))
                return false;
            continue;
        }
        QString rest = gesture;
        Qt::KeyboardModifiers modifiers;
        // Each prefix is tried once, Ctrl first: "Ctrl+Shift+a" yields both modifiers, while
        // "Shift+Ctrl+a" would look for an entry "Ctrl+a".
        for (const auto& [prefix, modifier] : {std::pair{"Ctrl+", Qt::ControlModifier}, {"Shift+", Qt::ShiftModifier}})
            if (rest.startsWith(prefix)) {
                modifiers |= modifier;
                rest.remove(0, static_cast<qsizetype>(qstrlen(prefix)));
            }
        if (rest.startsWith('[') && rest.endsWith(']')) {
            const QKeySequence key = QKeySequence::fromString(rest.mid(1, rest.size() - 2));
            if (key.isEmpty()) {
                qWarning("unknown key in %s", qPrintable(gesture));
                return false;
            }
            // Modifiers may also stand inside the brackets; just the first key of a sequence is
            // sent.
            QTest::keyClick(list, key[0].key(), modifiers | key[0].keyboardModifiers());
        } else if (!click(list, rest, modifiers)) {
            return false;
        }
    }
    return true;
}

bool tabIntoFileList(QWidget* dialog)
{
    // Keyboard focus needs an active window, so the wait has to precede setFocus.
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog))
        return false;
    auto* directories = dialog->findChild<QWidget*>("LstVerzeichnis");
    directories->setFocus(Qt::OtherFocusReason);
    // A real Tab press rather than setFocus on the target, so the result also tests the dialog's
    // tab order.
    QTest::keyClick(directories, Qt::Key_Tab);
    return QApplication::focusWidget() == dialog->findChild<QWidget*>("LstDatei");
}

void type(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else // keyClick takes 7-bit characters only
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

namespace {

// A centred box with one "OK" button and no default one.
SeenBox OkBox(const QString& title, QMessageBox::Icon icon, const QString& text)
{
    // Mirrors what ModalWatch::poll records: no override cursor, and an empty defaultButton where
    // the box has none.
    return {.title = title,
            .text = text,
            .icon = icon,
            .buttons = {"OK"},
            .busyCursor = false,
            .defaultButton = {},
            .centred = true};
}

} // namespace

SeenBox ErrorBox(const QString& text)
{
    return OkBox("Brixelon", QMessageBox::Critical, text);
}

SeenBox WarningBox(const QString& text)
{
    return OkBox("Warnung", QMessageBox::Warning, text);
}

QDebug operator<<(QDebug debug, const SeenBox& box)
{
    // Restores the caller's spacing, which nospace() changes.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "SeenBox{title " << box.title << ", text " << box.text << ", icon " << box.icon
                    << ", buttons " << box.buttons << ", busyCursor " << box.busyCursor << ", defaultButton "
                    << box.defaultButton << ", centred " << box.centred << '}';
    return debug;
}

char* toString(const SeenBox& box)
{
    QString text;
    // The temporary QDebug writes its text out when destroyed at the end of this statement, so
    // `text` is complete on the next line.
    QDebug(&text) << box;
    // Qt Test releases the string with delete[], which matches qstrdup.
    return qstrdup(text.toUtf8().constData());
}

QStringList textsOf(const QList<SeenBox>& boxes)
{
    QStringList result;
    for (const SeenBox& box : boxes)
        result << box.text;
    return result;
}

ModalWatch::ModalWatch(InputDialogs inputDialogs) : inputDialogs_(inputDialogs)
{
    // The timer also fires in the nested event loop of a modal exec(), which is how a box gets
    // answered while the test's own call is blocked.
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
}

void ModalWatch::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A modal widget not yet on screen is left for a later tick, when its geometry can be judged.
    if (!modal || !modal->isVisible())
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Filled by position, so the order of SeenBox's members matters here.
        SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}, QGuiApplication::overrideCursor() != nullptr};
        for (const QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        if (const QPushButton* button = box->defaultButton())
            seen.defaultButton = button->text();
        const QPoint offset = box->frameGeometry().center() - box->screen()->availableGeometry().center();
        // Allows for integer rounding of the centres: an offset of (1, 0) passes, (1, 1) adds up
        // to 2 and does not.
        seen.centred = offset.manhattanLength() <= 1;
        boxes_ << seen;
        // Last, since everything must be read from the box before it is answered.
        close(box);
    } else if (auto* input = qobject_cast<QInputDialog*>(modal); input && inputDialogs_ == RefuseInput) {
        ++refusedInputs_;
        input->reject();
    }
}

// Takes the button whose text equals answer_ literally, any ampersand included. Failing that, the
// first button is clicked, and a box without buttons is ended with done(0), so that a wrong answer
// does not leave the test hanging.
void ModalWatch::close(QMessageBox* box) const
{
    if (answer_ == "[Esc]") {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    const auto chosen = std::find_if(buttons.begin(), buttons.end(),
                                     [&](const QAbstractButton* button) { return button->text() == answer_; });
    if (chosen != buttons.end())
        (*chosen)->click();
    else if (!buttons.isEmpty())
        buttons.first()->click();
    else
        box->done(0);
}

// Qt Test calls init before each test function and cleanup after it, so tests share no files.
void DialogTest::init()
{
    home_ = QDir::currentPath();
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
}

void DialogTest::cleanup()
{
    // Leaves the scratch directory before it is deleted, in case the test had made it the current
    // one.
    QDir::setCurrent(home_);
    scratch_.reset();
    // One test's leaked hourglass must not pass for the next test's fault.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace dialogtest
