#include "Control.h"
#include "DialogTestTools.h"
#include "TestMain.h"

#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/DriveComboBox.h"
#include "ui/controls/Volumes.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"

#include <QComboBox>
#include <QDir>
#include <QTest>

using namespace brixelon::ui;

using namespace dialogtest;

class DriveListTest : public DialogTest {
    Q_OBJECT

private slots:
    void bothDialogsShareOneReading();
    void stickPluggedInLaterIsListed_data();
    void stickPluggedInLaterIsListed();
};

namespace {

const QString Root = "/  [sda1]";

// A mount table of the test's own while it lives, which counts how often it is read: the root
// from /dev/sda1, and what the test mounts.
class TestTable {
public:
    TestTable()
    {
        TVolumes::setMountTable([this] {
            ++reads;
            return text;
        });
    }
    ~TestTable() { TVolumes::setMountTable({}); }
    TestTable(const TestTable&) = delete;
    TestTable& operator=(const TestTable&) = delete;

    // A volume on `device` at `path`, as the kernel writes it in the table.
    void mount(const QByteArray& path, const QByteArray& device)
    {
        text += "40 21 8:17 / " + path + " rw,nosuid - vfat " + device + " rw\n";
    }

    QByteArray text = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    int reads = 0;
};

// What the user sees of a drive list: the volume shown, then every entry it offers.
QStringList seen(const QComboBox* drives)
{
    QStringList texts{drives->currentText()};
    for (int i = 0; i < drives->count(); ++i)
        texts << drives->itemText(i);
    return texts;
}

} // namespace

// As the program starts: both dialogs are made before the main window shows, and neither
// reads the mount table until its drive list shows; the second to show takes the first's
// reading.
void DriveListTest::bothDialogsShareOneReading()
{
    TestTable table;
    QDir::setCurrent(scratch_->path());
    TFrmSplit split;
    TFrmZusamm zusamm;
    QCOMPARE(table.reads, 0);

    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    QCOMPARE(seen(Control<TDriveComboBox>(&split, "LstLaufwerk")), (QStringList{Root, Root}));
    split.hide();
    zusamm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zusamm));
    QCOMPARE(seen(Control<TDriveComboBox>(&zusamm, "LstLaufwerk")), (QStringList{Root, Root}));
    QCOMPARE(table.reads, 1);
}

void DriveListTest::stickPluggedInLaterIsListed_data()
{
    QTest::addColumn<bool>("byDirectoryList");

    QTest::newRow("the drive list opened") << false;
    QTest::newRow("the directory list moved onto it") << true;
}

// Volumes come and go while the program runs: one mounted after the dialog first showed is
// there once the user opens the drive list, or moves the directory list onto it.
void DriveListTest::stickPluggedInLaterIsListed()
{
    QFETCH(bool, byDirectoryList);

    TestTable table;
    scratch_->mkdir("USB Stick");
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* drives = Control<TDriveComboBox>(dialog.get(), "LstLaufwerk");
    QCOMPARE(seen(drives), (QStringList{Root, Root}));
    dialog->hide();
    table.mount(QFile::encodeName(scratch_->path()) + "/USB\\040Stick", "/dev/sdb1");
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

    if (byDirectoryList) {
        QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), "USB Stick"));
    } else {
        QTest::mouseClick(drives, Qt::LeftButton);
        QTRY_VERIFY(drives->view()->isVisible());
        QTest::keyClick(drives->view(), Qt::Key_Escape);
    }
    const QString stick = scratch_->path() + "/USB Stick  [sdb1]";
    QCOMPARE(seen(drives), (QStringList{byDirectoryList ? stick : Root, Root, stick}));
}

BRIXELON_TEST_MAIN(DriveListTest)

#include "DriveListTest.moc"
