/*
 * Drives the join dialog with simulated clicks, keys and drops over files in a scratch directory,
 * then checks the bytes written, the boxes shown and what is left on disk. A typical test writes
 * pieces, opens the dialog on their directory, selects entries by gestures, and takes a snapshot
 * where nothing may change. It then sets up a ModalWatch for message boxes and, where a name is to
 * be typed, a handler for the input dialog. Both have to be in place before the button is pressed,
 * because the modal dialogs are answered while that press is still being handled.
 */
#include "Control.h"
#include "DialogTestTools.h"
#include "Drop.h"
#include "FailureBox.h"
#include "Modal.h"
#include "TestMain.h"

#include "engine/Split.h"
#include "ui/controls/BitBtn.h"
#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/FileListBox.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using namespace brixelon::ui;

using namespace dialogtest;

// Qt Test finds the tests through the meta-object, so each one has to be declared under private
// slots. A slot named like a test with _data appended fills the table for it, and the test then
// runs once per row. The pair is matched by name alone, so both have to be renamed together.
class JoinDialogTest : public DialogTest {
    Q_OBJECT

private slots:
    void roundTripThroughEngineAndDialog();
    void joinsSelectionInListOrder_data();
    void joinsSelectionInListOrder();
    void joinsIntoTypedName_data();
    void joinsIntoTypedName();
    void failedJoinLeavesEverything_data();
    void failedJoinLeavesEverything();
    void warnsWithoutUsableSelection_data();
    void warnsWithoutUsableSelection();
    void cancelledInputTouchesNothing_data();
    void cancelledInputTouchesNothing();
    void setWithFindingsIsJoinedOnlyWhenConfirmed_data();
    void setWithFindingsIsJoinedOnlyWhenConfirmed();
    void damagedPiecesAreJoinedOnlyWhenConfirmed_data();
    void damagedPiecesAreJoinedOnlyWhenConfirmed();
    void mnemonicsPressButtons_data();
    void mnemonicsPressButtons();
    void keyboardMovesAndSelects_data();
    void keyboardMovesAndSelects();
    void namesThatAreNotUtf8();
    void droppedFilesMoveTheListsAndAreSelected_data();
    void droppedFilesMoveTheListsAndAreSelected();
    void fileListsTellAssistiveTechnologyWhatTheyHold();

private:
    // A whole set of four pieces of distinct contents, and a file of another kind beside them.
    QByteArray writePieces(const QString& directory = {});
    // Reads the named files and appends them in the order of `names`, which gives the bytes a join
    // of that selection must produce. The caller is responsible for passing the names in list
    // order.
    QByteArray contentsOf(const QString& directory, const QStringList& names) const;

};

namespace {

// Answers the input dialog with `name` and Enter, once `meanwhile` has been done.
std::shared_ptr<bool> AnswerTargetName(const QString& name, const std::function<void()>& meanwhile = {})
{
    // Both arguments are captured by value, because the handler runs only after this function has
    // returned. The returned flag turns true once the dialog has been answered; tests check it to
    // prove that a name was asked for at all. `meanwhile` runs before the typing, so it can change
    // the disk while the dialog is open.
    return WhenModal<QInputDialog>([name, meanwhile](QInputDialog* dialog) {
        if (meanwhile)
            meanwhile();
        QLineEdit* edit = dialog->findChild<QLineEdit*>();
        type(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// The question before a join of a set with findings, as the box shows it.
QString Question(const QStringList& findings)
{
    // One finding per line, then an empty line and the question: findings A and B give
    // "A\nB\n\nTrotzdem zusammenfügen?".
    return findings.join('\n') + "\n\nTrotzdem zusammenfügen?";
}

// A snapshot without the entry of one file.
QStringList without(QStringList entries, const QString& path)
{
    // Entries begin with the path followed by a blank. Matching the blank as well keeps "teil.00"
    // from also removing "teil.001". The list is taken by value, so the caller's snapshot stays
    // whole. An empty path becomes a lone blank and so removes nothing unless an entry starts with
    // one.
    entries.removeIf([&](const QString& entry) { return entry.startsWith(path + ' '); });
    return entries;
}

} // namespace

QByteArray JoinDialogTest::writePieces(const QString& directory)
{
    // Without a directory the prefix has to stay empty; a lone slash would put it in front of
    // every name.
    const QString prefix = directory.isEmpty() ? QString() : directory + '/';
    QByteArray all;
    all += scratch_->writeRandom(prefix + "teil.000", Full);
    all += scratch_->writeRandom(prefix + "teil.001", Full);
    all += scratch_->writeRandom(prefix + "teil.002", Full);
    // The last piece is shorter than the others, as the remainder of a split usually is. Since all
    // four are random, a swapped, repeated or dropped piece shows up in the joined bytes.
    all += scratch_->writeRandom(prefix + "teil.003", 50);
    // Not part of the returned bytes. Its name sorts behind the pieces, so it is the last entry of
    // the list, which the End and Page Down rows rely on.
    scratch_->writeRandom(prefix + "zz.txt", 30);
    return all;
}

QByteArray JoinDialogTest::contentsOf(const QString& directory, const QStringList& names) const
{
    QByteArray all;
    for (const QString& name : names)
        all += readFile(directory + '/' + name);
    return all;
}

// Splits with the engine and joins with the dialog, so the two have to agree on piece names, order
// and checksum list. The joined file must equal the source byte for byte.
void JoinDialogTest::roundTripThroughEngineAndDialog()
{
    // Gives four pieces: three of Full bytes and one with the remaining 12345.
    const QByteArray source = scratch_->writeRandom("archiv.zip", 3 * Full + 12345);
    brixelon::Aufteilen(QFile::encodeName(scratch_->path("archiv.zip")).toStdString());
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList pieces{"archiv.000", "archiv.001", "archiv.002", "archiv.003"};
    // The list sorts without regard to case: "SHA256SUMS", which the split wrote beside the
    // pieces, comes after "archiv.zip", although a capital S sorts before a small a by character
    // code.
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), (pieces + QStringList{"archiv.zip", "SHA256SUMS"}));

    // The current item supplies only the directory: the last piece will do.
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"archiv.000", "Shift+archiv.003"}));
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem()->text(), QString("archiv.003"));
    ModalWatch watch;
    auto asked = AnswerTargetName("ZIEL.ZIP");
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QVERIFY(*asked);
    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QVERIFY(readFile(scratch_->path("ZIEL.ZIP")) == source);
    // Here the order is plain string order on both sides, unlike in the list, hence the sort
    // before comparing.
    QStringList onDisk = pieces + QStringList{"ZIEL.ZIP", "archiv.zip", "SHA256SUMS"};
    onDisk.sort();
    QCOMPARE(entriesOf(scratch_->path()), onDisk); // no temporary file left behind
    // The list is not read again after a join: ZIEL.ZIP is on disk but not among the entries, and
    // the selection is kept.
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), (pieces + QStringList{"archiv.zip", "SHA256SUMS"}));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), pieces);
    // A busy cursor set during the join must have been taken back by the time the click returns.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dialog->isVisible());
}

void JoinDialogTest::joinsSelectionInListOrder_data()
{
    QTest::addColumn<QStringList>("gestures");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("joined"); // also what is selected
    QTest::addColumn<QString>("finding");   // answered with "Ja"; %1: the directory

    // Names in list order. Whatever order the gestures click them in, `joined` follows this order.
    const QStringList all{"teil.000", "teil.001", "teil.002", "teil.003"};
    QTest::newRow("Shift+click upwards") << QStringList{"teil.003", "Shift+teil.000"} << "teil.000" << all << "";
    QTest::newRow("Shift+arrow keys")
        << QStringList{"teil.000", "Shift+[Down]", "Shift+[Down]", "Shift+[Down]"} << "teil.003" << all << "";
    // Ctrl+arrow moves only the current item, from teil.003 up to teil.002, and leaves all four
    // selected. The join has to go by the selection, not by the current item.
    QTest::newRow("current item moved with Ctrl+arrow")
        << QStringList{"teil.000", "Shift+teil.003", "Ctrl+[Up]"} << "teil.002" << all << "";
    // Two neighbouring gaps, 001 and 002, are reported as one range with "bis". Gaps that are not
    // neighbours, as in the next row, are listed with a comma, and a piece missing before the
    // first selected one counts too.
    QTest::newRow("pieces left out") << QStringList{"teil.000", "Ctrl+teil.003"} << "teil.003"
                                     << QStringList{"teil.000", "teil.003"}
                                     << QString::fromStdString(said::PiecesMissing("%1/teil.001 bis %1/teil.002"));
    QTest::newRow("clicked against list order") << QStringList{"teil.003", "Ctrl+teil.001"} << "teil.001"
                                                << QStringList{"teil.001", "teil.003"}
                                                << QString::fromStdString(said::PiecesMissing("%1/teil.000, %1/teil.002"));
    // zz.txt is clicked first but joined last, since list order decides. With a file of another
    // kind in the selection no finding is expected, although teil.000 and others are not selected.
    QTest::newRow("a file of another kind, clicked first") << QStringList{"zz.txt", "Ctrl+teil.001"} << "teil.001"
                                                           << QStringList{"teil.001", "zz.txt"} << "";
    QTest::newRow("one entry") << QStringList{"zz.txt"} << "zz.txt" << QStringList{"zz.txt"} << "";
}

void JoinDialogTest::joinsSelectionInListOrder()
{
    QFETCH(QStringList, gestures);
    QFETCH(QString, current);
    QFETCH(QStringList, joined);
    QFETCH(QString, finding);

    writePieces();
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), gestures));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), joined);
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem()->text(), current);
    // Read before the click, so the comparison rests on the pieces as they were when the join
    // began.
    const QByteArray expected = contentsOf(scratch_->path(), joined);

    ModalWatch watch;
    // Prepared for every row. Where no finding is expected no box appears and the answer goes
    // unused; the comparison of the boxes below tells the two cases apart.
    watch.answer("&Ja");
    auto asked = AnswerTargetName("ziel.bin");
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QVERIFY(*asked);
    // arg() replaces each %1 in the finding, so a message that names two files gets the directory
    // in both places.
    QCOMPARE(textsOf(watch.boxes()), finding.isEmpty() ? QStringList() : QStringList{Question({finding.arg(scratch_->path())})});
    QVERIFY(readFile(scratch_->path("ziel.bin")) == expected);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), joined);
}

// Typed names are taken relative to the directory the dialog lists, here "teile", and may lead
// into or out of it. They are not trimmed: " ziel.bin " keeps both blanks. An existing file that
// is not selected is replaced without a question.
void JoinDialogTest::joinsIntoTypedName_data()
{
    QTest::addColumn<QString>("name");   // as typed
    QTest::addColumn<QString>("target"); // where it lands, below the scratch directory

    QTest::newRow("plain name") << "ziel.bin" << "teile/ziel.bin";
    QTest::newRow("umlauts") << "größe.zip" << "teile/größe.zip";
    QTest::newRow("existing subdirectory") << "SUB/ziel.bin" << "teile/SUB/ziel.bin";
    QTest::newRow("another directory reached from here") << "../andere/ziel.bin" << "andere/ziel.bin";
    QTest::newRow("blanks kept as typed") << " ziel.bin " << "teile/ ziel.bin ";
    QTest::newRow("an unselected file is replaced") << "zz.txt" << "teile/zz.txt";
}

void JoinDialogTest::joinsIntoTypedName()
{
    QFETCH(QString, name);
    QFETCH(QString, target);

    writePieces("teile");
    scratch_->mkdir("teile/SUB");
    scratch_->mkdir("andere");
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path("teile"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Taken before the join, to show later that the list keeps its entries even when the new file
    // lands in the listed directory.
    const QStringList listed = texts(Control<TFileListBox>(dialog.get(), "LstDatei"));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.003"}));
    const QByteArray expected =
        contentsOf(scratch_->path("teile"), selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")));
    // Covers the whole scratch directory, not just "teile", so that a stray file in "andere" or
    // "teile/SUB" would be noticed too.
    const QStringList before = snapshot(scratch_->path());

    ModalWatch watch;
    auto asked = AnswerTargetName(name);
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QVERIFY(*asked);
    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QVERIFY(readFile(scratch_->path(target)) == expected);
    // Nothing else is created or changed, no temporary file stays behind.
    QCOMPARE(without(snapshot(scratch_->path()), target), without(before, target));
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), listed);
}

// Each row leads to exactly one error box. The rows fall into two groups: a name that cannot serve
// as target, and a piece that has vanished, either before the click or while the name is being
// asked.
void JoinDialogTest::failedJoinLeavesEverything_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("removed");     // after the list was read
    QTest::addColumn<bool>("whileAsked");     // removed while the name is asked, else before the click
    QTest::addColumn<QString>("message");     // %1: the pieces' directory

    // Leaves %1 in the text, because the scratch directory is known only when the test itself
    // runs; the test fills it in before comparing.
    const auto notCreated = [](const std::string& name, const std::string& reason) {
        return BoxText(said::NotCreated("%1/" + name), reason);
    };
    const std::string& entry = said::TargetIsAnEntry;
    const std::string& directory = said::IsADirectory;
    const QString notOpened = BoxText(said::NotOpened("%1/teil.002"), said::NotFound);
    // An empty name leaves just the listed directory with a slash behind it, so the error is the
    // one for a directory.
    QTest::newRow("empty name") << "" << "" << false << notCreated("", directory);
    // A selected piece may not be the target, since writing it would destroy input of the same
    // join. First, second and last are tried so that a check of the first or the current entry
    // alone would not pass.
    QTest::newRow("first selected piece") << "teil.000" << "" << false << notCreated("teil.000", entry);
    QTest::newRow("second selected piece") << "teil.001" << "" << false << notCreated("teil.001", entry);
    QTest::newRow("last selected piece") << "teil.003" << "" << false << notCreated("teil.003", entry);
    QTest::newRow("a directory") << "SUB" << "" << false << notCreated("SUB", directory);
    QTest::newRow("missing subdirectory") << "FEHLT/ziel.bin" << "" << false
                                          << notCreated("FEHLT/ziel.bin", said::NotFound);
    // The set is still whole when it is looked at, so the name is asked. The join then fails at
    // the third piece, after two could be read, and must leave no partial target behind.
    QTest::newRow("piece removed while the name is asked") << "ziel.bin" << "teil.002" << true << notOpened;
    // Found by the look at the set, before a name is asked.
    QTest::newRow("piece removed after listing") << "ziel.bin" << "teil.002" << false << notOpened;
}

void JoinDialogTest::failedJoinLeavesEverything()
{
    QFETCH(QString, name);
    QFETCH(QString, removed);
    QFETCH(bool, whileAsked);
    QFETCH(QString, message);

    writePieces();
    scratch_->mkdir("SUB");
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Selects all four pieces and then moves the current item to teil.002, the piece some rows
    // remove. The file the dialog takes its directory from is then itself the missing one.
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.003", "Ctrl+[Up]"}));
    const QStringList selected = selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei"));
    // Does nothing for rows that remove no file, so it can be passed on as `meanwhile` in each
    // case. It captures by reference, which holds because the test's locals outlive the input
    // dialog.
    const auto remove = [&] {
        if (!removed.isEmpty())
            QVERIFY(QFile::remove(scratch_->path(removed)));
    };
    if (!whileAsked)
        remove();

    // A piece missing before the click must be reported without asking for a name. In that case
    // input dialogs are refused and counted, and no handler is set up, which leaves `asked` null.
    ModalWatch watch(removed.isEmpty() || whileAsked ? ModalWatch::LeaveInput : ModalWatch::RefuseInput);
    auto asked = removed.isEmpty() || whileAsked ? AnswerTargetName(name, remove) : nullptr;
    // Taken after an early removal but before one made while the name is asked. To make both cases
    // comparable, the removed file is dropped from both snapshots below.
    const QStringList before = snapshot(scratch_->path());
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    if (asked)
        QVERIFY(*asked);
    QCOMPARE(watch.refusedInputs(), 0);
    QCOMPARE(watch.boxes(), QList<SeenBox>{ErrorBox(message.arg(scratch_->path()))});
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(without(snapshot(scratch_->path()), removed), without(before, removed));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), selected);

    // The dialog is still there for the next attempt.
    watch.setInputDialogs(ModalWatch::LeaveInput);
    // Puts teil.002 back where it was removed and gives it new contents in the other rows. The
    // list was not read again, so its entry is still there to be selected.
    scratch_->writeRandom("teil.002", Full);
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.003"}));
    auto askedAgain = AnswerTargetName("neu.bin");
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);
    QVERIFY(*askedAgain);
    // The watch has been running since the first attempt, so one box in total means the second
    // attempt showed none.
    QCOMPARE(watch.boxes().size(), 1);
    QVERIFY(readFile(scratch_->path("neu.bin")) ==
            contentsOf(scratch_->path(), {"teil.000", "teil.001", "teil.002", "teil.003"}));
}

// The current item has to be selected itself. Other selected entries do not make up for it, as two
// of the rows show.
void JoinDialogTest::warnsWithoutUsableSelection_data()
{
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<QStringList>("gestures");
    QTest::addColumn<QStringList>("selected");

    QTest::newRow("empty directory") << false << QStringList() << QStringList();
    QTest::newRow("nothing selected") << true << QStringList() << QStringList();
    // Shift selects teil.000 to teil.002 and makes teil.002 current; Ctrl+click then takes it out
    // again. Two entries stay selected, yet the current one is not among them, so the warning is
    // due.
    QTest::newRow("current item deselected, others selected")
        << true << QStringList{"teil.000", "Shift+teil.002", "Ctrl+teil.002"}
        << QStringList{"teil.000", "teil.001"};
    // After 001 to 003 are selected, the two Ctrl+clicks on teil.000 add it and take it back. It
    // remains the current item without being selected, this time above the selection instead of
    // below it.
    QTest::newRow("current item deselected, first of the others")
        << true << QStringList{"teil.001", "Shift+teil.003", "Ctrl+teil.000", "Ctrl+teil.000"}
        << QStringList{"teil.001", "teil.002", "teil.003"};
    QTest::newRow("only entry deselected") << true << QStringList{"teil.001", "Ctrl+teil.001"} << QStringList();
}

void JoinDialogTest::warnsWithoutUsableSelection()
{
    QFETCH(bool, withFiles);
    QFETCH(QStringList, gestures);
    QFETCH(QStringList, selected);

    if (withFiles)
        writePieces();
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), gestures));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), selected);
    const QStringList before = snapshot(scratch_->path());

    // No name may be asked here: an input dialog that appears nevertheless is refused and counted,
    // and the count has to be 0.
    ModalWatch watch(ModalWatch::RefuseInput);
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QCOMPARE(watch.refusedInputs(), 0);
    QCOMPARE(watch.boxes(),
             QList<SeenBox>{WarningBox("Es müssen zuerst die zusammenzusetzenden Dateien ausgewählt werden.")});
    QCOMPARE(snapshot(scratch_->path()), before);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), selected);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void JoinDialogTest::cancelledInputTouchesNothing_data()
{
    QTest::addColumn<bool>("escape");

    QTest::newRow("Abbrechen") << false;
    QTest::newRow("Esc") << true;
}

// Looks over the input dialog while it is open, tries to overfill its field, and leaves it by
// Abbrechen or Esc. Either way the directory, the selection and the dialog behind it must be as
// before.
void JoinDialogTest::cancelledInputTouchesNothing()
{
    QFETCH(bool, escape);

    writePieces();
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.003"}));
    const QStringList before = snapshot(scratch_->path());

    // Collects what the handler sees, to be compared once the input dialog has closed. A failed
    // check inside the handler would return from the handler only and leave the dialog open.
    // `fixedSize` and `busyCursor` start with the values that fail, so a value never filled in
    // cannot pass.
    struct {
        QString title, label, initialText;
        QStringList buttons;
        int maxLength = 0;
        bool fixedSize = false;
        int visibleCharacters = 0;
        qsizetype typedLength = 0;
        bool busyCursor = true;
    } seen;
    ModalWatch watch;
    auto asked = WhenModal<QInputDialog>([&](QInputDialog* input) {
        seen.title = input->windowTitle();
        seen.label = input->findChild<QLabel*>()->text();
        QLineEdit* edit = input->findChild<QLineEdit*>();
        seen.initialText = edit->text();
        seen.maxLength = edit->maxLength();
        // The size is fixed when minimum and maximum are equal and the dialog actually has that
        // size.
        seen.fixedSize = input->minimumSize() == input->maximumSize() && input->size() == input->minimumSize();
        // An estimate of how many characters fit, by the font's average width: a field of 400
        // pixels with 8 per character gives 50, above the 40 required below.
        seen.visibleCharacters = edit->width() / edit->fontMetrics().averageCharWidth();
        QDialogButtonBox* buttons = input->findChild<QDialogButtonBox*>();
        for (const QAbstractButton* button : buttons->buttons())
            seen.buttons << button->text();
        seen.busyCursor = QGuiApplication::overrideCursor() != nullptr;
        // 300 characters typed against a limit of 255: the last 45 must be refused by the field,
        // and `typedLength` shows that the limit really holds.
        QTest::keyClicks(edit, QString(300, 'x'));
        seen.typedLength = edit->text().size();
        if (escape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QVERIFY(*asked);
    QCOMPARE(seen.title, QString("Zieldatei festlegen"));
    QCOMPARE(seen.label, QString("Name der Zieldatei:"));
    QCOMPARE(seen.initialText, QString());
    // The order of a button box's buttons depends on the platform's style, so they are compared
    // sorted.
    seen.buttons.sort();
    QCOMPARE(seen.buttons, (QStringList{"Abbrechen", "OK"}));
    QCOMPARE(seen.maxLength, 255);
    QVERIFY(seen.fixedSize);
    QVERIFY2(seen.visibleCharacters >= 40, qPrintable(QString::number(seen.visibleCharacters)));
    QCOMPARE(seen.typedLength, qsizetype(255));
    QVERIFY(!seen.busyCursor);

    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QCOMPARE(snapshot(scratch_->path()), before);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")),
             (QStringList{"teil.000", "teil.001", "teil.002", "teil.003"}));
    QVERIFY(dialog->isVisible());
}

// Esc has to count as a refusal, the same as "&Nein".
void JoinDialogTest::setWithFindingsIsJoinedOnlyWhenConfirmed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("joins");

    QTest::newRow("Ja") << "&Ja" << true;
    QTest::newRow("Nein") << "&Nein" << false;
    QTest::newRow("Esc") << "[Esc]" << false;
}

// Two pieces of a set chosen, and eight more of it beside them: the first five findings and
// how many more, and the join only once the user says so.
void JoinDialogTest::setWithFindingsIsJoinedOnlyWhenConfirmed()
{
    QFETCH(QString, answer);
    QFETCH(bool, joins);

    writePieces();
    // Makes ten pieces, teil.000 to teil.009. With two selected, eight lie beside the selection:
    // five are named and 8 - 5 = 3 are summed up as "und 3 weitere".
    for (int number = 4; number <= 9; ++number)
        scratch_->writeRandom(QString("teil.00%1").arg(number), 10);
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.001"}));
    const QStringList listed = texts(Control<TFileListBox>(dialog.get(), "LstDatei"));
    const QStringList before = snapshot(scratch_->path());

    // The question comes before the name is asked. After a refusal no input dialog may follow, so
    // it is then refused and counted instead of answered.
    ModalWatch watch(joins ? ModalWatch::LeaveInput : ModalWatch::RefuseInput);
    watch.answer(answer);
    auto asked = joins ? AnswerTargetName("ziel.bin") : nullptr;
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QStringList findings;
    for (const char* piece : {"teil.002", "teil.003", "teil.004", "teil.005", "teil.006"})
        findings << QString::fromStdString(said::PieceBeside(scratch_->path(piece).toStdString()));
    findings << "und 3 weitere";
    // "&Nein" is the default button, so pressing Enter without reading does not join. The cursor
    // must not be the busy one while the question is open.
    QCOMPARE(watch.boxes(), (QList<SeenBox>{{.title = "Brixelon",
                                             .text = Question(findings),
                                             .icon = QMessageBox::Warning,
                                             .buttons = {"&Ja", "&Nein"},
                                             .busyCursor = false,
                                             .defaultButton = "&Nein",
                                             .centred = true}}));
    if (joins) {
        QVERIFY(*asked);
        QVERIFY(readFile(scratch_->path("ziel.bin")) == contentsOf(scratch_->path(), {"teil.000", "teil.001"}));
    } else {
        QCOMPARE(watch.refusedInputs(), 0);
        QCOMPARE(snapshot(scratch_->path()), before);
    }
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(texts(Control<TFileListBox>(dialog.get(), "LstDatei")), listed);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), (QStringList{"teil.000", "teil.001"}));
    QVERIFY(dialog->isVisible());
}

void JoinDialogTest::damagedPiecesAreJoinedOnlyWhenConfirmed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("joins");

    QTest::newRow("Ja") << "&Ja" << true;
    QTest::newRow("Nein") << "&Nein" << false;
}

// A set split with its checksum list comes back with a byte changed in two pieces: the join
// finds them as it copies, asks as the set check asks, and joins them only when told to.
void JoinDialogTest::damagedPiecesAreJoinedOnlyWhenConfirmed()
{
    QFETCH(QString, answer);
    QFETCH(bool, joins);

    // Splitting through the engine also writes SHA256SUMS, the list against which the damage can
    // be found; pieces written directly by the test would have none.
    scratch_->writeRandom("archiv.zip", 3 * Full + 12345);
    brixelon::Aufteilen(QFile::encodeName(scratch_->path("archiv.zip")).toStdString());
    const QStringList pieces{"archiv.000", "archiv.001", "archiv.002", "archiv.003"};
    // Overwrites one byte at offset 100 in place. That lies inside both pieces, even the last with
    // its 12345 bytes, and leaves their lengths alone, so only the contents can give the damage
    // away. Each QFile closes at the end of its round, before the dialog reads the pieces.
    for (const QString& piece : {QString("archiv.001"), QString("archiv.003")}) {
        QFile file(scratch_->path(piece));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(100) && file.write("!", 1) == 1);
    }
    // An older file under the target's name. After "&Nein" it must still hold "alt", which shows
    // that the target is not replaced until the question has been answered.
    scratch_->write("ziel.zip", "alt");
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"archiv.000", "Shift+archiv.003"}));

    ModalWatch watch;
    watch.answer(answer);
    // Set up for both answers, unlike in the test of incomplete sets: damage is noticed only
    // during copying, so the name has been asked by then.
    auto asked = AnswerTargetName("ziel.zip");
    QTest::mouseClick(Control<TBitBtn>(dialog.get(), "BtnZusamm"), Qt::LeftButton);

    QVERIFY(*asked);
    QStringList damaged;
    // Both damaged pieces appear in a single question, in the order of the set. The copying
    // therefore goes on after the first one is found.
    for (const char* piece : {"archiv.001", "archiv.003"})
        damaged << QString::fromStdString(said::PieceDamaged(scratch_->path(piece).toStdString()));
    QCOMPARE(watch.boxes(), (QList<SeenBox>{{.title = "Brixelon",
                                             .text = Question(damaged),
                                             .icon = QMessageBox::Warning,
                                             .buttons = {"&Ja", "&Nein"},
                                             .busyCursor = false,
                                             .defaultButton = "&Nein",
                                             .centred = true}}));
    QVERIFY(readFile(scratch_->path("ziel.zip")) == (joins ? contentsOf(scratch_->path(), pieces) : QByteArray("alt")));
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(dialog->isVisible());
}

// The letter works with Alt from any of the lists, and without Alt when a button has the focus.
// Each letter is pressed with the focus away from its own button, so that the button cannot simply
// have received the key itself.
void JoinDialogTest::mnemonicsPressButtons_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("joins"); // else it closes

    QTest::newRow("Alt+Z in the file list") << "LstDatei" << int(Qt::Key_Z) << int(Qt::AltModifier) << true;
    QTest::newRow("Z on the close button") << "BtnSchliesen" << int(Qt::Key_Z) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+S in the directory list")
        << "LstVerzeichnis" << int(Qt::Key_S) << int(Qt::AltModifier) << false;
    QTest::newRow("S on the join button") << "BtnZusamm" << int(Qt::Key_S) << int(Qt::NoModifier) << false;
}

void JoinDialogTest::mnemonicsPressButtons()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, joins);

    writePieces();
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    // Qt delivers shortcuts only to the active window, so being exposed is not enough here.
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), {"teil.000", "Shift+teil.003"}));
    auto* target = dialog->findChild<QWidget*>(focus);
    QVERIFY(target);
    // Done after the selection, because clicking into the file list moves the focus there.
    target->setFocus();

    ModalWatch watch(joins ? ModalWatch::LeaveInput : ModalWatch::RefuseInput);
    std::shared_ptr<bool> asked;
    if (joins)
        asked = AnswerTargetName("ziel.bin");
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (joins) {
        // The button's action may come only after keyClick has returned, so the result is waited
        // for while events are processed.
        QTRY_VERIFY(*asked);
        QTRY_VERIFY(exists(scratch_->path("ziel.bin")));
        QVERIFY(dialog->isVisible());
    } else {
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(watch.refusedInputs(), 0);
    }
    QCOMPARE(textsOf(watch.boxes()), QStringList());
}

// The rows rest on the list's five entries, teil.000 to teil.003 and zz.txt. They set apart the
// current item, which the keys move, from the selection, which Ctrl leaves alone until Space or a
// click changes it.
void JoinDialogTest::keyboardMovesAndSelects_data()
{
    QTest::addColumn<QStringList>("gestures"); // after Tab into the file list
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("selected");

    // With nothing selected, the first Down selects the entry that already has the focus rectangle
    // and does not step past it. Only the second Down, in the next row, goes on to teil.001.
    QTest::newRow("Down selects the entry with the focus rectangle")
        << QStringList{"[Down]"} << "teil.000" << QStringList{"teil.000"};
    QTest::newRow("Down, Down moves the selection") << QStringList{"[Down]", "[Down]"} << "teil.001"
                                                    << QStringList{"teil.001"};
    QTest::newRow("End selects the last entry") << QStringList{"[End]"} << "zz.txt" << QStringList{"zz.txt"};
    QTest::newRow("End, End stays there") << QStringList{"[End]", "[End]"} << "zz.txt" << QStringList{"zz.txt"};
    QTest::newRow("Page Down from nothing selected") << QStringList{"[PgDown]"} << "zz.txt" << QStringList{"zz.txt"};
    // The click and the Ctrl+click leave teil.002 current but not selected, which is how a test
    // gets an empty selection away from the top.
    QTest::newRow("Home from nothing selected, away from the top")
        << QStringList{"teil.002", "Ctrl+teil.002", "[Home]"} << "teil.000" << QStringList{"teil.000"};
    QTest::newRow("Page Up from nothing selected, away from the top")
        << QStringList{"zz.txt", "Ctrl+zz.txt", "[PgUp]"} << "teil.000" << QStringList{"teil.000"};
    QTest::newRow("Shift+Down extends") << QStringList{"[Down]", "Shift+[Down]", "Shift+[Down]"} << "teil.002"
                                        << QStringList{"teil.000", "teil.001", "teil.002"};
    QTest::newRow("Shift+End from a click") << QStringList{"teil.002", "Shift+[End]"} << "zz.txt"
                                            << QStringList{"teil.002", "teil.003", "zz.txt"};
    // Down selects teil.000, two Ctrl+Down carry the current item to teil.002 without selecting,
    // and Ctrl+Space adds it. teil.001, passed on the way, stays out.
    QTest::newRow("Ctrl+Down moves only, Ctrl+Space adds")
        << QStringList{"[Down]", "Ctrl+[Down]", "Ctrl+[Down]", "Ctrl+[Space]"} << "teil.002"
        << QStringList{"teil.000", "teil.002"};
    QTest::newRow("Ctrl+Space takes an entry back") << QStringList{"teil.000", "Shift+teil.001", "Ctrl+[Space]"}
                                                    << "teil.001" << QStringList{"teil.000"};
    QTest::newRow("Ctrl+click takes an entry back") << QStringList{"teil.000", "Shift+teil.002", "Ctrl+teil.001"}
                                                    << "teil.001" << QStringList{"teil.000", "teil.002"};
}

void JoinDialogTest::keyboardMovesAndSelects()
{
    QFETCH(QStringList, gestures);
    QFETCH(QString, current);
    QFETCH(QStringList, selected);

    writePieces();
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(tabIntoFileList(dialog.get()));
    QVERIFY(perform(Control<TFileListBox>(dialog.get(), "LstDatei"), gestures));

    // Checked first because the next line dereferences it; QVERIFY leaves the test when it is
    // null.
    QVERIFY(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem());
    QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentItem()->text(), current);
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), selected);
}

// Latin-1 names from an old archive: a directory "Ältere" holding "März.zip", as bytes that
// are not UTF-8. Both are listed, readable; the split writes "März.000" … by those bytes, the
// join reads them back, and an error names the file by them.
void JoinDialogTest::namesThatAreNotUtf8()
{
    const QByteArray root = QFile::encodeName(scratch_->path());
    const QByteArray directory = root + "/\xc4ltere";
    // Goes through the system call with raw bytes, as a QString name would be encoded by Qt on the
    // way and could not be relied on to give the single byte.
    QCOMPARE(::mkdir(directory.constData(), 0755), 0);
    // Splits into two pieces, one of Full bytes and one of 10.
    const QByteArray source = scratch_->writeRandom("quelle", Full + 10);
    QVERIFY(writeRaw(directory + "/M\xe4rz.zip", source));
    QVERIFY(writeRaw(directory + "/Mai.txt", "x"));
    QVERIFY(writeRaw(directory + "/März.txt", "y")); // the same letter in UTF-8

    ModalWatch watch;
    auto split = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(split.get()));
    QVERIFY(texts(Control<TDirectoryListBox>(split.get(), "LstVerzeichnis")).contains("Ältere"));
    QVERIFY(doubleClick(Control<TDirectoryListBox>(split.get(), "LstVerzeichnis"), "Ältere"));
    QCOMPARE(texts(Control<TFileListBox>(split.get(), "LstDatei")), (QStringList{"Mai.txt", "März.txt", "März.zip"}));
    QVERIFY(click(Control<TFileListBox>(split.get(), "LstDatei"), "März.zip"));
    QTest::mouseClick(Control<TBitBtn>(split.get(), "BtnTeilen"), Qt::LeftButton);
    QCOMPARE(textsOf(watch.boxes()), QStringList());
    // Read back by the raw bytes too: a piece written under the UTF-8 spelling would look the same
    // in the list but would not be found here.
    QVERIFY(readRaw(directory + "/M\xe4rz.000") == source.left(Full));
    QVERIFY(readRaw(directory + "/M\xe4rz.001") == source.mid(Full));

    auto join = dialogAt<TFrmZusamm>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(join.get()));
    QVERIFY(doubleClick(Control<TDirectoryListBox>(join.get(), "LstVerzeichnis"), "Ältere"));
    // Sorted by the names as shown, not by their bytes: the pieces stand before "März.txt",
    // although their ä is the byte E4 and that of "März.txt" begins with C3.
    QCOMPARE(texts(Control<TFileListBox>(join.get(), "LstDatei")),
             (QStringList{"Mai.txt", "März.000", "März.001", "März.txt", "März.zip", "SHA256SUMS"}));
    QVERIFY(perform(Control<TFileListBox>(join.get(), "LstDatei"), {"März.000", "Shift+März.001"}));
    auto asked = AnswerTargetName("ziel.zip");
    QTest::mouseClick(Control<TBitBtn>(join.get(), "BtnZusamm"), Qt::LeftButton);
    QVERIFY(*asked);
    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QVERIFY(readRaw(directory + "/ziel.zip") == source);

    // The source gone, the split fails and says which file, readable.
    QVERIFY(::unlink((directory + "/M\xe4rz.zip").constData()) == 0);
    // The split dialog has been open all along with März.zip still chosen, so the click tries to
    // open a file that is no longer there. It is the first box the watch sees in the whole test.
    QTest::mouseClick(Control<TBitBtn>(split.get(), "BtnTeilen"), Qt::LeftButton);
    QCOMPARE(textsOf(watch.boxes()),
             QStringList{BoxText(said::NotOpened("%1/Ältere/März.zip"), said::NotFound).arg(scratch_->path())});
}

void JoinDialogTest::droppedFilesMoveTheListsAndAreSelected_data()
{
    QTest::addColumn<QStringList>("dropped"); // below the scratch directory, or a web address
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("directory"); // where the lists are afterwards
    QTest::addColumn<QStringList>("selected");

    // Dropped in the order 002, 000 but expected in list order, like a selection made by hand.
    QTest::newRow("pieces from another directory")
        << QStringList{"andere/teil.002", "andere/teil.000"} << true << "andere" << QStringList{"teil.000", "teil.002"};
    QTest::newRow("a directory alone is entered") << QStringList{"andere"} << true << "andere" << QStringList();
    // The first file dropped decides the directory. start/a.txt lies elsewhere and is passed over
    // without a message, while the later teil.001 from the first directory is still selected.
    QTest::newRow("files of two directories: the first one's")
        << QStringList{"andere/zz.txt", "start/a.txt", "andere/teil.001"} << true << "andere"
        << QStringList{"teil.001", "zz.txt"};
    QTest::newRow("a file made since, where the lists are")
        << QStringList{"start/neu.txt"} << true << "start" << QStringList{"neu.txt"};
    QTest::newRow("a web address") << QStringList{"https://example.org/teil.000"} << false << "start" << QStringList();
}

void JoinDialogTest::droppedFilesMoveTheListsAndAreSelected()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, taken);
    QFETCH(QString, directory);
    QFETCH(QStringList, selected);

    writePieces("andere");
    scratch_->writeRandom("start/a.txt", 1);
    auto dialog = dialogAt<TFrmZusamm>(scratch_->path("start"));
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    // Written after the dialog has listed "start". The row that drops it passes only if the drop
    // makes the list read its directory again, even though the directory does not change.
    scratch_->writeRandom("start/neu.txt", 1);
    QList<QUrl> urls;
    for (const QString& name : dropped)
        urls << (name.startsWith("https:") ? QUrl(name) : QUrl::fromLocalFile(scratch_->path(name)));

    ModalWatch watch;
    // Item views receive drops on their viewport, so that is where the URLs go. The result tells
    // whether the drop was accepted, which a web address must not be.
    QCOMPARE(DropUrls(Control<TFileListBox>(dialog.get(), "LstDatei")->viewport(), urls), taken);
    QCoreApplication::processEvents(); // the drop is taken in once it has ended

    QCOMPARE(textsOf(watch.boxes()), QStringList());
    QCOMPARE(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis")->directory(),
             QFile::encodeName(scratch_->path(directory)));
    QCOMPARE(selectedTexts(Control<TFileListBox>(dialog.get(), "LstDatei")), selected);
    // What the join takes: the files' directory, from the current entry.
    if (!selected.isEmpty())
        QCOMPARE(Control<TFileListBox>(dialog.get(), "LstDatei")->currentFilePath(),
                 QFile::encodeName(scratch_->path(directory + '/' + selected.first())));
}

// As a screen reader learns them: the join list takes several entries, the split list one,
// and their entries are named, placed and selected as the user sees them.
void JoinDialogTest::fileListsTellAssistiveTechnologyWhatTheyHold()
{
    writePieces();
    auto join = dialogAt<TFrmZusamm>(scratch_->path());
    auto split = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(join.get()) && QTest::qWaitForWindowExposed(split.get()));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Control<TFileListBox>(join.get(), "LstDatei"));
    QAccessibleInterface* single =
        QAccessible::queryAccessibleInterface(Control<TFileListBox>(split.get(), "LstDatei"));
    QCOMPARE(list->role(), QAccessible::List);
    QVERIFY(list->state().multiSelectable && list->state().extSelectable);
    QVERIFY(!single->state().multiSelectable && !single->state().extSelectable);

    QVERIFY(perform(Control<TFileListBox>(join.get(), "LstDatei"), {"teil.001", "Shift+teil.002"}));
    // Four pieces and zz.txt.
    QCOMPARE(list->childCount(), 5);
    QStringList told;
    for (int row = 0; row < list->childCount(); ++row) {
        QAccessibleInterface* entry = list->child(row);
        QCOMPARE(entry->role(), QAccessible::ListItem);
        QCOMPARE(entry->parent(), list);
        QCOMPARE(list->indexOfChild(entry), row);
        // The middle of the rectangle an entry reports must lead back to that same entry. This
        // ties together the geometry, the hit test and the identity of the interface handed out
        // for a row.
        QCOMPARE(list->childAt(entry->rect().center().x(), entry->rect().center().y()), entry);
        told << entry->text(QAccessible::Name) + (entry->state().selected ? " (gewählt)" : "");
    }
    QCOMPARE(told, (QStringList{"teil.000", "teil.001 (gewählt)", "teil.002 (gewählt)", "teil.003", "zz.txt"}));
    // The focus inside the list is reported only once its window is active and the list has the
    // focus. Row 2 is teil.002, which the Shift+click made current.
    join->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(join.get()));
    Control<TFileListBox>(join.get(), "LstDatei")->setFocus();
    QCOMPARE(list->focusChild(), list->child(2));

    // Read again, the list's entries are new ones: what stood for the old ones is no longer valid.
    const QAccessible::Id old = QAccessible::uniqueId(list->child(0));
    // Sorts before the pieces, so after the list is read again row 0 has to name a different file
    // and the count goes from 5 to 6.
    scratch_->writeRandom("aaa.txt", 1);
    Control<TFileListBox>(join.get(), "LstDatei")->select({}, true);
    // Looked up by its id and not through a kept pointer, because the interface may have been
    // deleted along with the old entry. Either no interface or an invalid one is acceptable.
    QAccessibleInterface* stale = QAccessible::accessibleInterface(old);
    QVERIFY(!stale || !stale->isValid());
    QCOMPARE(list->child(0)->text(QAccessible::Name), QString("aaa.txt"));
    QCOMPARE(list->childCount(), 6);
}

// A class with Q_OBJECT defined in a .cpp needs its moc output included in the same .cpp, below
// the class, since that output refers to the complete definition.
BRIXELON_TEST_MAIN(JoinDialogTest)

#include "JoinDialogTest.moc"

