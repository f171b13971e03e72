#include "Control.h"
#include "DialogTestTools.h"
#include "TestMain.h"

#include "ui/controls/DirectoryListBox.h"
#include "ui/controls/DriveComboBox.h"
#include "ui/controls/FileNames.h"
#include "ui/controls/Volumes.h"
#include "ui/Merge.h"
#include "ui/Teilen.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace brixelon::ui;

using namespace dialogtest;

class DriveListTest : public DialogTest {
    Q_OBJECT

private slots:
    void bothDialogsShareOneReading();
    void stickPluggedInLaterIsListed_data();
    void stickPluggedInLaterIsListed();
    void volumesByLabelAndDevice_data();
    void volumesByLabelAndDevice();
    void longTextsFitTheBox();
    void disksMountedInUserSpaceAreListed_data();
    void disksMountedInUserSpaceAreListed();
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
    void mount(const QByteArray& path, const QByteArray& device, const QByteArray& type = "vfat")
    {
        text += "40 21 8:17 / " + path + " rw,nosuid - " + type + " " + device + " rw\n";
    }

    QByteArray text = "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    int reads = 0;
};

// What the user reads of a drive list: the volume shown, then every entry it offers, each
// whole as its tool tip gives it.
QStringList seen(const QComboBox* drives)
{
    QStringList texts{drives->toolTip()};
    for (int i = 0; i < drives->count(); ++i)
        texts << drives->itemData(i, Qt::ToolTipRole).toString();
    return texts;
}

// The path as the kernel's table writes it: a space, a tab, a line feed and a backslash octal.
QByteArray tableEscaped(const QByteArray& path)
{
    QByteArray escaped;
    for (const char c : path)
        escaped += QByteArray(" \t\n\\").contains(c) ? QByteArray("\\") + QByteArray::number(uchar(c), 8).rightJustified(3, '0')
                                                    : QByteArray(1, c);
    return escaped;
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

void DriveListTest::volumesByLabelAndDevice_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("device"); // "dev/NAME" is a device node of the test's own
    QTest::addColumn<QByteArray>("label");  // its link's name, as udev writes it
    QTest::addColumn<QByteArray>("root");   // below the test's directory
    QTest::addColumn<QString>("offered");   // with "ROOT" for the root's whole path; empty for none

    QTest::newRow("a labelled stick") << QByteArray("vfat") << QByteArray("dev/loop1") << QByteArray("STICK")
                                      << QByteArray("stick") << "STICK  [loop1]";
    QTest::newRow("a label with a space, as udev writes it")
        << QByteArray("exfat") << QByteArray("dev/sdb1") << QByteArray("MEIN\\x20STICK") << QByteArray("stick")
        << "MEIN STICK  [sdb1]";
    QTest::newRow("no label: its root") << QByteArray("ext4") << QByteArray("dev/sdc1") << QByteArray()
                                        << QByteArray("platte") << "ROOT  [sdc1]";
    QTest::newRow("control characters in root and label, written out")
        << QByteArray("vfat") << QByteArray("dev/sdd1") << QByteArray("A\\x1bB") << QByteArray("zwei\nzeilen")
        << "A\\x1bB  [sdd1]";
    QTest::newRow("a control character in the root") << QByteArray("vfat") << QByteArray("dev/sde1") << QByteArray()
                                                     << QByteArray("zwei\nzeilen") << "ROOT  [sde1]";
    QTest::newRow("exFAT through FUSE, on its block device")
        << QByteArray("fuseblk") << QByteArray("dev/loop2") << QByteArray("EXSTICK") << QByteArray("ex")
        << "EXSTICK  [loop2]";
    QTest::newRow("FAT through FUSE, which names no device")
        << QByteArray("fuse.fusefat") << QByteArray("fusefat") << QByteArray() << QByteArray("fat") << "ROOT";
    QTest::newRow("the desktop's own FUSE, no disk")
        << QByteArray("fuse.gvfsd-fuse") << QByteArray("gvfsd-fuse") << QByteArray() << QByteArray("gvfs") << "";
    QTest::newRow("a kernel file system, no disk") << QByteArray("tmpfs") << QByteArray("tmpfs") << QByteArray()
                                                   << QByteArray("tmp") << "";
}

// Each volume by its label where it has one, else by its root, and by its device: those on a
// disk whichever driver mounted it, in the kernel or in user space; names written out as the
// lists write them. Assistive technology reads the whole text.
void DriveListTest::volumesByLabelAndDevice()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, device);
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, root);
    QFETCH(QString, offered);

    const QByteArray scratch = QFile::encodeName(scratch_->path());
    TestTable table;
    scratch_->mkdir("labels");
    TVolumes::setLabelDirectory(scratch_->path("labels"));
    const auto restore = qScopeGuard([] { TVolumes::setLabelDirectory({}); });
    QByteArray source = device;
    if (device.startsWith("dev/")) {
        scratch_->write(QString::fromLatin1(device), {});
        source = scratch + '/' + device;
        if (!label.isEmpty())
            QCOMPARE(symlink(source.constData(), (scratch + "/labels/" + label).constData()), 0);
    }
    QCOMPARE(::mkdir((scratch + '/' + root).constData(), 0755), 0);
    table.mount(tableEscaped(scratch + '/' + root), source, type);
    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* drives = Control<TDriveComboBox>(dialog.get(), "LstLaufwerk");

    const QString whole = QString(offered).replace("ROOT", shownName(scratch + '/' + root));
    QCOMPARE(seen(drives), offered.isEmpty() ? (QStringList{Root, Root}) : (QStringList{Root, Root, whole}));
    if (offered.isEmpty())
        return;
    QAccessibleInterface* popUp = QAccessible::queryAccessibleInterface(drives)->child(0);
    QCOMPARE(popUp->child(1)->text(QAccessible::Name), whole);
    QVERIFY(doubleClick(Control<TDirectoryListBox>(dialog.get(), "LstVerzeichnis"), shownName(root)));
    QCOMPARE(drives->toolTip(), whole);
    QCOMPARE(QAccessible::queryAccessibleInterface(drives)->text(QAccessible::Value), whole);
}

// A text longer than the box is shortened in its middle to fit, the start of the path and
// the device kept; the tool tip, the pop-up list's and what assistive technology is told,
// whole.
void DriveListTest::longTextsFitTheBox()
{
    const QString root = scratch_->path("ein sehr langer Name eines Verzeichnisses, auf dem ein Stick liegt");
    TestTable table;
    scratch_->mkdir(QFileInfo(root).fileName());
    table.mount(tableEscaped(QFile::encodeName(root)), "/dev/sdb1");
    auto dialog = dialogAt<TFrmSplit>(root);
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto* drives = Control<TDriveComboBox>(dialog.get(), "LstLaufwerk");

    const QString whole = root + "  [sdb1]";
    QCOMPARE(drives->toolTip(), whole);
    QCOMPARE(drives->itemData(1, Qt::ToolTipRole).toString(), whole);
    QCOMPARE(QAccessible::queryAccessibleInterface(drives)->text(QAccessible::Value), whole);
    const QString shown = drives->currentText();
    QVERIFY2(shown.contains(u'…') && shown.startsWith(root.left(5)) && shown.endsWith("[sdb1]"), qPrintable(shown));
    QStyleOptionComboBox option;
    option.initFrom(drives);
    const QRect field = drives->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, drives);
    QVERIFY(drives->fontMetrics().horizontalAdvance(shown) <= field.width());
    QCOMPARE(drives->itemText(1), shown);
}

void DriveListTest::disksMountedInUserSpaceAreListed_data()
{
    QTest::addColumn<QString>("format");  // IMAGE for the disk's image
    QTest::addColumn<QString>("driver");  // DEVICE for a loop device of the image, DIR for the mount point
    QTest::addColumn<QString>("offered"); // DIR for the mount point's path, DEVICE for the loop device's name

    QTest::newRow("FAT through fusefat") << "mkfs.vfat -n FATSTICK IMAGE" << "fusefat -o rw+ IMAGE DIR" << "DIR";
    QTest::newRow("exFAT through exfat-fuse, on its block device")
        << "mkfs.exfat -L EXSTICK IMAGE" << "mount.exfat-fuse DEVICE DIR" << "DIR  [DEVICE]";
}

// Debian's drivers in user space mount sticks as the kernel does, and the real table lists
// them so; skipped where they cannot mount here (no FUSE, no loop device, not root).
void DriveListTest::disksMountedInUserSpaceAreListed()
{
    QFETCH(QString, format);
    QFETCH(QString, driver);
    QFETCH(QString, offered);

    const auto run = [](const QString& command) { return QProcess::execute("sh", {"-c", command + " >/dev/null 2>&1"}) == 0; };
    const QString image = scratch_->path("disk.img");
    const QString dir = scratch_->path("stick");
    scratch_->mkdir("stick");
    scratch_->mkdir("labels");
    QVERIFY(run("truncate -s 8M '" + image + "'"));
    QString device;
    const auto release = qScopeGuard([&] {
        run("umount -l '" + dir + "'");
        if (!device.isEmpty())
            run("losetup -d " + device);
        TVolumes::setMountTable({});
        TVolumes::setLabelDirectory({});
    });
    if (!run(QString(format).replace("IMAGE", "'" + image + "'")))
        QSKIP("no tool here to make that file system");
    if (driver.contains("DEVICE")) {
        QProcess losetup;
        losetup.start("losetup", {"-f", "--show", image});
        if (!losetup.waitForFinished() || losetup.exitCode() != 0)
            QSKIP("no loop device to be had here");
        device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    }
    if (!run(QString(driver).replace("IMAGE", "'" + image + "'").replace("DEVICE", device).replace("DIR", "'" + dir + "'")))
        QSKIP("the driver in user space cannot mount here");
    TVolumes::setMountTable({}); // read afresh, from the kernel
    TVolumes::setLabelDirectory(scratch_->path("labels")); // whatever udev may know of the image

    auto dialog = dialogAt<TFrmSplit>(scratch_->path());
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QString expected = QString(offered).replace("DIR", dir).replace("DEVICE", QFileInfo(device).fileName());
    QVERIFY2(seen(Control<TDriveComboBox>(dialog.get(), "LstLaufwerk")).contains(expected),
             qPrintable(seen(Control<TDriveComboBox>(dialog.get(), "LstLaufwerk")).join(" | ")));
}

BRIXELON_TEST_MAIN(DriveListTest)

#include "DriveListTest.moc"
