/*
 * Drives the dialog TFrmSplit through its own controls with clicks, keys and drops, then checks
 * the files on disk, the lists, the message boxes and what assistive technology is told. Where a
 * slot has a twin ending in _data, Qt Test calls the twin first to fill a table, then runs the
 * test body once per row, and QFETCH reads that row's columns by name. The usual path is to fill
 * the scratch directory, open the dialog on it, act and compare. Files belong on disk before the
 * dialog opens, because its lists are read then and not again until the directory list moves. A
 * ModalWatch made before the action collects the boxes that come up, so an empty result means that
 * neither a warning nor an error was shown.
 */
#include "Control.h"
#include "DialogTestTools.h"
#include "Drop.h"
#include "FailureBox.h"
#include "Modal.h"
#include "TestMain.h"

#include "engine/FileStream.h"
#include "ui/ErrorDisplay.h"
#include "ui/controls/BitBtn.h"
#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/DriveComboBox.h"
#include "ui/controls/FileListBox.h"
#include "ui/Teilen.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>
#include <sys/stat.h>

using namespace brixelon::ui;

using namespace dialogtest;

// Qt Test finds the private slots through the meta-object and runs them in the order of
// declaration, so a new test needs no registration beyond its slot here. A table function is tied
// to its test by name alone: the test's name plus _data.
class SplitDialogTest : public DialogTest {
    Q_OBJECT

private slots:
    void splitsSelectedFile_data();
    void splitsSelectedFile();
    void splitsAgainWithTheSameSelection();
    void warnsWithoutSelection_data();
    void warnsWithoutSelection();
    void engineErrorLeavesDialogUsable_data();
    void engineErrorLeavesDialogUsable();
    void listsOrdinaryFilesByName_data();
    void listsOrdinaryFilesByName();
    void directoryListShowsLevelsThenSubdirectories();
    void onlyTheFocusedControlSaysItHasTheFocus_data();
    void onlyTheFocusedControlSaysItHasTheFocus();
    void driveBoxTellsItsVolume();
    void namesShowAsTheErrorBoxShowsThem_data();
    void namesShowAsTheErrorBoxShowsThem();
    void movingDirectoryListRereadsFiles_data();
    void movingDirectoryListRereadsFiles();
    void unreachableDirectoryKeepsLists_data();
    void unreachableDirectoryKeepsLists();
    void currentFilePathAtRoot();
    void startsAtHomeWhenStartDirectoryIsGone();
    void closingHidesAndKeepsState_data();
    void closingHidesAndKeepsState();
    void mnemonicsPressButtons_data();
    void mnemonicsPressButtons();
    void keysWhileAButtonClicksGoNowhere_data();
    void keysWhileAButtonClicksGoNowhere();
    void keyboardMovesAndSelects_data();
    void keyboardMovesAndSelects();
    void droppedFilesSelectTheFirstAlone();
};

// The directory list's first entries: "/", then one per level down to `directory`.
static QStringList levelsOf(const QString& directory)
{
    // SkipEmptyParts drops the empty piece before the leading slash. "/tmp/x" gives "/", "tmp",
    // "x", and "/" alone gives just "/".
    return QStringList{"/"} + directory.split('/', Qt::SkipEmptyParts);
}

// Pairs a source file with the pieces expected from it. Piece i in the third column has the size
// at index i in the fourth, so both lists must have the same length.
void SplitDialogTest::splitsSelectedFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QList<qint64>>("sizes");

    QTest::newRow("one byte") << "daten.bin" << qint64(1) << QStringList{"daten.000"} << QList<qint64>{1};
    // An empty source still yields one piece, itself empty, rather than none.
    QTest::newRow("empty file") << "leer.txt" << qint64(0) << QStringList{"leer.000"} << QList<qint64>{0};
    QTest::newRow("exactly one full piece")
        << "daten.bin" << Full << QStringList{"daten.000"} << QList<qint64>{Full};
    // The boundary case: piece 000 takes Full bytes and the one byte left over goes to piece 001.
    // The row before it has one byte less and must not produce an empty second piece.
    QTest::newRow("one byte past a full piece")
        << "archiv.zip" << Full + 1 << QStringList{"archiv.000", "archiv.001"} << QList<qint64>{Full, 1};
    // The piece number replaces the extension where there is one, as daten.bin becomes daten.000.
    // Without an extension it is appended to the whole name.
    QTest::newRow("name without extension")
        << "ARCHIV" << qint64(5) << QStringList{"ARCHIV.000"} << QList<qint64>{5};
    // The path goes from the list's text to the file system's bytes.
    QTest::newRow("name with umlauts")
        << "größe.dat" << qint64(10) << QStringList{"größe.000"} << QList<qint64>{10};
}

void SplitDialogTest::splitsSelectedFile()
{
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(QStringList, pieces);
    QFETCH(QList<qint64>, sizes);

    const QByteArray contents = scratch_->writeRandom(source, size);
    // A second file in the directory shows that the split takes the clicked entry and leaves its
    // neighbour in place.
    scratch_->writeRandom("nachbar.txt", 3);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Taken before the split, to show afterwards that the list did not change although new files
    // lie in the directory.
    const QStringList listed = texts(Control<TFileListBox>(dialog.get(), "LstDatei"));

    ModalWatch watch;
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), source));
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);

    // Comparing the texts with an empty list, instead of just counting, makes a failure print what
    // an unexpected box said.
    QCOMPARE(textsOf(watch.boxes()), QStringList());
    // Besides the pieces, the split leaves a file SHA256SUMS, and the source stays. The sort is
    // case-sensitive, so for the one-byte row the order is SHA256SUMS, daten.000, daten.bin,
    // nachbar.txt.
    QStringList expected = pieces + QStringList{source, "nachbar.txt", "SHA256SUMS"};
    expected.sort();
    QCOMPARE(entriesOf(scratch_->path()), expected);
    QByteArray joined;
    // Sizes are checked piece by piece, since the joined bytes alone would also match if the cut
    // were in the wrong place. Joining in list order checks the numbering as well.
    for (int i = 0; i < pieces.size(); ++i) {
        QCOMPARE(QFileInfo(scratch_->path(pieces[i])).size(), sizes[i]);
        joined += readFile(scratch_->path(pieces[i]));
    }
    QVERIFY(joined == contents);

    // The list is not read again: the pieces appear only once it moves away and back.
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), listed);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{source});
    // A null pointer means that no override cursor is left on the application's stack, so the
    // pointer looks normal again after the work.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dialog->isVisible());
}

void SplitDialogTest::splitsAgainWithTheSameSelection()
{
    // Full + 7 bytes make two pieces, one of Full bytes and one of 7.
    const QByteArray contents = scratch_->writeRandom("daten.bin", Full + 7);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    ModalWatch watch;
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "daten.bin"));
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);
    // Both pieces are spoiled between the two splits. If the second press did nothing, or refused
    // to replace existing files, the comparisons at the end would find this text instead of the
    // source's bytes.
    scratch_->write("daten.000", "verdorben, und länger als das letzte Teil");
    scratch_->write("daten.001", "x");

    // The list is not clicked again: the selection must have survived the first split, and
    // existing pieces must be replaced without a question, as the empty list of boxes below
    // confirms.
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);

    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QVERIFY(readFile(scratch_->path("daten.000")) == contents.left(Full));
    // mid(Full) is what follows the first Full bytes, here the last 7. Equality also shows that
    // nothing of the former content trails behind.
    QVERIFY(readFile(scratch_->path("daten.001")) == contents.mid(Full));
}

void SplitDialogTest::warnsWithoutSelection_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("gestures");

    // Both rows leave the gestures empty, so the button is pressed with nothing selected, once
    // with no entry to select and once with two.
    QTest::newRow("empty directory") << QStringList() << QStringList();
    QTest::newRow("nothing clicked") << QStringList{"a.txt", "b.txt"} << QStringList();
}

void SplitDialogTest::warnsWithoutSelection()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, gestures);

    for (const QString& name : files)
        scratch_->writeRandom(name, 10);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), gestures));
    // The state of the directory just before the press. A warning must leave it as it was, with no
    // piece and no checksum file.
    const QStringList before = snapshot(scratch_->path());

    ModalWatch watch;
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);

    // Comparing the whole list checks three things at once: that exactly one box came, that it was
    // a warning, and its wording.
    QCOMPARE(watch.boxes(), QList<SeenBox>{WarningBox("Es muß zuerst eine Datei ausgewählt werden.")});
    QCOMPARE(snapshot(scratch_->path()), before);
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dialog->isVisible());
}

// Each row makes the split fail at a different point: at the first piece, at a later piece, or on
// opening the source. The message keeps %1 as a placeholder, because the scratch directory is
// known only once the test runs.
void SplitDialogTest::engineErrorLeavesDialogUsable_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("blockingDirectory"); // stands where a piece goes
    QTest::addColumn<bool>("removeSource");         // after the list was read
    QTest::addColumn<QString>("message");           // %1: the directory
    QTest::addColumn<QStringList>("left");          // on disk afterwards, besides the second file

    // A directory that bears the piece's name cannot be opened for writing, whoever runs the test.
    // Taking away write permission would not stop root.
    QTest::newRow("directory where piece 000 goes")
        << "daten.bin" << qint64(100) << "daten.000" << false
        << BoxText(said::NotCreated("%1/daten.000"), said::IsADirectory) << QStringList{"daten.000", "daten.bin"};
    // With Full + 1 bytes, piece 000 can be written before 001 runs into the directory. The
    // expected entries hold no daten.000, so a failed split must remove the pieces that it had
    // already made.
    QTest::newRow("directory where piece 001 goes")
        << "daten.bin" << Full + 1 << "daten.001" << false
        << BoxText(said::NotCreated("%1/daten.001"), said::IsADirectory)
        << QStringList{"daten.001", "daten.bin"};
    QTest::newRow("source removed after listing")
        << "weg.bin" << qint64(100) << QString() << true
        << BoxText(said::NotOpened("%1/weg.bin"), said::NotFound) << QStringList();
}

void SplitDialogTest::engineErrorLeavesDialogUsable()
{
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(QString, blockingDirectory);
    QFETCH(bool, removeSource);
    QFETCH(QString, message);
    QFETCH(QStringList, left);

    scratch_->writeRandom(source, size);
    // This file plays no part in the failing split. It is kept for the second attempt at the end,
    // which must succeed in the same dialog.
    const QByteArray second = scratch_->writeRandom("zweite.bin", 200);
    if (!blockingDirectory.isEmpty())
        scratch_->mkdir(blockingDirectory);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // The removal has to follow the opening of the dialog. Done earlier, the file would not be
    // listed and there would be nothing to click.
    if (removeSource)
        QVERIFY(QFile::remove(scratch_->path(source)));

    ModalWatch watch;
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), source));
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);

    // arg() puts the scratch directory in place of %1, so the box must name the full path of the
    // file that failed.
    QCOMPARE(watch.boxes(), QList<SeenBox>{ErrorBox(message.arg(scratch_->path()))});
    QVERIFY(!QGuiApplication::overrideCursor());
    // The entries are compared in sorted order, so zweite.bin may simply be appended: it sorts
    // after the names used in the rows. A new row with a later name would need its own order.
    QCOMPARE(entriesOf(scratch_->path()), left + QStringList{"zweite.bin"});
    // The directory in the way must survive the cleaning up, and nothing may have been written
    // into it.
    if (!blockingDirectory.isEmpty())
        QCOMPARE(entriesOf(scratch_->path(blockingDirectory)), QStringList());

    // The dialog is still there for the next attempt.
    QVERIFY(dialog->isVisible());
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "zweite.bin"));
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnTeilen"), Qt::LeftButton);
    // Still one box, the one from the failed attempt: the second split adds none.
    QCOMPARE(watch.boxes().size(), 1);
    QVERIFY(readFile(scratch_->path("zweite.000")) == second);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void SplitDialogTest::listsOrdinaryFilesByName_data()
{
    // "name" a file, "name/" a directory, "name|" a fifo, "name->target" a symbolic link.
    QTest::addColumn<QStringList>("fixture");
    QTest::addColumn<QStringList>("listed");

    // Case is ignored when sorting. By plain character codes, C.txt would come before b.txt.
    QTest::newRow("mixed case") << QStringList{"b.txt", "A.txt", "C.txt"}
                                << QStringList{"A.txt", "b.txt", "C.txt"};
    // One character after the other: no numbers, no locale's rules for umlauts.
    QTest::newRow("character by character")
        << QStringList{"file9", "Zebra", "teil.101", "file10", "äpfel", "teil.1000", "Äb", "teil.100", "äa"}
        << QStringList{"file10", "file9", "teil.100", "teil.1000", "teil.101", "Zebra", "äa", "Äb", "äpfel"};
    // Names with a leading dot and directories stay out of the file list. Ordner.zip/ shows that
    // the kind of entry decides, not a name that looks like a file's.
    QTest::newRow("hidden files and directories")
        << QStringList{"daten.bin", ".versteckt", ".profil/", "Ordner/", "ordner.txt", "Ordner.zip/"}
        << QStringList{"daten.bin", "ordner.txt"};
    // A link counts as what it points to: link.txt leads to a file and is listed, while dirlink
    // leads to a directory and kaputt to nothing, so both stay out.
    QTest::newRow("fifo and symbolic links")
        << QStringList{"a.txt", "pipe|", "link.txt->a.txt", "sub/", "dirlink->sub", "kaputt->fehlt"}
        << QStringList{"a.txt", "link.txt"};
    QTest::newRow("links to a fifo and a device")
        << QStringList{"a.txt", "pipe|", "pipelink->pipe", "nulllink->/dev/null"} << QStringList{"a.txt"};
}

void SplitDialogTest::listsOrdinaryFilesByName()
{
    QFETCH(QStringList, fixture);
    QFETCH(QStringList, listed);

    // Builds the entries in the order given, from the notation of the table. The suffixes are
    // tested before the arrow, and what matches none of them becomes a file of four bytes.
    for (const QString& entry : fixture) {
        if (entry.endsWith('/')) {
            scratch_->mkdir(entry.chopped(1));
        } else if (entry.endsWith('|')) {
            // mkfifo takes the file system's bytes and returns 0 on success. A failure here ends
            // the test before the list could pass for the wrong reason.
            QCOMPARE(mkfifo(QFile::encodeName(scratch_->path(entry.chopped(1))).constData(), 0644), 0);
        } else if (entry.contains("->")) {
            const QStringList parts = entry.split("->");
            // The target comes first, then the link's own path. A relative target such as a.txt is
            // stored as given and resolved from the link's directory, so it finds the file in the
            // scratch directory.
            QVERIFY(QFile::link(parts[1], scratch_->path(parts[0])));
        } else {
            scratch_->writeRandom(entry, 4);
        }
    }
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    // Splitting a link to a fifo would wait forever for a writer, one to a device might never end.
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), listed);
    // Opening the dialog selects nothing, so a split pressed right away has no file to take.
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList());
}

void SplitDialogTest::directoryListShowsLevelsThenSubdirectories()
{
    // Created out of order and with one hidden name, so the expected list also shows the sorting
    // without regard to case and the hidden directory left out.
    for (const char* name : {"start/beta", "start/Alpha", "start/.versteckt", "start/gamma.d"})
        scratch_->mkdir(name);
    scratch_->writeRandom("start/f.txt", 4);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path("start"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    const QStringList subdirectories{"Alpha", "beta", "gamma.d"};
    QCOMPARE(texts(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis")),
             levelsOf(scratch_->path("start")) + subdirectories);
    // The current entry is the opened directory, the last of the levels, and not "/" or the first
    // subdirectory.
    QCOMPARE(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis")->currentItem()->text(), QString("start"));
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{"f.txt"});

    // The indentation, as assistive technology is told it: "/" is the first level.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"));
    // The interface has one child per row of the list, in the same order, so the descriptions can
    // be compared position by position.
    QStringList levels;
    for (int row = 0; row < list->childCount(); ++row)
        levels << list->child(row)->text(QAccessible::Description);
    // For a path such as /tmp/x/start the depth is 4: the rows "/" to "start" are Ebene 1 to 4,
    // and the three subdirectories share Ebene 5.
    const qsizetype depth = levelsOf(scratch_->path("start")).size();
    QStringList expected;
    for (qsizetype level = 1; level <= depth; ++level)
        expected << QString("Ebene %1").arg(level);
    for (qsizetype i = 0; i < subdirectories.size(); ++i)
        expected << QString("Ebene %1").arg(depth + 1);
    QCOMPARE(levels, expected);
}

// The first column holds the object name of the widget that gets the focus. A list with the focus
// reports two objects, itself and its current entry. The drive box reports just itself.
void SplitDialogTest::onlyTheFocusedControlSaysItHasTheFocus_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("focused"); // the accessible objects that say so, by role and name

    QTest::newRow("drive box") << "LstLaufwerk" << QStringList{"ComboBox: Laufwerksliste"};
    QTest::newRow("directory list") << "LstVerzeichnis" << QStringList{"List: Verzeichnisliste", "ListItem: start"};
    QTest::newRow("file list") << "LstDatei" << QStringList{"List: Dateiliste", "ListItem: b.txt"};
    QTest::newRow("split button") << "BtnTeilen" << QStringList{"Button: Datei aufteilen"};
}

// Every list has a current entry, the drive box's pop-up list too once it has been open; only
// that of the list with the focus says that it has the focus.
void SplitDialogTest::onlyTheFocusedControlSaysItHasTheFocus()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, focused);

    // The directory is named start so that the current entry of the directory list has a known
    // name, which the table expects as "ListItem: start".
    scratch_->writeRandom("start/a.txt", 1);
    scratch_->writeRandom("start/b.txt", 1);
    scratch_->mkdir("start/sub");
    auto dialog = dialogAt<TFrmSplit>(scratch_->path("start"));
    // The window has to be active, since QApplication::focusWidget() is null while no window of
    // the application has the focus.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // Makes b.txt the current entry of the file list, so that in the rows with the focus elsewhere
    // there is an entry that could wrongly claim it.
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "b.txt"));
    auto* drives = Control<TDriveComboBox>(dialog.get(), "LstLaufwerk");
    // The pop-up opens and closes for the sake of its list's current entry. Both changes are
    // waited for, as they need not be complete when the calls return.
    drives->showPopup();
    QTRY_VERIFY(drives->view()->isVisible());
    drives->hidePopup();
    QTRY_VERIFY(!drives->view()->isVisible());
    // Comes last, because the click and the pop-up move the focus themselves.
    dialog->findChild<QWidget*>(focus)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QWidget*>(focus));

    // Turns a role's number into its name, so that the table can say "ComboBox" and a failure
    // stays readable.
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    QStringList told;
    // Visits an object before its children, which is why the table names the list before its
    // entry. A std::function is used because the lambda calls itself by name, which a plain auto
    // variable does not allow in its own initializer.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* accessible) {
        if (accessible->state().focused)
            told << QString("%1: %2").arg(roles.valueToKey(accessible->role()), accessible->text(QAccessible::Name));
        for (int i = 0; i < accessible->childCount(); ++i)
            walk(accessible->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(dialog.get()));
    QCOMPARE(told, focused);
}

// The drive box tells its current volume as its value, and as the text that a screen reader
// reads; its pop-up list has a name.
void SplitDialogTest::driveBoxTellsItsVolume()
{
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* drives = Control<TDriveComboBox>(dialog.get(), "LstLaufwerk");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(drives);

    // The volume's text is read from the current entry's tool tip. It must not be empty, or the
    // comparisons below could match without anything having been told.
    const QString volume = drives->currentData(Qt::ToolTipRole).toString();
    QVERIFY(!volume.isEmpty());
    QCOMPARE(box->text(QAccessible::Name), QString("Laufwerksliste"));
    QCOMPARE(box->text(QAccessible::Value), volume);
    QCOMPARE(box->text(QAccessible::Description), QString()); // not the value once more
    // Checked before its use on the next line, as an accessible object without text support
    // returns a null interface.
    QVERIFY(box->textInterface());
    QCOMPARE(box->textInterface()->text(0, box->textInterface()->characterCount()), volume);
    // The one child is the pop-up list. Its children follow the rows of the box, so currentIndex()
    // picks the entry of the current volume.
    QCOMPARE(box->childCount(), 1);
    QCOMPARE(box->child(0)->role(), QAccessible::List);
    QCOMPARE(box->child(0)->text(QAccessible::Name), QString("Laufwerke"));
    QCOMPARE(box->child(0)->child(drives->currentIndex())->text(QAccessible::Name), volume);
    QVERIFY(box->child(0)->child(drives->currentIndex())->state().selected);
}

// Names are given as bytes because a file name need not be valid UTF-8. In the literals, a \x
// escape runs on as long as hexadecimal digits follow: \x7f ends before y, but a letter from a to
// f would be swallowed.
void SplitDialogTest::namesShowAsTheErrorBoxShowsThem_data()
{
    QTest::addColumn<QByteArray>("name"); // the file system's bytes
    QTest::addColumn<QString>("shown");

    QTest::newRow("line feed") << QByteArray("zwei\nzeilen") << "zwei\\nzeilen";
    QTest::newRow("escape sequence") << QByteArray("\x1b[31mrot") << "\\x1b[31mrot";
    QTest::newRow("tab and carriage return") << QByteArray("a\tb\r") << "a\\tb\\r";
    QTest::newRow("delete and a low control") << QByteArray("x\x7fy\x01") << "x\\x7fy\\x01";
    // The byte e4 before r is not valid UTF-8. It must still show as the letter and not as a
    // replacement character.
    QTest::newRow("Latin-1 letter") << QByteArray("M\xe4rz") << "März";
    // A backslash in the name is not doubled, so this name shows the same text as one with a real
    // line feed. The shown text therefore cannot be turned back into a name, and paths have to be
    // kept as bytes.
    QTest::newRow("a backslash of its own") << QByteArray("a\\nb") << "a\\nb";
}

// A name with a control character shows it written out, as the error box does, in the file
// list, among the subdirectories and as a level of the path: not cut off at a line break nor
// drawn as a box. Assistive technology is told the same.
void SplitDialogTest::namesShowAsTheErrorBoxShowsThem()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);

    // The paths are put together as bytes, so that the name reaches the file system unchanged,
    // without a detour through QString.
    const QByteArray root = QFile::encodeName(scratch_->path());
    QVERIFY(writeRaw(root + '/' + name, "x"));
    // The directory gets the same name with .d added, since a file and a directory cannot share
    // one name. mkdir returns 0 on success.
    QCOMPARE(::mkdir((root + '/' + name + ".d").constData(), 0755), 0);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* files = Control<TFileListBox>(dialog.get(), "LstDatei");
    auto* directories = Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis");
    const auto told = [](QListWidget* list, int row) {
        return QAccessible::queryAccessibleInterface(list)->child(row)->text(QAccessible::Name);
    };

    // Ties the lists to the error box: the message for a file of this name must contain the very
    // text that is expected of the lists below. No box is opened for it.
    QCOMPARE(brixelon::ui::failureText(brixelon::EFOpenError((root + '/' + name).toStdString())),
             BoxText(said::NotOpened((QFile::decodeName(root) + '/' + shown).toStdString())));
    QCOMPARE(texts(files), QStringList{shown});
    QCOMPARE(told(files, 0), shown);
    // The levels come first and the subdirectories after them. There is one subdirectory here, so
    // it is the last row.
    const int subdirectory = directories->count() - 1;
    QCOMPARE(directories->item(subdirectory)->text(), shown + ".d");
    QCOMPARE(told(directories, subdirectory), shown + ".d");

    // The double-click is aimed at the shown text. Afterwards the same directory is a level of the
    // path and the current entry, and has to be written out there too.
    QVERIFY(doubleClick(directories, shown + ".d"));
    QCOMPARE(directories->currentItem()->text(), shown + ".d");
    QCOMPARE(told(directories, directories->currentRow()), shown + ".d");
    // The directory itself is reported in the original bytes, not in the text shown.
    QCOMPARE(directories->directory(), root + '/' + name + ".d");
}

// The gestures are read in order: a bare name clicks that entry, 2x: double-clicks it, and a name
// in brackets is a key. The last two rows expect the lists to stay where they are.
void SplitDialogTest::movingDirectoryListRereadsFiles_data()
{
    QTest::addColumn<QStringList>("gestures"); // on the directory list; %root: the scratch directory
    QTest::addColumn<QString>("directory");    // where the lists are afterwards, below the scratch directory
    QTest::addColumn<QStringList>("subdirectories");
    QTest::addColumn<QStringList>("files");

    const QStringList none;
    QTest::newRow("double-click on a subdirectory") << QStringList{"2x:sub"} << "start/sub" << none << QStringList{"s.txt"};
    QTest::newRow("Enter on a highlighted subdirectory")
        << QStringList{"sub", "[Return]"} << "start/sub" << none << QStringList{"s.txt"};
    QTest::newRow("keypad Enter") << QStringList{"sub", "[Enter]"} << "start/sub" << none << QStringList{"s.txt"};
    // The list opens with start as its current entry, the last of the levels. One step down is the
    // first subdirectory, sub, which Enter then opens.
    QTest::newRow("arrow key and Enter")
        << QStringList{"[Down]", "[Return]"} << "start/sub" << none << QStringList{"s.txt"};
    QTest::newRow("double-click on a level above")
        << QStringList{"2x:%root"} << "" << QStringList{"start"} << QStringList{"r.txt"};
    // Neither of these reads the directory again, so the file made after the showing stays unlisted.
    QTest::newRow("single click only highlights")
        << QStringList{"sub"} << "start" << QStringList{"sub"} << QStringList{"a.txt"};
    QTest::newRow("double-click on the current directory")
        << QStringList{"2x:start"} << "start" << QStringList{"sub"} << QStringList{"a.txt"};
}

void SplitDialogTest::movingDirectoryListRereadsFiles()
{
    QFETCH(QStringList, gestures);
    QFETCH(QString, directory);
    QFETCH(QStringList, subdirectories);
    QFETCH(QStringList, files);

    scratch_->writeRandom("r.txt", 1);
    scratch_->writeRandom("start/a.txt", 1);
    scratch_->writeRandom("start/sub/s.txt", 1);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path("start"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Selects a file first, so that the end of the test can tell a list that was left alone, with
    // a.txt still selected, from one that was read again.
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "a.txt"));
    // Made after the dialog has read the directory. If one of the rows that stay in start caused
    // another reading, neu.txt would turn up in the list.
    scratch_->writeRandom("start/neu.txt", 1);

    ModalWatch watch; // Enter opens the directory and presses no button: no warning may come
    // The scratch directory's name is known only at run time, so the table uses %root. The list
    // shows just the last part of the path, hence fileName().
    gestures.replaceInStrings("%root", QFileInfo(scratch_->path()).fileName());
    QVERIFY(perform(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), gestures));

    QCOMPARE(textsOf(watch.boxes()), QStringList());
    const QString expected = directory.isEmpty() ? scratch_->path() : scratch_->path(directory);
    QCOMPARE(texts(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis")), levelsOf(expected) + subdirectories);
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), files);
    // In this fixture a.txt exists only in start, so its presence among the expected files tells
    // that the lists did not move, and the selection must still stand. After a move, nothing may
    // be selected.
    if (files.contains("a.txt"))
        QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{"a.txt"});
    else
        QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList());
    // What a split would take is in the directory the list shows.
    if (!files.contains("a.txt")) {
        // The path must be built from the new directory. A file list that showed new names but
        // kept the old directory would fail here.
        QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), files.first()));
        QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(),
                 QFile::encodeName(expected + '/' + files.first()));
    }
}

// Each row opens a directory that was there when the list was read and is gone or replaced by the
// time of the gesture. The reason is the system's own: not found, or not a directory.
void SplitDialogTest::unreachableDirectoryKeepsLists_data()
{
    QTest::addColumn<QStringList>("gestures");
    QTest::addColumn<bool>("replaceByFile");
    QTest::addColumn<QString>("reason");

    const QString notFound = QString::fromStdString(said::NotFound);
    QTest::newRow("deleted, double-click") << QStringList{"2x:weg"} << false << notFound;
    QTest::newRow("deleted, Enter") << QStringList{"weg", "[Return]"} << false << notFound;
    QTest::newRow("replaced by a file") << QStringList{"2x:weg"} << true << QString::fromStdString(said::NotADirectory);
}

void SplitDialogTest::unreachableDirectoryKeepsLists()
{
    QFETCH(QStringList, gestures);
    QFETCH(bool, replaceByFile);
    QFETCH(QString, reason);

    scratch_->writeRandom("a.txt", 1);
    scratch_->writeRandom("weg/w.txt", 1);
    scratch_->writeRandom("da/d.txt", 1);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Noted while weg still exists. The failed move must leave exactly these entries, including
    // the one that can no longer be opened.
    const QStringList directories = texts(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"));
    // The directory holds a file, so it has to be removed with its contents. This comes after the
    // showing, so that its entry is still there to be opened.
    QVERIFY(QDir(scratch_->path("weg")).removeRecursively());
    if (replaceByFile)
        scratch_->writeRandom("weg", 1);

    ModalWatch watch;
    QVERIFY(perform(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), gestures));

    const QString text = BoxText(said::DirectoryNotOpened(scratch_->path("weg").toStdString()), reason.toStdString());
    QCOMPARE(watch.boxes(), QList<SeenBox>{ErrorBox(text)});
    QCOMPARE(texts(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis")), directories);
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{"a.txt"});
    // The file list must still belong to the old directory after the error, not just show its
    // names: the path of a clicked file has to be right.
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "a.txt"));
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(),
             QFile::encodeName(scratch_->path("a.txt")));

    // And the lists still move.
    QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), "da"));
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{"d.txt"});
    // The count is still 1, so moving to a directory that exists brings no further box.
    QCOMPARE(watch.boxes().size(), 1);
}

// At the root the directory already ends in a slash. Joining with another one would give "//name",
// where the expected path is "/name".
void SplitDialogTest::currentFilePathAtRoot()
{
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), "/"));
    // What lies in "/" depends on the machine. Without an ordinary file there is no path to check,
    // so the test is skipped rather than failed.
    if (Control<TFileListBox>(dialog.get(), "LstDatei")->count() == 0)
        QSKIP("no ordinary file in /");

    const QString name = Control<TFileListBox>(dialog.get(), "LstDatei")->item(0)->text();
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), name));
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(), QFile::encodeName("/" + name));
}

void SplitDialogTest::startsAtHomeWhenStartDirectoryIsGone()
{
    const QString gone = scratch_->path("weg");
    scratch_->mkdir("weg");
    // The process enters the directory and then removes it, which Unix allows. It is left with a
    // working directory that no longer has a path.
    QDir::setCurrent(gone);
    QVERIFY(QDir().rmdir(gone));

    // Built directly, without being shown, since the start directory is already settled by the
    // constructor.
    TFrmSplit dialog;
    // cleanPath() removes things like a trailing slash from the home path, so that the comparison
    // is with the plain form in which the list holds its directory.
    QCOMPARE(Control<TDirectoryListBox>(&dialog, "LstVerzeichnis")->directory(),
             QFile::encodeName(QDir::cleanPath(QDir::homePath())));
}

void SplitDialogTest::closingHidesAndKeepsState_data()
{
    QTest::addColumn<bool>("escape");

    QTest::newRow("close button") << false;
    QTest::newRow("Esc") << true;
}

// Runs the same dialog twice with exec() and closes it by button or Esc. Closing must hide it, end
// with Rejected, and neither delete it nor touch its lists and selection.
void SplitDialogTest::closingHidesAndKeepsState()
{
    QFETCH(bool, escape);

    scratch_->writeRandom("a.txt", 1);
    scratch_->writeRandom("b.txt", 1);
    scratch_->mkdir("sub");
    QDir::setCurrent(scratch_->path());
    // A QPointer turns null by itself when the dialog is deleted, which lets the test notice a
    // dialog that destroys itself on closing.
    QPointer<TFrmSplit> dialog = new TFrmSplit;
    // A failed QCOMPARE returns from the function at once. The guard deletes the dialog then too,
    // and deleting a null pointer does nothing.
    const auto release = qScopeGuard([&] { delete dialog; });
    const auto close = [&] {
        if (escape)
            QTest::keyClick(Control<TFileListBox>(dialog, "LstDatei"), Qt::Key_Escape);
        else
            QTest::mouseClick(Control<TBitBtn>(dialog, "BtnSchliesen"), Qt::LeftButton);
    };

    // Set up before exec(), which does not return until the dialog is closed. The callback
    // therefore has to do the closing itself, and the flag behind firstShown tells afterwards that
    // it ran.
    auto firstShown = WhenModal<TFrmSplit>([&](TFrmSplit*) {
        click(Control<TFileListBox>(dialog, "LstDatei"), "b.txt");
        // Created while the dialog is open, so that the second showing reveals whether the file
        // list was read again in between.
        scratch_->writeRandom("neu.txt", 1);
        close();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(*firstShown);
    QVERIFY(!dialog->isVisible());
    // A deleteLater() would still be waiting in the event queue at this point. Delivering it now
    // makes such a deletion visible to the check on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(dialog);

    // The callback merely collects, and the comparisons follow after exec(). A failing QCOMPARE
    // inside the lambda would leave it before close(), and exec() would go on waiting.
    QStringList listed, selected;
    QByteArray path;
    auto secondShown = WhenModal<TFrmSplit>([&](TFrmSplit*) {
        listed = texts(Control<TFileListBox>(dialog, "LstDatei"));
        selected = selectedTexts(Control<TFileListBox>(dialog, "LstDatei"));
        path = Control<TFileListBox>(dialog, "LstDatei")->currentFilePath();
        close();
    });
    QCOMPARE(dialog->exec(), int(QDialog::Rejected));
    QVERIFY(*secondShown);
    QCOMPARE(listed, (QStringList{"a.txt", "b.txt"}));
    QCOMPARE(selected, QStringList{"b.txt"});
    // The selection is kept together with its directory, so a split after reopening would take the
    // same file as before.
    QCOMPARE(path, QFile::encodeName(scratch_->path("b.txt")));

    // Away and back, the list reads its directory again.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));
    QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog, "LstVerzeichnis"), "sub"));
    QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog, "LstVerzeichnis"), QFileInfo(scratch_->path()).fileName()));
    QCOMPARE(texts(Control<TFileListBox>(dialog, "LstDatei")), (QStringList{"a.txt", "b.txt", "neu.txt"}));
}

// With Alt the letter works from the lists. The letter alone works while a button has the focus,
// and it can press the other button: A on the close button splits, S on the split button closes.
void SplitDialogTest::mnemonicsPressButtons_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("splits"); // else it closes

    QTest::newRow("Alt+A in the file list") << "LstDatei" << int(Qt::Key_A) << int(Qt::AltModifier) << true;
    QTest::newRow("Alt+A in the directory list") << "LstVerzeichnis" << int(Qt::Key_A) << int(Qt::AltModifier) << true;
    QTest::newRow("A on the close button") << "BtnSchliesen" << int(Qt::Key_A) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+S in the file list") << "LstDatei" << int(Qt::Key_S) << int(Qt::AltModifier) << false;
    QTest::newRow("S on the split button") << "BtnTeilen" << int(Qt::Key_S) << int(Qt::NoModifier) << false;
}

void SplitDialogTest::mnemonicsPressButtons()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, splits);

    scratch_->writeRandom("daten.bin", 10);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // With a file selected, the split has something to take, so the warning about a missing
    // selection cannot come up.
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "daten.bin"));
    auto* target = dialog->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();

    ModalWatch watch;
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (splits) {
        // Waits instead of checking at once, because a button pressed by a key clicks a moment
        // later.
        QTRY_VERIFY(exists(scratch_->path("daten.000")));
        QVERIFY(dialog->isVisible());
    } else {
        QTRY_VERIFY(!dialog->isVisible());
        // Checked after the dialog has gone, when the click has been carried out: the key closed
        // the dialog without splitting on the way.
        QVERIFY(!exists(scratch_->path("daten.000")));
    }
    QCOMPARE(textsOf(watch.boxes()), QStringList());
}

// In each row the first key presses a button and the second arrives before its click. The columns
// splits and closes describe the effect of the first key alone.
void SplitDialogTest::keysWhileAButtonClicksGoNowhere_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QStringList>("keys"); // one right after the other, as a quick hand types them
    QTest::addColumn<bool>("splits");
    QTest::addColumn<bool>("closes");

    QTest::newRow("Alt+S, then Space on the split button")
        << "BtnTeilen" << QStringList{"Alt+S", "Space"} << false << true;
    QTest::newRow("Alt+S, then Enter on the split button")
        << "BtnTeilen" << QStringList{"Alt+S", "Return"} << false << true;
    QTest::newRow("S alone on the split button, then Enter")
        << "BtnTeilen" << QStringList{"S", "Return"} << false << true;
    QTest::newRow("Alt+S, then Alt+A in the file list")
        << "LstDatei" << QStringList{"Alt+S", "Alt+A"} << false << true;
    // The reverse case: the split goes ahead and the Alt+S typed meanwhile is dropped, not saved
    // up, so the dialog must still be open at the end.
    QTest::newRow("Enter on the split button, then Alt+S")
        << "BtnTeilen" << QStringList{"Return", "Alt+S"} << true << false;
}

// A button pressed by a key clicks a moment later, once it has shown itself pressed: what the
// keys do meanwhile goes nowhere, and above all not to a dialog that the click then closes.
void SplitDialogTest::keysWhileAButtonClicksGoNowhere()
{
    QFETCH(QString, focus);
    QFETCH(QStringList, keys);
    QFETCH(bool, splits);
    QFETCH(bool, closes);

    scratch_->writeRandom("daten.bin", 10);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QVERIFY(click(Control<TFileListBox>(dialog.get(), "LstDatei"), "daten.bin"));
    dialog->findChild<QWidget*>(focus)->setFocus();

    ModalWatch watch;
    for (const QString& key : keys) {
        // Parses the table's text: "Alt+S" becomes the key S with the Alt modifier. The sequences
        // here hold one combination, so the first element is enough.
        const QKeyCombination pressed = QKeySequence(key)[0];
        // There is no waiting between the keys, or the click would be over before the second one.
        // Each goes to the widget that has the focus at that moment, as real typing would.
        QTest::keyClick(QApplication::focusWidget(), pressed.key(), pressed.keyboardModifiers());
    }
    // Waits for the dialog to vanish where it should close. Where it should stay, this already
    // holds, so the wait for the buttons below is needed as well.
    QTRY_VERIFY(dialog->isVisible() != closes);
    const auto buttons = dialog->findChildren<TBitBtn*>();
    // No button is down any more, so the delayed click is over and its effects can be checked. The
    // hidden dialog is not deleted, so its buttons can still be asked.
    QTRY_VERIFY(std::none_of(buttons.begin(), buttons.end(), [](const TBitBtn* button) { return button->isDown(); }));

    QCOMPARE(exists(scratch_->path("daten.000")), splits);
    QCOMPARE(dialog->isVisible(), !closes);
    QCOMPARE(textsOf(watch.boxes()), QStringList());
}

// The current entry and the selected one are checked separately, since on entering the list by Tab
// an entry has the focus rectangle without being selected.
void SplitDialogTest::keyboardMovesAndSelects_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("gestures"); // after Tab into the file list
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("selected"); // the one entry, or none

    const QStringList three{"a.txt", "b.txt", "c.txt"};
    QTest::newRow("one file, Down") << QStringList{"nur.txt"} << QStringList{"[Down]"} << "nur.txt" << "nur.txt";
    QTest::newRow("one file, Up") << QStringList{"nur.txt"} << QStringList{"[Up]"} << "nur.txt" << "nur.txt";
    QTest::newRow("Tab alone selects nothing") << three << QStringList() << "a.txt" << "";
    QTest::newRow("Down selects the entry with the focus rectangle") << three << QStringList{"[Down]"} << "a.txt"
                                                                     << "a.txt";
    // The first Down selects a.txt, where the focus rectangle already is, and the second moves on
    // to b.txt. Moving at once would make a.txt unreachable by Down alone.
    QTest::newRow("Down, Down") << three << QStringList{"[Down]", "[Down]"} << "b.txt" << "b.txt";
    QTest::newRow("End selects the last entry") << three << QStringList{"[End]"} << "c.txt" << "c.txt";
    QTest::newRow("End, End stays there") << three << QStringList{"[End]", "[End]"} << "c.txt" << "c.txt";
    // The three entries fit on one page, so Page Down goes straight to the last one, even with
    // nothing selected before.
    QTest::newRow("Page Down from nothing selected") << three << QStringList{"[PgDown]"} << "c.txt" << "c.txt";
    QTest::newRow("Home") << three << QStringList{"[Down]", "[End]", "[Home]"} << "a.txt" << "a.txt";
    QTest::newRow("Page Down") << three << QStringList{"[Down]", "[PgDown]"} << "c.txt" << "c.txt";
    QTest::newRow("Page Up") << three << QStringList{"c.txt", "[PgUp]"} << "a.txt" << "a.txt";
    QTest::newRow("click, then Up") << three << QStringList{"c.txt", "[Up]"} << "b.txt" << "b.txt";
    // In many lists a Ctrl+click takes the selection off a selected entry. Here it must stay, and
    // the same holds for Ctrl+Space.
    QTest::newRow("Ctrl+click on the selected entry keeps it") << three << QStringList{"b.txt", "Ctrl+b.txt"}
                                                               << "b.txt" << "b.txt";
    QTest::newRow("Ctrl+Space keeps it too") << three << QStringList{"b.txt", "Ctrl+[Space]"} << "b.txt" << "b.txt";
    QTest::newRow("Ctrl+click on another entry moves the selection")
        << three << QStringList{"b.txt", "Ctrl+c.txt"} << "c.txt" << "c.txt";
}

void SplitDialogTest::keyboardMovesAndSelects()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, gestures);
    QFETCH(QString, current);
    QFETCH(QString, selected);

    for (const QString& name : files)
        scratch_->writeRandom(name, 10);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    // Tab brings the focus into the list without a click, since a click would select an entry and
    // spoil the rows that start with nothing selected.
    QVERIFY(tabIntoFileList(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), gestures));

    // The current entry is checked for null first, because the next line uses it.
    QVERIFY(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem());
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem()->text(), current);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")),
             selected.isEmpty() ? QStringList() : QStringList{selected});
    // And what the split would take.
    const QByteArray path = selected.isEmpty() ? QByteArray() : QFile::encodeName(scratch_->path(selected));
    // The path follows the selection, not the focus rectangle: an entry that is merely current
    // must not be split.
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(), path);
}

// The split takes one file: of several dropped, the first in the list is selected.
void SplitDialogTest::droppedFilesSelectTheFirstAlone()
{
    // The dialog starts in a directory other than that of the dropped files, so the drop has to
    // move the lists as well as select.
    scratch_->writeRandom("start/x.txt", 1);
    scratch_->writeRandom("andere/a.txt", 1);
    scratch_->writeRandom("andere/b.txt", 1);
    scratch_->writeRandom("andere/c.txt", 1);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path("start"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    ModalWatch watch;
    // c.txt is dropped before b.txt, yet b.txt comes first in the list and is selected. a.txt
    // stands above both but was not dropped, so simply taking the first row would fail.
    QVERIFY(DropUrls(
        Control<TFileListBox>(dialog.get(), "LstDatei")->viewport(),
        {QUrl::fromLocalFile(scratch_->path("andere/c.txt")), QUrl::fromLocalFile(scratch_->path("andere/b.txt"))}));
    // Lets events that the drop has queued run before the lists are compared.
    QCoreApplication::processEvents();

    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), (QStringList{"a.txt", "b.txt", "c.txt"}));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), QStringList{"b.txt"});
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(),
             QFile::encodeName(scratch_->path("andere/b.txt")));
}

// Supplies the program's main function for this class. The .moc file after it holds the
// meta-object code, which has to be included here because the class with Q_OBJECT is declared in a
// source file and not in a header.
BRIXELON_TEST_MAIN(SplitDialogTest)

#include "SplitDialogTest.moc"

