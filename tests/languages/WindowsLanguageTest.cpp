// The windows in the language of the environment, as the program chooses it at start: every
// text translated, each window's accelerators its own, and no text cut off by the German
// layout, at the scale the test runs at (QT_SCALE_FACTOR).
#include "Control.h"
#include "DialogTestTools.h"
#include "Languages.h"
#include "Modal.h"
#include "TestMain.h"

#include "engine/Locale.h"
#include "ui/Menue.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"
#include "ui/Work.h"
#include "ui/controls/BitBtn.h"
#include "ui/controls/FileListBox.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QImage>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include <map>
#include <memory>
#include <string>

using namespace brixelon::ui;
using namespace dialogtest;

namespace {

// What one window shows: its texts by where they stand, the texts that do not fit their
// place, and the accelerators that stand twice.
struct TSeen {
    QString window;
    QMap<QString, QString> texts;
    QStringList clipped;
    QStringList doubleAccelerators;
};

// The room that a label gives its text, as QLabel lays it out: inside its frame and margin,
// and, in a frame, half an "x" in from the side it is aligned to.
QRect textRoom(const QLabel* label)
{
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(u'x') / 2 - margin;
    if (indent > 0) {
        const Qt::Alignment align = label->alignment();
        if (align & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (align & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (align & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    return room;
}

// Whether a label's text, wrapped where the label wraps it, stands within its room.
bool fits(const QLabel* label)
{
    const QRect room = textRoom(label);
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextShowMnemonic;
    const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
    return needed.width() <= room.width() && needed.height() <= room.height();
}

// Whether a button's caption, with a picture button's picture before it, stands within the
// room that the style gives its contents.
bool fits(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (const auto* picture = qobject_cast<const TBitBtn*>(button))
        needed += QImage(picture->glyph()).height() + 4; // a square cell, and the space after it
    return needed <= room.width() && button->fontMetrics().height() <= room.height();
}

TSeen look(QWidget* window, const QString& name)
{
    TSeen seen{name, {}, {}, {}};
    seen.texts.insert("title", window->windowTitle());
    QMap<QKeySequence, QString> accelerators;
    QMap<QString, int> unnamed; // widgets of Qt's own boxes, by their class and order
    const auto accelerator = [&](const QString& text, const QString& where) {
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            return;
        if (accelerators.contains(key))
            seen.doubleAccelerators << key.toString() + ": " + accelerators[key] + ", " + where;
        accelerators.insert(key, where);
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QString className = widget->metaObject()->className();
        const QString where = !widget->objectName().isEmpty()
                                  ? widget->objectName()
                                  : className + "#" + QString::number(unnamed[className]++);
        if (!widget->accessibleName().isEmpty())
            seen.texts.insert(where + " accessible name", widget->accessibleName());
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            seen.texts.insert(where + " text", button->text());
            accelerator(button->text(), where);
            if (!fits(button))
                seen.clipped << where + ": " + button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            seen.texts.insert(where + " text", label->text());
            if (label->buddy())
                accelerator(label->text(), where);
            if (!fits(label))
                seen.clipped << where + ": " + label->text();
        }
    }
    return seen;
}

// `window` once it shows, offscreen.
TSeen shown(QWidget* window, const QString& name)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("%s did not show", qPrintable(name));
    return look(window, name);
}

QString translated(const char* context, const char* german)
{
    return QCoreApplication::translate(context, german);
}

// Every window of the program, and every state of one that changes its texts, in the
// language spoken: the main window, the dialogs with their warning, question and input
// boxes, and the progress window as it counts, as it stops and once it was complete.
QList<TSeen> everyWindow(const Scratch& scratch)
{
    QList<TSeen> windows;
    TFrmTeiler main;
    windows << shown(&main, "main window");

    {
        auto split = dialogAt<TFrmSplit>(scratch.path());
        windows << shown(split.get(), "split dialog");
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            windows << look(box, "warning box");
            box->reject();
        });
        Control<QPushButton>(split.get(), "BtnTeilen")->click();
    }
    {
        auto join = dialogAt<TFrmZusamm>(scratch.path());
        windows << shown(join.get(), "join dialog");
        if (!click(Control<TFileListBox>(join.get(), "LstDatei"), "A.000"))
            qFatal("A.000 is not listed");
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            windows << look(box, "question box");
            WhenModal<QInputDialog>([&](QInputDialog* input) {
                windows << look(input, "target box");
                input->reject();
            });
            box->button(QMessageBox::Yes)->click();
        });
        Control<QPushButton>(join.get(), "BtnZusamm")->click();
    }

    const QString splitTask = translated("brixelon::ui::TFrmSplit", "Datei %1 wird aufgeteilt");
    const QString joinTask = translated("brixelon::ui::TFrmZusamm", "Dateien werden zu %1 zusammengefügt");
    TFrmProgress counting(nullptr, splitTask, "ARCHIV.ZIP");
    // The longest it says: thousands of megabytes, and hours to go.
    counting.showProgress(4'000'000'000, 8'589'934'592, 3'600'000);
    windows << shown(&counting, "progress window");
    TFrmProgress stopping(nullptr, joinTask, "EIN RECHT LANGER NAME FÜR EIN ZIEL, DAS NICHT PASST.ZIP");
    stopping.reject();
    windows << shown(&stopping, "progress window, stopping");
    TFrmProgress late(nullptr, joinTask, "ARCHIV.ZIP");
    late.showCompleted(translated("brixelon::ui::TFrmZusamm", "Das Zusammenfügen war schon abgeschlossen."));
    windows << shown(&late, "progress window, complete");
    TFrmProgress lateSplit(nullptr, splitTask, "ARCHIV.ZIP");
    lateSplit.showCompleted(translated("brixelon::ui::TFrmSplit", "Das Aufteilen war schon abgeschlossen."));
    windows << shown(&lateSplit, "progress window, split complete");
    return windows;
}

void speak(brixelon::TLanguage language)
{
    brixelon::UseLanguage(language);
    qobject_cast<TApplication*>(qApp)->useChosenLanguage();
}

} // namespace

class WindowsLanguageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choosesTheLanguageOfTheEnvironment_data();
    void choosesTheLanguageOfTheEnvironment();
    void everyTextIsTranslated();
    void acceleratorsAreUniqueInEachWindow_data();
    void acceleratorsAreUniqueInEachWindow();
    void noTextIsClipped_data();
    void noTextIsClipped();
    void aTextThatDoesNotFitIsSeen_data();
    void aTextThatDoesNotFitIsSeen();
    void anAcceleratorTwiceIsSeen();

private:
    QString home_;
    std::unique_ptr<Scratch> scratch_;
    std::map<std::string, QByteArray> environment_; // as it was, for the variables that it had
};

void WindowsLanguageTest::init()
{
    home_ = QDir::currentPath();
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    scratch_->writeRandom("daten.bin", 10);
    scratch_->write("A.000", "a");
    scratch_->write("A.001", "b");
    for (const std::string& variable : languages::Variables)
        if (qEnvironmentVariableIsSet(variable.c_str()))
            environment_[variable] = qgetenv(variable.c_str());
}

void WindowsLanguageTest::cleanup()
{
    for (const std::string& variable : languages::Variables)
        environment_.contains(variable) ? qputenv(variable.c_str(), environment_[variable])
                                        : qunsetenv(variable.c_str());
    environment_.clear();
    speak(brixelon::TLanguage::German);
    QDir::setCurrent(home_);
    scratch_.reset();
}

void WindowsLanguageTest::choosesTheLanguageOfTheEnvironment_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t row = 0; row < languages::Table.size(); ++row)
        QTest::newRow(languages::Table[row].name) << int(row);
}

// As the program starts: the language chosen from the environment, the windows' texts and
// Qt's own in it.
void WindowsLanguageTest::choosesTheLanguageOfTheEnvironment()
{
    QFETCH(int, row);
    const languages::Row& environment = languages::Table[std::size_t(row)];
    for (const auto& [variable, value] : languages::Environment(environment))
        value.empty() ? qunsetenv(variable.c_str()) : qputenv(variable.c_str(), QByteArray::fromStdString(value));
    brixelon::ChooseLanguage();
    qobject_cast<TApplication*>(qApp)->useChosenLanguage();

    TFrmTeiler main;
    TFrmSplit split;
    const bool english = environment.english;
    QCOMPARE(Control<QPushButton>(&main, "BtnTeilen")->text(), english ? "&Split" : "&Aufteilen");
    QCOMPARE(split.windowTitle(), english ? "Brixelon: Split" : "Brixelon: Teilen");
    // Qt's own, as its translations have them.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), english ? "&Yes" : "&Ja");
}

// Each German text has its own English beside it; a text missing from the translation
// would stay German. Names that are the same in both are the program's and Qt's own.
void WindowsLanguageTest::everyTextIsTranslated()
{
    const QList<TSeen> german = everyWindow(*scratch_);
    speak(brixelon::TLanguage::English);
    const QList<TSeen> english = everyWindow(*scratch_);

    const QStringList same{"Brixelon", "OK"};
    QCOMPARE(english.size(), german.size());
    for (qsizetype i = 0; i < german.size(); ++i) {
        QCOMPARE(english[i].window, german[i].window);
        QCOMPARE(english[i].texts.keys(), german[i].texts.keys());
        for (auto text = german[i].texts.cbegin(); text != german[i].texts.cend(); ++text) {
            const QString translation = english[i].texts.value(text.key());
            QVERIFY2(!translation.isEmpty(), qPrintable(german[i].window + ", " + text.key()));
            QVERIFY2(translation != text.value() || same.contains(text.value()),
                     qPrintable(german[i].window + ", " + text.key() + ": " + text.value()));
        }
    }
}

void WindowsLanguageTest::acceleratorsAreUniqueInEachWindow_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("German") << false;
    QTest::newRow("English") << true;
}

void WindowsLanguageTest::acceleratorsAreUniqueInEachWindow()
{
    QFETCH(bool, english);
    speak(english ? brixelon::TLanguage::English : brixelon::TLanguage::German);
    int accelerated = 0;
    for (const TSeen& window : everyWindow(*scratch_)) {
        QVERIFY2(window.doubleAccelerators.isEmpty(), qPrintable(window.window + ": " + window.doubleAccelerators.join("; ")));
        for (const QString& text : window.texts)
            accelerated += QKeySequence::mnemonic(text).isEmpty() ? 0 : 1;
    }
    QCOMPARE(accelerated, 8); // two buttons in each of the three windows, and the question box's two
}

void WindowsLanguageTest::noTextIsClipped_data()
{
    acceleratorsAreUniqueInEachWindow_data();
}

void WindowsLanguageTest::noTextIsClipped()
{
    QFETCH(bool, english);
    speak(english ? brixelon::TLanguage::English : brixelon::TLanguage::German);
    const QList<TSeen> windows = everyWindow(*scratch_);
    QCOMPARE(windows.size(), 10);
    qInfo("at scale %g", qApp->devicePixelRatio());
    for (const TSeen& window : windows)
        QVERIFY2(window.clipped.isEmpty(), qPrintable(window.window + ": " + window.clipped.join(" | ")));
}

void WindowsLanguageTest::aTextThatDoesNotFitIsSeen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");

    QTest::newRow("picture button") << "picture button" << "&Join files" << true;
    QTest::newRow("picture button, too long") << "picture button" << "&Join all these files together" << false;
    QTest::newRow("button") << "button" << "Cancel" << true;
    QTest::newRow("button, too long") << "button" << "Cancel the work" << false;
    QTest::newRow("label") << "label" << "Stopping …" << true;
    QTest::newRow("label, too long") << "label" << "Stopping the work, which takes a while …" << false;
    QTest::newRow("wrapped label") << "wrapped label" << "Files that were split here can be joined." << true;
    QTest::newRow("wrapped label, too long")
        << "wrapped label"
        << "Files that were split with this program can be joined here again, once they are all chosen in their "
           "directory."
        << false;
}

// The check of the windows above sees a text cut off: at the end of its line, or below the
// last line that its place has room for.
void WindowsLanguageTest::aTextThatDoesNotFitIsSeen()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, fits);

    QWidget window;
    window.resize(200, 100);
    QWidget* control = nullptr;
    if (kind == "picture button") {
        auto* button = new TBitBtn(&window);
        button->setGlyph(":/join.bmp");
        button->setGeometry(8, 8, 140, 41);
        button->setText(text);
        control = button;
    } else if (kind == "button") {
        auto* button = new QPushButton(text, &window);
        button->setGeometry(8, 8, 81, 25);
        control = button;
    } else {
        auto* label = new QLabel(text, &window);
        label->setWordWrap(kind == "wrapped label");
        label->setGeometry(8, 8, 150, kind == "wrapped label" ? 45 : 17);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMargin(kind == "wrapped label" ? 2 : 0);
        control = label;
    }
    control->setObjectName("Control");
    const TSeen seen = shown(&window, "window");
    QCOMPARE(seen.clipped.isEmpty(), fits);
}

// Whatever its case, and on a label that gives its buddy the focus as well as on a button.
void WindowsLanguageTest::anAcceleratorTwiceIsSeen()
{
    QWidget window;
    auto* close = new QPushButton("&Close", &window);
    close->setGeometry(8, 8, 81, 25);
    auto* join = new QPushButton("&Join", &window);
    join->setGeometry(8, 40, 81, 25);
    QCOMPARE(shown(&window, "window").doubleAccelerators, QStringList());
    auto* label = new QLabel("&cancel", &window);
    label->setBuddy(join);
    label->setGeometry(100, 8, 81, 25);
    label->show();
    QCOMPARE(look(&window, "window").doubleAccelerators.size(), 1);
}

BRIXELON_TEST_MAIN(WindowsLanguageTest)
#include "WindowsLanguageTest.moc"
