/*
 * Throws failures of several kinds and compares the text made from each with the sentence and
 * reason expected, first straight from failureText, then through showingErrors into a real message
 * box. The rows keep each failure as an exception pointer, so that one test body can rethrow any
 * of them and catch it by the common base.
 */
#include "FailureBox.h"
#include "Modal.h"
#include "TestMain.h"

#include "engine/FileStream.h"
#include "ui/ErrorDisplay.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

using namespace brixelon::ui;

// QTest stores a row's values by their metatype; without this, addColumn and QFETCH could not
// carry the pointer.
Q_DECLARE_METATYPE(std::exception_ptr)

// What the error box says of a failure: the sentence, and why on a line of its own.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void failureText_data();
    void failureText();
    void handlerFailureShowsItsReason();
};

void ErrorDisplayTest::failureText_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("shown");

    using namespace brixelon;
    QTest::newRow("system's reason")
        << std::make_exception_ptr(EFOpenError("/x/ARCHIV.000", ENOENT))
        << BoxText(said::NotOpened("/x/ARCHIV.000"), said::NotFound);
    QTest::newRow("own cause") << std::make_exception_ptr(EFCreateError("/x/A.001", TCause::TargetIsEntry))
                               << BoxText(said::NotCreated("/x/A.001"), said::TargetIsAnEntry);
    QTest::newRow("no reason known") << std::make_exception_ptr(EFOpenError("/x")) << BoxText(said::NotOpened("/x"));
    QTest::newRow("no stream error") << std::make_exception_ptr(std::runtime_error("Fertig")) << "Fertig.";
    QTest::newRow("out of memory") << std::make_exception_ptr(std::bad_alloc())
                                   << BoxText(said::WorkNotDone, said::NoMemory);
    QTest::newRow("no thread") << std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category()))
                               << BoxText(said::WorkNotDone, said::Unavailable);
    // The lone byte \xe4 is no valid UTF-8 and still has to come out as ä, while newline and
    // escape are spelled out, so that a name cannot break the box's lines.
    QTest::newRow("control characters and Latin-1 in the name")
        << std::make_exception_ptr(EFOpenError("/x/M\xe4rz\n\x1b[2J", EACCES))
        << BoxText(said::NotOpened("/x/März\\n\\x1b[2J"), said::NoPermission);
}

void ErrorDisplayTest::failureText()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, shown);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // Qualified, because inside this class the test slot of the same name hides the function.
        QCOMPARE(brixelon::ui::failureText(error), shown);
    }
}

// The way every handler's failure takes: through showingErrors into the box.
void ErrorDisplayTest::handlerFailureShowsItsReason()
{
    QString text;
    // Set up before the throw: the checks below count on the box having been read and closed when
    // showingErrors returns.
    const auto acted = WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    showingErrors([] { throw brixelon::EWriteError("/x/ZIEL", ENOSPC); });
    QVERIFY(*acted);
    QCOMPARE(text, BoxText(said::NotWritten("/x/ZIEL"), said::NoSpace));
}

BRIXELON_TEST_MAIN(ErrorDisplayTest)

#include "ErrorDisplayTest.moc"

