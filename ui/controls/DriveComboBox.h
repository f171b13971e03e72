#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QHash>
#include <QList>

namespace brixelon::ui {

class TDirectoryListBox;

// The mounted volumes, in place of drive letters, each by its label or root and its device,
// shortened in the middle to fit the box, whole in its tool tip. It shows the volume of the
// directory list's directory; choosing a volume moves the list to where it last was on that volume
// in this session, else to the volume's root. The volumes are read when it first shows,
// from the reading the other dialog's list made if there was one, and again whenever the
// user opens it or moves the directory list, as volumes come and go while the program runs.
class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    void setDirList(TDirectoryListBox* dirList);
    void showPopup() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill(bool fresh);
    void remember(const QByteArray& directory);
    void showVolumeOf(const QByteArray& directory);
    void chooseVolume(int index);
    QString volumeOf(const QByteArray& directory) const;
    // `text` shortened in its middle to fit the box's field.
    QString fitted(const QString& text) const;

    TDirectoryListBox* dirList_ = nullptr;
    bool filled_ = false;
    QList<QByteArray> unplaced_; // directories visited before the volumes were read
    QHash<QString, QByteArray> lastDirectory_; // by volume root
};

} // namespace brixelon::ui
