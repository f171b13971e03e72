#include "Modal.h"
#include "TestMain.h"

#include "engine/FileStream.h"
#include "ui/ErrorDisplay.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <exception>
#include <stdexcept>

using namespace brixelon::ui;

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
        << "Datei /x/ARCHIV.000 kann nicht geöffnet werden.\nDatei oder Verzeichnis nicht gefunden.";
    QTest::newRow("own cause") << std::make_exception_ptr(EFCreateError("/x/A.001", TCause::TargetIsEntry))
                               << "Datei /x/A.001 kann nicht erstellt werden.\n"
                                  "Das Ziel ist eine der zusammenzufügenden Dateien.";
    QTest::newRow("no reason known") << std::make_exception_ptr(EFOpenError("/x"))
                                     << "Datei /x kann nicht geöffnet werden.";
    QTest::newRow("no stream error") << std::make_exception_ptr(std::runtime_error("Fertig")) << "Fertig.";
    QTest::newRow("control characters and Latin-1 in the name")
        << std::make_exception_ptr(EFOpenError("/x/M\xe4rz\n\x1b[2J", EACCES))
        << "Datei /x/März\\n\\x1b[2J kann nicht geöffnet werden.\nKeine Berechtigung.";
}

void ErrorDisplayTest::failureText()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, shown);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        QCOMPARE(brixelon::ui::failureText(error), shown);
    }
}

// The way every handler's failure takes: through showingErrors into the box.
void ErrorDisplayTest::handlerFailureShowsItsReason()
{
    QString text;
    const auto acted = WhenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    showingErrors([] { throw brixelon::EWriteError("/x/ZIEL", ENOSPC); });
    QVERIFY(*acted);
    QCOMPARE(text, QString("Datei /x/ZIEL kann nicht geschrieben werden.\n"
                           "Auf dem Gerät ist kein Speicherplatz mehr verfügbar."));
}

BRIXELON_TEST_MAIN(ErrorDisplayTest)

#include "ErrorDisplayTest.moc"

